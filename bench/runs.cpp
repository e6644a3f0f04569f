// runs ROUNDS COMMAND... [::: COMMAND...]...: runs the commands in turn, ROUNDS times over after
// one warm-up round, so that every command meets the same load, and prints one line per command:
// its median CPU time (user + system) in seconds, its median wall time in seconds, its peak
// resident set size in KiB, then its CPU time in each round, so that a caller can take the median
// of ratios between commands round by round, which the load moves together. Each command's standard
// output and error go to /dev/null. An argument
// "--out PATH" names an output the command creates: PATH is deleted before each run. A command
// that fails prints "failed" instead.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Run {
  double cpu, wall;
  long peak_kib;
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

bool run(std::vector<char*>& argv, Run& result) {
  for (std::size_t i = 0; i + 1 < argv.size() - 1; ++i)
    if (std::string(argv[i]) == "--out") ::unlink(argv[i + 1]);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return false;
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  result = {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall.count(), usage.ru_maxrss};
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: runs ROUNDS COMMAND... [::: COMMAND...]...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<std::vector<char*>> commands(1);
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == ":::") {
      commands.emplace_back();
      continue;
    }
    commands.back().push_back(argv[i]);
  }
  for (auto& command : commands) command.push_back(nullptr);

  std::vector<std::vector<Run>> runs(commands.size());
  std::vector<bool> failed(commands.size(), false);
  for (int round = 0; round <= rounds; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      if (failed[c]) continue;
      Run result{};
      if (!run(commands[c], result)) failed[c] = true;
      if (round > 0) runs[c].push_back(result);  // round 0 warms up
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    if (failed[c] || runs[c].empty()) {
      std::printf("failed\n");
      continue;
    }
    std::vector<double> cpu, wall;
    long peak = 0;
    for (const Run& r : runs[c]) {
      cpu.push_back(r.cpu);
      wall.push_back(r.wall);
      peak = std::max(peak, r.peak_kib);
    }
    std::printf("%.6f %.6f %ld", median(cpu), median(wall), peak);
    for (const double c : cpu) std::printf(" %.6f", c);
    std::printf("\n");
  }
  return 0;
}
