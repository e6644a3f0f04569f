// The issues of an analysed table as rows of a table model: record, column, severity, code and
// explanation, for a sortable and filterable list.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "tessary/tessary.h"

namespace tessary {

class IssueModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { RECORD, COLUMN, SEVERITY, CODE, EXPLANATION, COLUMNS };
  // Numbers for the number columns, the text for the others: what sorting compares.
  static constexpr int SORT_ROLE = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  // Shows the kept issues of `table` (a copy: the list outlives a later failed analysis).
  void set_table(const Table& table);
  const Issue& issue(int row) const { return issues_[static_cast<std::size_t>(row)]; }
  const std::vector<Issue>& issues() const { return issues_; }
  // The table's counts of all its issues, kept or not.
  const Counts& counts() const { return counts_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<Issue> issues_;
  std::vector<QString> explanations_;
  Counts counts_;
};

}  // namespace tessary
