// What Ctrl+C puts on the clipboard: values as tab-separated lines, as spreadsheets paste them.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace tessary {

// One value alone as it is. Several as lines of tab-separated values, where a value holding a
// tab, a line break or a double quote is put in double quotes (its quotes doubled), so that a
// spreadsheet pastes each into one cell.
inline QString tab_separated(const std::vector<QStringList>& rows) {
  if (rows.size() == 1 && rows.front().size() == 1) return rows.front().front();
  QStringList lines;
  for (const QStringList& values : rows) {
    QStringList cells;
    for (QString value : values) {
      if (value.contains('\t') || value.contains('\n') || value.contains('\r') ||
          value.contains('"'))
        value = '"' + value.replace('"', "\"\"") + '"';
      cells.push_back(value);
    }
    lines.push_back(cells.join('\t'));
  }
  return lines.join('\n');
}

}  // namespace tessary
