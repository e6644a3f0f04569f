// The issues at a glance: each code found in the whole file with its severity and count, and
// under it the columns it falls in, most affected first, each with its count and the share of
// the records it marks.
#pragma once

#include <QTreeWidget>
#include <cstdint>

#include "tessary/tessary.h"

namespace tessary {

class IssueSummary : public QTreeWidget {
  Q_OBJECT

 public:
  enum Column { WHAT, SEVERITY, COUNT, SHARE, COLUMNS };
  static constexpr int CODE_ROLE = Qt::UserRole;        // on every row: the code's index
  static constexpr int COLUMN_ROLE = Qt::UserRole + 1;  // on a column's row: its number
  static constexpr int SHARE_ROLE = Qt::UserRole + 2;   // on a column's row: 0 to 1, or none

  IssueSummary();
  // Shows the whole file's counts of `table` (its tally), errors first, then by count.
  void set_table(const Table& table);

 signals:
  // A column's row was activated (Return, double-click): `column` is 0 for the whole record.
  void column_chosen(IssueCode code, std::uint32_t column);
  // A code's own row was activated.
  void code_chosen(IssueCode code);
};

}  // namespace tessary
