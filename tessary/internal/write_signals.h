// Signals while a new file is being written. A file-size limit (SIGXFSZ) and the signals that end
// a process (from outside, as SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGUSR1, or its own, as SIGABRT
// or SIGSEGV) would otherwise stop it in the middle of a write and leave a partial file behind.
#pragma once

#include <filesystem>

namespace tessary {

// For the lifetime of a guard: SIGXFSZ is ignored, so that a write beyond the file-size limit
// fails with EFBIG instead of ending the process; and every other signal whose default action
// ends the process and that can be caught (signal(7): "Term" and "Core", the real-time signals
// included), where its action is the default one, first deletes the armed file and then ends the
// process as it would have (the default action, re-raised). Signals that are ignored or have a
// handler of their own are left alone. The previous actions come back when the guard goes away.
// One guard at a time; single-threaded use. On Windows, which has none of these signals, a guard
// does nothing.
class WriteSignals {
 public:
  WriteSignals();
  WriteSignals(const WriteSignals&) = delete;
  WriteSignals& operator=(const WriteSignals&) = delete;
  ~WriteSignals();

  // Makes the signals delete `path` from now on; `path` must stay valid until disarm().
  void arm(const std::filesystem::path& path) noexcept;
  void disarm() noexcept;
};

// Holds back the ending signals other than the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) for its
// lifetime; one that arrives meanwhile is delivered when it goes away, and the signal mask is as
// before. Lets a file be created and armed, or deleted and disarmed, as one step. Not nested.
class HeldSignals {
 public:
  HeldSignals() noexcept;
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals();
};

}  // namespace tessary
