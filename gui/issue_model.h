// The issues of an analysed table as rows of a table model: record, column, severity, code and
// explanation, for a sortable and filterable list.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <vector>

#include "gui/issue_texts.h"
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
  const IssueTally& tally() const { return tally_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<Issue> issues_;
  std::vector<QString> explanations_;
  Counts counts_;
  IssueTally tally_;
};

// The rows of an IssueModel of one kind (see IssueKind), sortable by SORT_ROLE.
class IssueFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void set_kind(const IssueKind& kind);
  const IssueKind& kind() const { return kind_; }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  IssueKind kind_;
};

}  // namespace tessary
