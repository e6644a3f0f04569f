#include "gui/launch.h"

#include <QApplication>

#include "gui/dialogs.h"
#include "gui/main_window.h"

namespace tessary {

int launch_gui() {
  // QApplication keeps references to these for its whole life.
  int argc = 1;
  char name[] = "tessary-gui";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QtDialogs dialogs;
  MainWindow window(dialogs);
  dialogs.set_parent(&window);
  window.show();
  return application.exec();
}

}  // namespace tessary
