// Runs a piece of a test as a user whom file permissions bind. The superuser passes every
// permission check, so a test of "access denied" run as root drops to the unprivileged user
// "nobody" in a child process first; any other user runs it as it is, also in a child.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tessary::testing {

// What run_unprivileged returns when the privileges could not be dropped.
inline constexpr int NO_UNPRIVILEGED_USER = 99;

// Runs `body` in a child process without superuser rights and returns the child's exit status:
// what `body` returned (0 to 98), NO_UNPRIVILEGED_USER, or -1 when the child did not exit
// normally. `body` must not use the test framework's assertions: they would report in the child.
inline int run_unprivileged(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == -1) return -1;
  if (child == 0) {
    constexpr uid_t NOBODY = 65534;
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
      _exit(NO_UNPRIVILEGED_USER);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace tessary::testing
