#include "gui/launch.h"

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/text_of.h"
#include "tessary/tessary.h"

namespace tessary {
namespace {

// While the application object is being made, the toolkit connects to the display through a
// platform plugin. When no display can be opened it explains itself in several warnings and then
// aborts the process (a core dump). Its messages are held meanwhile: a fatal one is turned into
// one "Error: " line and status 2; otherwise they are printed as usual once the start is over.
struct Start {
  QtMessageHandler previous = nullptr;
  std::vector<std::string> held;  // "category: message"
  std::string platform;           // named by the plugin loader
  std::string reason;             // the platform plugin's own words
};
Start start;

std::string quoted_word(const std::string& text) {
  const std::size_t open = text.find('"');
  const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
  return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

std::string trimmed(const QString& text) { return text.trimmed().toStdString(); }

[[noreturn]] void end_without_display() {
  std::string line = "Error: no display could be opened";
  if (!start.platform.empty()) {
    line += " (platform \"" + start.platform + "\"";
    if (!start.reason.empty()) line += ": " + start.reason;
    line += ")";
  }
  line += "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  _exit(2);
}

void hold_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const std::string category = context.category != nullptr ? context.category : "";
  if (category == "qt.qpa.plugin") {
    if (start.platform.empty()) start.platform = quoted_word(trimmed(text));
  } else if (category.starts_with("qt.qpa.") && start.reason.empty()) {
    start.reason = trimmed(text);
  }
  if (type == QtFatalMsg) end_without_display();
  start.held.push_back((category.empty() ? "" : category + ": ") + text.toStdString());
}

void end_start() {
  qInstallMessageHandler(start.previous);
  for (const std::string& message : start.held) std::fprintf(stderr, "%s\n", message.c_str());
  start.held.clear();
}

}  // namespace

int launch_gui(const std::optional<std::string>& file) {
  // QApplication keeps references to these for its whole life. The program's own arguments are
  // not passed: none of them is for the toolkit.
  int argc = 1;
  char name[] = "tessary-gui";
  char* argv[] = {name, nullptr};
  start.previous = qInstallMessageHandler(hold_start_message);
  QApplication application(argc, argv);
  end_start();
  QtDialogs dialogs;
  MainWindow window(dialogs);
  dialogs.set_parent(&window);
  window.show();
  if (file) window.open(text_of(*file));  // a failure's dialog then stands over the window
  return application.exec();
}

std::optional<std::string> file_argument(const std::vector<std::string>& args) {
  if (args.size() > 1) throw value_error("usage: tessary-gui [FILE]");
  if (args.empty() || args.front().empty()) return std::nullopt;
  return args.front();
}

int gui_main(const std::vector<std::string>& args) {
  std::optional<std::string> file;
  try {
    file = file_argument(args);
  } catch (const value_error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return launch_gui(file);
}

}  // namespace tessary
