/*
 * Builds a two-level tree from the table's whole-file tally. It has one row per code found, and
 * under it one row per column with that column's count and share of the records. The ShareBar
 * delegate draws the share as a bar beneath its text. Activating a row emits the code, and the
 * column for a child row, read back from the data roles stored on it. set_table clears the tree
 * and rebuilds it on each call.
 */
#include "gui/issue_summary.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "gui/text_of.h"

namespace tessary {
namespace {

// The share column: its text (a percentage, what a screen reader reads) over a bar of that
// length, which reads faster down a list of columns.
class ShareBar : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QVariant share = index.data(IssueSummary::SHARE_ROLE);
    if (share.isValid()) {
      // The bar is inset 2 px at the sides and 3 px at the top and bottom, then scaled by the
      // share. It is at least 1 px wide, so a tiny share still shows. For example, a 200 px cell
      // is 196 px inside, and a share of 0.25 draws 49 px.
      QRect bar = option.rect.adjusted(2, 3, -2, -3);
      bar.setWidth(std::max(1, static_cast<int>(bar.width() * share.toDouble())));
      QColor colour = option.palette.highlight().color();
      colour.setAlpha(90);
      painter->fillRect(bar, colour);
    }
    // Painted after the bar, so the percentage stays on top of it.
    QStyledItemDelegate::paint(painter, option, index);
  }
};

QString percent(double share) {
  const double shown = share * 100;
  // A share above 0 but under 1% shows "<1%" rather than rounding to "0%". For example, 0.004
  // gives 0.4, which shows "<1%", while 0.257 shows "26%".
  return (shown > 0 && shown < 1 ? QString("<1") : QString::number(shown, 'f', 0)) + "%";
}

}  // namespace

IssueSummary::IssueSummary() {
  setColumnCount(COLUMNS);
  setHeaderLabels({"Issue", "Severity", "Count", "Records"});
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setItemDelegateForColumn(SHARE, new ShareBar(this));
  header()->setStretchLastSection(true);
  setColumnWidth(WHAT, 160);
  setColumnWidth(SEVERITY, 64);
  setColumnWidth(COUNT, 64);
  // The stretched last column never gets narrower than the width it had before: left at the
  // header's default, it would be wider than the room the others leave it at the first size.
  setColumnWidth(SHARE, 60);
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    // Both levels carry CODE_ROLE, and only a column's row has a parent, which is how the two
    // signals are told apart.
    const auto code = static_cast<IssueCode>(item->data(WHAT, CODE_ROLE).toInt());
    if (item->parent())
      emit column_chosen(code, item->data(WHAT, COLUMN_ROLE).toUInt());
    else
      emit code_chosen(code);
  });
}

void IssueSummary::set_table(const Table& table) {
  clear();
  std::vector<IssueCode> found;
  // Walking the catalogue gives its order as the tie-break. stable_sort keeps that order for codes
  // of equal severity and count.
  for (const IssueCodeInfo& info : ISSUE_CODES)
    if (table.tally.count(info.id) != 0) found.push_back(info.id);
  std::stable_sort(found.begin(), found.end(), [&](IssueCode a, IssueCode b) {
    // Errors come before every other severity. Within a severity, the higher count comes first.
    if (info_of(a).severity != info_of(b).severity) return info_of(a).severity == Severity::error;
    return table.tally.count(a) > table.tally.count(b);
  });
  // Row 0 is the header, so it is not a record.
  const std::size_t records = table.rows.size() - 1;
  const std::size_t fields = table.rows.field_count(0);
  for (IssueCode code : found) {
    const IssueCodeInfo& info = info_of(code);
    auto* item = new QTreeWidgetItem(this);
    item->setText(WHAT, text_of(info.code));
    item->setToolTip(WHAT, text_of(info.explanation));
    item->setText(SEVERITY, text_of(severity_name(info.severity)));
    item->setText(COUNT, QString::number(table.tally.count(code)));
    item->setTextAlignment(COUNT, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(WHAT, CODE_ROLE, static_cast<int>(code));
    const bool header_code = code == IssueCode::empty_header || code == IssueCode::duplicate_header;
    for (const auto& [column, count] : table.tally.columns(code)) {
      auto* row = new QTreeWidgetItem(item);
      QString what;
      // Columns are 1-based, and column c's heading is header field c - 1. For example, with the
      // header "a,b,c", column 3 reads "3 · c", and column 5 reads "5 (beyond the header)".
      if (column == 0)
        what = header_code ? "the header" : "whole record";
      else if (column <= fields)
        what = QString::number(column) + " · " + text_of(table.rows[0][column - 1]);
      else
        what = QString::number(column) + " (beyond the header)";
      row->setText(WHAT, what);
      row->setToolTip(WHAT, what);
      row->setText(COUNT, QString::number(count));
      row->setTextAlignment(COUNT, Qt::AlignRight | Qt::AlignVCenter);
      row->setData(WHAT, CODE_ROLE, static_cast<int>(code));
      row->setData(WHAT, COLUMN_ROLE, column);
      // Header codes count header fields, not records, so they get no share. records > 0 keeps the
      // division away from zero. Rows without SHARE_ROLE get no bar, because the delegate checks
      // for it.
      if (!header_code && records > 0) {
        const double share = static_cast<double>(count) / static_cast<double>(records);
        row->setData(SHARE, SHARE_ROLE, share);
        row->setText(SHARE, percent(share));
      }
    }
    item->setExpanded(true);
  }
  // Selects the first code, if any, so that the keyboard starts on the list's top row.
  if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
  scrollToTop();
}

}  // namespace tessary
