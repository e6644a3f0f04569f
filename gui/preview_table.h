// The preview: a table view of the header's columns and the first data records of an analysed
// table, with record numbers down the side and the issues marked on the cells and rows they
// concern.
#pragma once

#include <QString>
#include <QTableView>

#include "gui/issue_texts.h"
#include "gui/preview_model.h"
#include "tessary/tessary.h"

namespace tessary {

class PreviewTable : public QTableView {
  Q_OBJECT

 public:
  PreviewTable();

  // Shows data records 2 to 1 + `records` of `table` (see PreviewModel): cells with issues tinted,
  // one colour per severity, the worse one winning; a whole record's issues on its number.
  void fill(const Table& table, std::size_t records) { model_->set_table(table, records); }
  // Selects and scrolls to `spot`; does nothing for a spot outside the preview.
  void show_spot(const PreviewSpot& spot);

  // What hovering over the cell shows: the issues on it, and its whole text when the column is
  // too narrow for it; empty when neither.
  QString tooltip_at(const QModelIndex& index) const;
  // The selected cells as tab-separated lines, over the rectangle that holds them all.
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
