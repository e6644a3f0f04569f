#include "tessary/internal/write_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace tessary {
namespace {

constexpr std::array<int, 3> ENDING = {SIGINT, SIGTERM, SIGHUP};

// The path the ending signals delete. A lock-free atomic is safe to use in a signal handler.
std::atomic<const char*> armed_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

struct Saved {
  struct sigaction file_size {};
  std::array<struct sigaction, ENDING.size()> ending{};
  std::array<bool, ENDING.size()> replaced{};
};
Saved saved;
sigset_t held_before;

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void delete_and_end(int signal) {
  if (const char* path = armed_path.exchange(nullptr)) ::unlink(path);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal, &default_action, nullptr);
  // Delivered with the default action as soon as this handler returns and unblocks it.
  ::raise(signal);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : ENDING) sigaddset(&set, signal);
  return set;
}

}  // namespace

WriteSignals::WriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &saved.file_size);

  struct sigaction handler {};
  handler.sa_handler = delete_and_end;
  handler.sa_mask = ending_set();  // one handler at a time
  for (std::size_t i = 0; i < ENDING.size(); ++i) {
    struct sigaction& old = saved.ending[i];
    saved.replaced[i] = ::sigaction(ENDING[i], nullptr, &old) == 0 &&
                        (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL &&
                        ::sigaction(ENDING[i], &handler, nullptr) == 0;
  }
}

WriteSignals::~WriteSignals() {
  disarm();
  for (std::size_t i = 0; i < ENDING.size(); ++i)
    if (saved.replaced[i]) ::sigaction(ENDING[i], &saved.ending[i], nullptr);
  ::sigaction(SIGXFSZ, &saved.file_size, nullptr);
}

void WriteSignals::arm(const std::filesystem::path& path) noexcept {
  armed_path.store(path.c_str());
}

void WriteSignals::disarm() noexcept { armed_path.store(nullptr); }

HeldSignals::HeldSignals() noexcept {
  const sigset_t set = ending_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &held_before);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &held_before, nullptr); }

}  // namespace tessary
