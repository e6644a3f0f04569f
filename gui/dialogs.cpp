#include "gui/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "gui/text_of.h"
#include "gui/wrapped_label.h"

namespace tessary {

#ifndef _WIN32  // Windows's file dialogs: dialogs_windows.cpp

// Qt's file dialog reads and, when destroyed, writes the toolkit's settings of the organisation
// "QtProject" (the folders visited, its view) in a file of the configuration folder. Their files
// are turned to a folder under an existing file, which no system lets anyone make: reading finds
// nothing there, and writing fails before anything is made.
QtDialogs::QtDialogs() {
  for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
    QSettings::setPath(QSettings::NativeFormat, scope, "/dev/null/settings");
}

std::optional<std::string> QtDialogs::open_file() {
  QString chosen = QFileDialog::getOpenFileName(parent_, QString(), QString(),
                                                "CSV/TSV (*.csv *.tsv);;All files (*)");
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

std::optional<std::string> QtDialogs::save_file(const std::string& folder,
                                                const std::string& proposed,
                                                const std::string& default_extension,
                                                const std::string& filter) {
  QFileDialog dialog(parent_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt wants the suffix without its dot.
  QString suffix = QString::fromStdString(default_extension);
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!filter.empty()) dialog.setNameFilter(QString::fromStdString(filter));
  if (!folder.empty()) dialog.setDirectory(text_of(folder));
  dialog.selectFile(QString::fromStdString(proposed));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}
#endif

namespace {

// Its text wraps at any character inside a word too long for a line, and Ctrl+C copies the
// message as it was given (on every system: the toolkit's own copy is Windows's alone, and would
// carry the breaks).
class ErrorBox : public QMessageBox {
 public:
  ErrorBox(const QString& title, const QString& text, const QString& detail, QWidget* parent)
      : QMessageBox(QMessageBox::Critical, title, breakable_anywhere(text), QMessageBox::Ok,
                    parent),
        message_(text) {
    setTextFormat(Qt::PlainText);  // a path or message is never markup
    if (!detail.isEmpty()) setInformativeText(breakable_anywhere(detail));
    // Read out as given, not with the breaks.
    if (auto* label = findChild<QLabel*>("qt_msgbox_label")) label->setAccessibleName(text);
    if (auto* label = findChild<QLabel*>("qt_msgbox_informativelabel"))
      label->setAccessibleName(detail);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event != QKeySequence::Copy) return QMessageBox::keyPressEvent(event);
    QApplication::clipboard()->setText(message_);
    event->accept();
  }

 private:
  QString message_;
};

}  // namespace

std::unique_ptr<QMessageBox> error_box(QWidget* parent, const std::string& title,
                                       const std::string& text, const std::string& detail) {
  return std::make_unique<ErrorBox>(text_of(title), text_of(text), text_of(detail), parent);
}

void QtDialogs::error(const std::string& title, const std::string& text,
                      const std::string& detail) {
  error_box(parent_, title, text, detail)->exec();
}

}  // namespace tessary
