// The preview's content as a table model: the header's columns and the first data records of an
// analysed table, numbered as the messages count records, with the issues that fall on them.
// Fields are turned into preview text only when a view asks for them.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary/tessary.h"

namespace tessary {

class PreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The issue lines of a cell, heading or record number, as its tooltip names them.
  static constexpr int ISSUES_ROLE = Qt::UserRole + 1;
  // A field's value as the file holds it, without the display's ↵ and ⇥.
  static constexpr int VALUE_ROLE = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  // Shows the header and data records 2 to 1 + `records` of `table`, and every issue on them,
  // however many the table kept: a field's on its cell, a whole record's (or one on a field
  // beyond the header) on the record's number, the header's as a whole on the headings it
  // concerns. The issue lines are also each item's accessible description. Keeps a copy of the
  // fields it shows, and nothing else of the table.
  void set_table(const Table& table, std::size_t records);

  // The columns whose headings an issue of the header as a whole (`code`) is marked on.
  std::vector<int> headings_marked_for(const std::string& code) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  // The issues found on one cell, heading or record, in the order found.
  struct Marks {
    QStringList lines;
    bool error = false;
  };
  static QVariant marks_data(const Marks* marks, int role);
  std::string_view field(int row, int column) const;

  // The shown fields back to back; bounds_ has each field's start and a final end, rows_ the
  // index in bounds_ of each row's first field and a final end.
  std::string text_;
  std::vector<std::uint32_t> bounds_;
  std::vector<std::uint32_t> rows_;
  int columns_ = 0;
  int shown_ = 0;
  QStringList headings_;
  std::map<std::pair<int, int>, Marks> cells_;             // (row, column)
  std::map<int, Marks> records_;                           // row
  std::map<int, Marks> headings_marks_;                    // column
  std::map<std::string, std::vector<int>> header_issues_;  // code → columns
  QIcon error_dot_;
  QIcon warning_dot_;
};

}  // namespace tessary
