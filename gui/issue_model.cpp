/*
 * Copies an analysed table's issues into a flat table model and works out each issue's explanation
 * once, so that data() only indexes vectors. IssueFilter narrows those rows to one severity, or to
 * one code (optionally in one column), by reading the issues straight from its source model
 * through issue(row). The filter therefore assumes its source is an IssueModel.
 */
#include "gui/issue_model.h"

#include "gui/issue_texts.h"
#include "gui/tints.h"

namespace tessary {

void IssueModel::set_table(const Table& table) {
  // The reset brackets the swap, so that attached views and the proxy drop their old indexes.
  // explanations_ is rebuilt in the same order, so explanations_[row] always belongs to
  // issues_[row].
  beginResetModel();
  issues_ = table.issues;
  counts_ = table.counts;
  tally_ = table.tally;
  explanations_.clear();
  explanations_.reserve(issues_.size());
  for (const Issue& issue : issues_)
    explanations_.push_back(QString::fromStdString(issue_explanation(issue, table)));
  endResetModel();
}

int IssueModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(issues_.size());
}

int IssueModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMNS;
}

QVariant IssueModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const Issue& issue = issues_[row];
  const auto column = static_cast<Column>(index.column());
  if (role == Qt::BackgroundRole && column == SEVERITY) return severity_tint(issue.severity);
  if (role == Qt::ToolTipRole && column == EXPLANATION) return explanations_[row];
  // Display and sorting get the same values, apart from the whole-record column below.
  if (role != Qt::DisplayRole && role != SORT_ROLE) return {};
  switch (column) {
    case RECORD:
      return static_cast<qulonglong>(issue.record);
    case COLUMN:
      // Column 0 stands for the whole record (or the header as a whole).
      if (role == Qt::DisplayRole && issue.column == 0) return QStringLiteral("—");
      // Sorting still gets the number 0, so whole-record issues sort before column 1 rather than
      // by the dash.
      return static_cast<qulonglong>(issue.column);
    case SEVERITY:
      return QString::fromStdString(issue.severity);
    case CODE:
      return QString::fromStdString(issue.code);
    case EXPLANATION:
      return explanations_[row];
    case COLUMNS:
      break;
  }
  return {};
}

QVariant IssueModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const titles[COLUMNS] = {"Record", "Column", "Severity", "Code",
                                              "Explanation"};
  // A section outside the titles gets no heading rather than reading past the array.
  return section >= 0 && section < COLUMNS ? QString(titles[section]) : QVariant();
}

}  // namespace tessary

namespace tessary {

void IssueFilter::set_kind(const IssueKind& kind) {
  kind_ = kind;
  // Re-runs filterAcceptsRow over every source row, without a model reset.
  invalidateRowsFilter();
}

bool IssueFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  if (kind_.by == IssueKind::ALL || parent.isValid()) return true;
  const Issue& issue = static_cast<const IssueModel*>(sourceModel())->issue(row);
  if (kind_.by == IssueKind::SEVERITY) return issue.severity == kind_.value;
  // A code kind with a column keeps only that code's issues in that column. For example, {CODE, c,
  // 3} drops the code c's issues in columns 0 and 4.
  return issue.code == kind_.value && (!kind_.column || issue.column == *kind_.column);
}

}  // namespace tessary
