// How a call failed, as tests compare it, for the program's two kinds of failure.
#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "tessary/errors.h"

namespace tessary::testing {

// What `call` failed with: "value_error: MESSAGE", "system_error CATEGORY CODE: MESSAGE", or
// "(no failure)" when it returned. Any other exception passes on.
inline std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const value_error& e) {
    return std::string("value_error: ") + e.what();
  } catch (const std::system_error& e) {
    return std::string("system_error ") + e.code().category().name() + " " +
           std::to_string(e.code().value()) + ": " + e.what();
  }
  return "(no failure)";
}

// The message alone when `call` fails with value_error; otherwise what failure_of says.
inline std::string value_error_of(const std::function<void()>& call) {
  const std::string failure = failure_of(call);
  const std::string kind = "value_error: ";
  return failure.starts_with(kind) ? failure.substr(kind.size()) : failure;
}

}  // namespace tessary::testing
