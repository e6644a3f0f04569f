#include "cli/standard_output.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "tessary/tessary.h"

namespace tessary::cli {
namespace {

constexpr const char* STANDARD_OUTPUT = "standard output";

[[noreturn]] void fail() { throw_os_error(errno != 0 ? errno : EIO, STANDARD_OUTPUT); }

// While it lives, a write beyond the file-size limit fails with EFBIG, a failure like any other,
// instead of ending the process by SIGXFSZ.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &before_);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &before_, nullptr); }

 private:
  struct sigaction before_ {};
};

}  // namespace

void write_standard_output(std::string_view text) {
  if (text.empty()) return;
  const FileSizeSignalIgnored file_size_limit;
  errno = 0;
  // Through the C stream, which is in text mode, so that the platform's line ends apply.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fail();
  if (std::fflush(stdout) != 0) fail();
  // Some file systems report a failed write only when the file is closed. The stream stays open
  // (and empty), so the flush at exit has nothing left to write.
  if (::close(::fileno(stdout)) != 0) fail();
}

int finish_output(std::string_view text, int status, std::ostream& err) {
  try {
    write_standard_output(text);
  } catch (const std::system_error& e) {
    err << "Error: " << e.what() << "\n";
    return 2;
  }
  return status;
}

}  // namespace tessary::cli
