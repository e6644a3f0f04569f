// The file dialogs on Windows: the system's own, called directly, which record nothing of the
// program's own.
#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/text_of.h"

namespace tessary {
namespace {

// Room for the longest path the system takes (the programs are long-path aware).
constexpr DWORD PATH_ROOM = 32768;

// Filters written as "XLSX (*.xlsx)" in the system's form: each description, then its patterns
// separated by ";", each text ended by a zero, and one more zero after the last.
std::wstring system_filters(const QStringList& filters) {
  std::wstring text;
  for (const QString& filter : filters) {
    const qsizetype open = filter.lastIndexOf('(');
    const qsizetype close = filter.lastIndexOf(')');
    const QString patterns = filter.mid(open + 1, close - open - 1).simplified().replace(' ', ';');
    text += filter.toStdWString();
    text.push_back(L'\0');
    text += patterns.toStdWString();
    text.push_back(L'\0');
  }
  text.push_back(L'\0');
  return text;
}

// A dialog over the window of `parent` whose chosen path goes to `file` (PATH_ROOM characters).
// The process's current folder stays where it is, and the file goes to no list of recent
// documents.
OPENFILENAMEW dialog_over(QWidget* parent, std::vector<wchar_t>& file) {
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  if (parent != nullptr) dialog.hwndOwner = reinterpret_cast<HWND>(parent->window()->winId());
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = PATH_ROOM;
  dialog.Flags =
      OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  return dialog;
}

std::string utf8_of(const std::vector<wchar_t>& file) {
  return QString::fromWCharArray(file.data()).toStdString();
}

}  // namespace

QtDialogs::QtDialogs() = default;

std::optional<std::string> QtDialogs::open_file() {
  std::vector<wchar_t> file(PATH_ROOM, L'\0');
  const std::wstring filters = system_filters({"CSV/TSV (*.csv *.tsv)", "All files (*)"});
  OPENFILENAMEW dialog = dialog_over(parent_, file);
  dialog.lpstrFilter = filters.c_str();
  dialog.Flags |= OFN_FILEMUSTEXIST;
  if (GetOpenFileNameW(&dialog) == 0) return std::nullopt;
  return utf8_of(file);
}

std::optional<std::string> QtDialogs::save_file(const std::string& folder,
                                                const std::string& proposed,
                                                const std::string& default_extension,
                                                const std::string& filter) {
  std::vector<wchar_t> file(PATH_ROOM, L'\0');
  const std::wstring name = text_of(proposed).left(PATH_ROOM - 1).toStdWString();
  std::copy(name.begin(), name.end(), file.begin());
  const std::wstring filters = filter.empty() ? std::wstring() : system_filters({text_of(filter)});
  const std::wstring start = QDir::toNativeSeparators(text_of(folder)).toStdWString();
  // Added to a name typed without an extension; the system wants it without its dot.
  QString extension = text_of(default_extension);
  if (extension.startsWith('.')) extension.remove(0, 1);
  const std::wstring suffix = extension.toStdWString();

  OPENFILENAMEW dialog = dialog_over(parent_, file);
  if (!filters.empty()) dialog.lpstrFilter = filters.c_str();
  if (!start.empty()) dialog.lpstrInitialDir = start.c_str();
  if (!suffix.empty()) dialog.lpstrDefExt = suffix.c_str();
  dialog.Flags |= OFN_OVERWRITEPROMPT;
  if (GetSaveFileNameW(&dialog) == 0) return std::nullopt;
  return utf8_of(file);
}

}  // namespace tessary
