// The preview: the header's columns and the first data records of an analysed table, with record
// numbers down the side and the issues marked on the cells and rows they concern.
#pragma once

#include <QString>
#include <QTableWidget>

#include "gui/issue_texts.h"
#include "tessary/tessary.h"

namespace tessary {

class PreviewTable : public QTableWidget {
 public:
  // The issue lines of a cell or row, as its tooltip names them.
  static constexpr int ISSUES_ROLE = Qt::UserRole + 1;

  PreviewTable();

  // Shows the header and data records 2 to 1 + `records` of `table`, fields as the preview
  // writes them, and marks the kept issues that fall on them: a tinted cell (one colour per
  // severity, the worse one winning) for a field, a marked row number for a whole record.
  void fill(const Table& table, std::size_t records);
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
};

}  // namespace tessary
