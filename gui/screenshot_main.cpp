// tessary-screenshot [--issues] FILE OUTPUT.png [WIDTHxHEIGHT]: draws the window, as a user sees
// it after choosing FILE and pressing "Analyse" (and, with --issues, opening the issues tab), into
// a PNG image, at its first size or the one given. Used by scripts/screenshot.sh for the README.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "gui/main_window.h"
#include "gui/no_dialogs.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);  // keeps argc and argv: the arguments are read from a copy
  int count = argc;
  char** args = argv;
  const bool issues = count > 1 && std::strcmp(args[1], "--issues") == 0;
  if (issues) {
    --count;
    ++args;
  }
  int width = 0, height = 0;
  if ((count != 3 && count != 4) ||
      (count == 4 && std::sscanf(args[3], "%dx%d", &width, &height) != 2)) {
    std::cerr << "usage: tessary-screenshot [--issues] FILE OUTPUT.png [WIDTHxHEIGHT]\n";
    return 2;
  }
  tessary::NoDialogs dialogs;
  tessary::MainWindow window(dialogs);
  if (width > 0) window.resize(width, height);
  window.show();
  window.findChild<QLineEdit*>("path_edit")->setText(QString::fromLocal8Bit(args[1]));
  window.findChild<QPushButton*>("analyse_button")->click();
  if (!dialogs.failure.empty()) {
    std::cerr << dialogs.failure_title << ": " << dialogs.failure << "\n";
    return 1;
  }
  if (issues) window.findChild<QTabWidget*>("preview_tabs")->setCurrentIndex(1);
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  if (!window.grab().save(QString::fromLocal8Bit(args[2]), "PNG")) {
    std::cerr << "cannot write " << args[2] << "\n";
    return 1;
  }
  return 0;
}
