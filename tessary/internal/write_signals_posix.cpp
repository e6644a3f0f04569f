#include "tessary/internal/write_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace tessary {
namespace {

// The signals whose default action ends the process (signal(7): "Term" and "Core") and that a
// handler can catch, with the real-time ones (SIGRTMIN to SIGRTMAX) added at run time. Not here:
// SIGXFSZ, ignored instead, and SIGKILL and SIGSTOP, which nothing can catch. The faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are never held back: the kernel ends a process whose fault it
// cannot deliver.
constexpr int ASYNCHRONOUS[] = {SIGINT,   SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM,  SIGVTALRM, SIGPROF, SIGPIPE, SIGXCPU, SIGTRAP,
                                SIGSYS,   SIGABRT,   SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                                SIGSTKFLT
#endif
};
constexpr int FAULTS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The path the ending signals delete. A lock-free atomic is safe to use in a signal handler.
std::atomic<const char*> armed_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

struct Saved {
  struct sigaction file_size {};
  std::array<struct sigaction, NSIG> ending{};
  std::array<bool, NSIG> replaced{};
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
  // Delivered with the default action as soon as this handler returns and unblocks it (a fault
  // is raised again by the instruction that made it).
  ::raise(signal);
}

// The ending signals that may be held back.
sigset_t asynchronous_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : ASYNCHRONOUS) sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

// Calls `each` for every ending signal.
template <class Each>
void for_each_ending(Each&& each) {
  for (int signal : ASYNCHRONOUS) each(signal);
  for (int signal : FAULTS) each(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) each(signal);
}

}  // namespace

WriteSignals::WriteSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &saved.file_size);

  struct sigaction handler {};
  handler.sa_handler = delete_and_end;
  handler.sa_mask = asynchronous_set();  // one handler at a time
  for_each_ending([&](int signal) {
    struct sigaction& old = saved.ending[signal];
    saved.replaced[signal] = ::sigaction(signal, nullptr, &old) == 0 &&
                             (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL &&
                             ::sigaction(signal, &handler, nullptr) == 0;
  });
}

WriteSignals::~WriteSignals() {
  disarm();
  for_each_ending([&](int signal) {
    if (saved.replaced[signal]) ::sigaction(signal, &saved.ending[signal], nullptr);
  });
  ::sigaction(SIGXFSZ, &saved.file_size, nullptr);
}

void WriteSignals::arm(const std::filesystem::path& path) noexcept {
  armed_path.store(path.c_str());
}

void WriteSignals::disarm() noexcept { armed_path.store(nullptr); }

HeldSignals::HeldSignals() noexcept {
  const sigset_t set = asynchronous_set();
  ::pthread_sigmask(SIG_BLOCK, &set, &held_before);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &held_before, nullptr); }

}  // namespace tessary
