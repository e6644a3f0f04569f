#include "gui/issue_model.h"

#include "gui/issue_texts.h"
#include "gui/tints.h"

namespace tessary {

void IssueModel::set_table(const Table& table) {
  beginResetModel();
  rows_.clear();
  rows_.reserve(table.issues.size());
  for (const Issue& issue : table.issues)
    rows_.push_back({issue, QString::fromStdString(issue_explanation(issue, table))});
  endResetModel();
}

int IssueModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int IssueModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COLUMNS;
}

QVariant IssueModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  const Issue& issue = row.issue;
  const auto column = static_cast<Column>(index.column());
  if (role == Qt::BackgroundRole && column == SEVERITY) return severity_tint(issue.severity);
  if (role == Qt::ToolTipRole && column == EXPLANATION) return row.explanation;
  if (role != Qt::DisplayRole && role != SORT_ROLE) return {};
  switch (column) {
    case RECORD:
      return static_cast<qulonglong>(issue.record);
    case COLUMN:
      // Column 0 stands for the whole record (or the header as a whole).
      if (role == Qt::DisplayRole && issue.column == 0) return QStringLiteral("—");
      return static_cast<qulonglong>(issue.column);
    case SEVERITY:
      return QString::fromStdString(issue.severity);
    case CODE:
      return QString::fromStdString(issue.code);
    case EXPLANATION:
      return row.explanation;
    case COLUMNS:
      break;
  }
  return {};
}

QVariant IssueModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const titles[COLUMNS] = {"Record", "Column", "Severity", "Code",
                                              "Explanation"};
  return section >= 0 && section < COLUMNS ? QString(titles[section]) : QVariant();
}

}  // namespace tessary
