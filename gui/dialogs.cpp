#include "gui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "gui/text_of.h"

namespace tessary {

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

void QtDialogs::error(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(text), QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);  // a path or message is never markup
  box.exec();
}

}  // namespace tessary
