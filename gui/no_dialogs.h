// Dialogs for a window that runs with nobody at it (benchmarks, screenshots): every file dialog is
// cancelled and an error box is not shown but remembered, so that nothing waits for a user.
#pragma once

#include <optional>
#include <string>

#include "gui/dialogs.h"

namespace tessary {

class NoDialogs : public Dialogs {
 public:
  std::optional<std::string> open_file() override { return std::nullopt; }
  std::optional<std::string> save_file(const std::string&, const std::string&, const std::string&,
                                       const std::string&) override {
    return std::nullopt;
  }
  void error(const std::string& title, const std::string& text, const std::string&) override {
    failure_title = title;
    failure = text;
  }

  // The last error's title and text; empty while no error was raised.
  std::string failure_title;
  std::string failure;
};

}  // namespace tessary
