/*
 * Builds the preview's table model from an analysed table. set_table copies the shown fields into
 * one string with offset tables, and sorts every issue from shown_issues into marks on cells,
 * record numbers or headings, all inside one model reset. Views then read through data and
 * headerData, which turn a field into display text only when asked and look marks up by row and
 * column. headings_marked_for lets the table select the headings that an issue of the whole header
 * is marked on.
 */
#include "gui/preview_model.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <string_view>

#include "gui/issue_texts.h"
#include "gui/shown_issues.h"
#include "gui/text_of.h"
#include "gui/tints.h"
#include "gui/window_logic.h"

namespace tessary {
namespace {

// A small dot in the severity's colour, beside the number of a marked record.
QIcon dot(std::string_view severity) {
  // An 8 by 8 circle on a transparent 10 by 10 pixmap, inset by one pixel so the antialiased edge
  // is not cut off.
  QPixmap image(10, 10);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor colour = severity_tint(severity).color();
  // The tint is translucent for backgrounds, so its alpha is raised to make the dot full colour.
  colour.setAlpha(255);
  painter.setBrush(colour);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(1, 1, 8, 8);
  return QIcon(image);
}

// Gives a pointer to the mapped value, or nullptr when the key is absent, so a const map is looked
// up once and nothing is inserted as operator[] would.
template <class Map, class Key>
auto* find_in(const Map& map, const Key& key) {
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

}  // namespace

void PreviewModel::set_table(const Table& table, std::size_t records) {
  // Every member below is replaced between beginResetModel and endResetModel, so views never pair
  // a new row count with old fields.
  beginResetModel();
  const Records& rows = table.rows;
  columns_ = static_cast<int>(rows.field_count(0));
  // Row 0 is the header, so the data records are size - 1, capped at records: 250 rows with
  // records 100 give shown_ 100.
  shown_ = static_cast<int>(std::min(rows.size() - 1, records));
  headings_.clear();
  for (std::string_view heading : rows[0]) headings_.push_back(text_of(heading));
  // Fields beyond the header's count are never shown, so they are not kept.
  text_.clear();
  // Both offset tables start at 0. For a record "ab","c" as row 0: text_ "abc", bounds_ {0,2,3},
  // rows_ {0,2}.
  bounds_.assign(1, 0);
  rows_.assign(1, 0);
  for (int r = 0; r < shown_; ++r) {
    const Records::Record record = rows[static_cast<std::size_t>(r) + 1];
    const std::size_t kept = std::min(record.size(), static_cast<std::size_t>(columns_));
    for (std::size_t c = 0; c < kept; ++c) {
      text_ += record[c];
      bounds_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    rows_.push_back(static_cast<std::uint32_t>(bounds_.size() - 1));
  }
  cells_.clear();
  records_.clear();
  headings_marks_.clear();
  header_issues_.clear();
  // Adds one line, "where explanation (severity, code)". Once any issue on the marks is an error
  // they stay an error, so a later warning never clears it.
  auto add = [&](Marks& marks, const Issue& issue, const QString& where = {}) {
    marks.lines.push_back(where + text_of(issue_explanation(issue, table)) + " (" +
                          text_of(issue.severity) + ", " + text_of(issue.code) + ")");
    marks.error = marks.error || issue.severity == SEVERITY_ERROR;
  };
  for (const Issue& issue : shown_issues(table, records)) {
    const auto column = static_cast<int>(issue.column);
    // Record 1 is the header, and column 0 means the header as a whole. The issue is marked on
    // each heading that header_issue_columns gives for its code, and those columns are kept per
    // code; an unknown code marks nothing.
    if (issue.record == 1 && column == 0) {
      const std::optional<IssueCode> code = issue_code(issue.code);
      for (std::size_t c : code ? header_issue_columns(rows, *code) : std::vector<std::size_t>()) {
        add(headings_marks_[static_cast<int>(c)], issue);
        header_issues_[issue.code].push_back(static_cast<int>(c));
      }
    } else if (issue.record == 1) {
      // Field columns are 1-based, so header column 3 marks heading 2.
      add(headings_marks_[column - 1], issue);
    } else if (issue.record >= 2 && static_cast<int>(issue.record - 2) < shown_) {
      const int row = static_cast<int>(issue.record - 2);
      if (column == 0)
        add(records_[row], issue);
      else if (column > columns_)  // not shown: the record's number tells of it
        add(records_[row], issue, "field " + QString::number(column) + ": ");
      else
        add(cells_[{row, column - 1}], issue);
    }
  }
  // The dots depend only on severity, so they are drawn on the first call and kept.
  if (error_dot_.isNull()) {
    error_dot_ = dot(SEVERITY_ERROR);
    warning_dot_ = dot(SEVERITY_WARNING);
  }
  endResetModel();
}

// A copy, empty for a code that no heading was marked for.
std::vector<int> PreviewModel::headings_marked_for(const std::string& code) const {
  const std::vector<int>* columns = find_in(header_issues_, code);
  return columns ? *columns : std::vector<int>();
}

int PreviewModel::rowCount(const QModelIndex& parent) const {
  // A table item has no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : shown_;
}

int PreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

std::string_view PreviewModel::field(int row, int column) const {
  // A record's fields fill the columns from the left; missing ones show empty.
  const std::size_t first = rows_[static_cast<std::size_t>(row)];
  // The index into bounds_ is the row's first field plus the column; reaching the next row's first
  // means the record had fewer fields. With rows_ {0,2}, row 0 column 1 is the span bounds_[1] to
  // bounds_[2].
  const std::size_t index = first + static_cast<std::size_t>(column);
  if (index >= rows_[static_cast<std::size_t>(row) + 1]) return {};
  return std::string_view(text_).substr(bounds_[index], bounds_[index + 1] - bounds_[index]);
}

// Shared by cells and headers. With no marks, every role has no value, so unmarked items keep the
// view's defaults. Any error gives the error tint, otherwise the warning tint.
QVariant PreviewModel::marks_data(const Marks* marks, int role) {
  if (!marks) return {};
  if (role == Qt::BackgroundRole)
    return severity_tint(marks->error ? SEVERITY_ERROR : SEVERITY_WARNING);
  if (role == ISSUES_ROLE || role == Qt::AccessibleDescriptionRole) return marks->lines.join('\n');
  return {};
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Display text replaces line breaks and tabs; VALUE_ROLE gives the raw field for copying.
  if (role == Qt::DisplayRole) {
    return text_of(preview_text(field(index.row(), index.column())));
  }
  if (role == VALUE_ROLE) return text_of(field(index.row(), index.column()));
  // Only these roles look up cells_; any other role has no value.
  if (role == Qt::BackgroundRole || role == ISSUES_ROLE || role == Qt::AccessibleDescriptionRole)
    return marks_data(find_in(cells_, std::pair{index.row(), index.column()}), role);
  return {};
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= columns_) return {};
    const Marks* marks = find_in(headings_marks_, section);
    if (role == Qt::DisplayRole) return headings_[section];
    if (role == Qt::ToolTipRole)  // the whole heading, however narrow the column
      return marks ? headings_[section] + "\n" + marks->lines.join('\n') : headings_[section];
    if (role == Qt::AccessibleTextRole) return headings_[section];  // however it is elided
    return marks_data(marks, role);
  }
  if (section < 0 || section >= shown_) return {};
  // Record numbers as the messages count them: the header is record 1.
  const QString number = QString::number(section + 2);
  const Marks* marks = find_in(records_, section);
  if (role == Qt::DisplayRole) return number;
  // An unmarked record still shows its number, but has no dot, tooltip or tint.
  if (!marks) return {};
  if (role == Qt::DecorationRole) return marks->error ? error_dot_ : warning_dot_;
  if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)
    return "Record " + number + ": " + marks->lines.join('\n');
  return marks_data(marks, role);
}

}  // namespace tessary
