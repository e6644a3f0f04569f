// The preview: a table view of the header's columns and the first data records of an analysed
// table, with record numbers down the side and the issues marked on the cells and rows they
// concern.
#pragma once

#include <QHeaderView>
#include <QString>
#include <QTableView>
#include <string>

#include "gui/issue_texts.h"
#include "gui/preview_model.h"
#include "tessary/tessary.h"

namespace tessary {

// The preview's headings. One too wide for its column ends in "…", as a cell's text does (the
// style would clip it on both sides); its tooltip holds the whole text.
class PreviewHeadings : public QHeaderView {
  Q_OBJECT

 public:
  PreviewHeadings();
  // The heading of `column` as drawn: elided at the end to the column's width.
  QString shown_text(int column, bool selected = false) const;

 protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int column) const override;
};

class PreviewTable : public QTableView {
  Q_OBJECT

 public:
  PreviewTable();

  // Shows data records 2 to 1 + `records` of `table` (see PreviewModel): cells with issues tinted,
  // one colour per severity, the worse one winning; a whole record's issues on its number.
  void fill(const Table& table, std::size_t records) { model_->set_table(table, records); }
  // Selects and scrolls to `spot`; does nothing for a spot outside the preview.
  void show_spot(const PreviewSpot& spot);
  // Selects the columns whose headings the header's issue `code` (as a whole) is marked on, and
  // scrolls to the first; false when there are none.
  bool show_headings_marked_for(const std::string& code);

  // What hovering over the cell shows: the issues on it, and its whole text when the column is
  // too narrow for it; empty when neither.
  QString tooltip_at(const QModelIndex& index) const;
  // The values of the selected cells (not their display with ↵ and ⇥), over the rectangle that
  // holds them all: one value alone, several as tab-separated lines (see tab_separated).
  QString selected_text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int height_for_rows(int rows) const;

  PreviewModel* model_;  // owned by the view
};

}  // namespace tessary
