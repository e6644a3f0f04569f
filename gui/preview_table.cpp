/*
 * Shows the preview model in a table view with its own headings, adding what the plain view lacks.
 * Headings are elided at the end. Tooltips combine a clipped cell's text with its issue lines.
 * Copy takes the selected rectangle's raw values. The view can select a spot or the headings a
 * header issue marks. Size hints are counted in rows of fixed height.
 */
#include "gui/preview_table.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <vector>

#include "gui/clipboard_text.h"

namespace tessary {
namespace {

// The size hint asks for ten rows, the minimum for one.
constexpr int ROWS_TALL = 10;
constexpr int MIN_ROWS_TALL = 1;  // on a small screen, what is left for it at the least
// Columns start 150 pixels wide and cannot be dragged below 90.
constexpr int COLUMN_WIDTH = 150;
constexpr int COLUMN_MIN_WIDTH = 90;

}  // namespace

PreviewHeadings::PreviewHeadings() : QHeaderView(Qt::Horizontal) {
  // As the table view's own headings: a click selects the column, a selected column's stands out.
  setSectionsClickable(true);
  setHighlightSections(true);
}

// The heading is measured in the font it is drawn in, bold when selected, since bold text is
// wider. The width left is the section less the header margin on both sides.
QString PreviewHeadings::shown_text(int column, bool selected) const {
  QFont bold = font();
  bold.setBold(selected);  // a selected column's heading is drawn in bold
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  const QString text = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
  return QFontMetrics(bold).elidedText(text, Qt::ElideRight, sectionSize(column) - 2 * margin);
}

// The base fills the option first; only its text is replaced. State_On marks a selected section.
void PreviewHeadings::initStyleOptionForIndex(QStyleOptionHeader* option, int column) const {
  QHeaderView::initStyleOptionForIndex(option, column);
  option->text = shown_text(column, option->state & QStyle::State_On);
}

// The model is parented to the view, which deletes it.
PreviewTable::PreviewTable() : model_(new PreviewModel(this)) {
  setHorizontalHeader(new PreviewHeadings);
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab leaves the preview; arrows move within it
  // One line of text per row, as in a spreadsheet, rather than the style's roomier default.
  const int row_height = fontMetrics().height() + 6;
  verticalHeader()->setMinimumSectionSize(row_height);
  verticalHeader()->setDefaultSectionSize(row_height);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Scroll bars always shown keep their space constant, so height_for_rows can always add the
  // horizontal one.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QHeaderView* headings = horizontalHeader();
  headings->setSectionResizeMode(QHeaderView::Interactive);
  headings->setStretchLastSection(false);
  headings->setMinimumSectionSize(COLUMN_MIN_WIDTH);
  headings->setDefaultSectionSize(COLUMN_WIDTH);
  headings->setTextElideMode(Qt::ElideRight);
}

void PreviewTable::show_spot(const PreviewSpot& spot) {
  // A negative row or column stands for a whole column or row: row 3 with column -1 selects row 3,
  // and both negative does nothing.
  if (spot.row >= model_->rowCount() || spot.column >= model_->columnCount()) return;
  if (spot.row >= 0 && spot.column >= 0) {
    setCurrentIndex(model_->index(spot.row, spot.column));
  } else if (spot.row >= 0) {
    selectRow(spot.row);
  } else if (spot.column >= 0) {
    selectColumn(spot.column);
  } else {
    return;
  }
  scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

// Columns are selected through row 0's indexes with the Columns flag, so an empty preview returns
// false. The earlier selection is cleared first; the first marked column becomes current and is
// scrolled to.
bool PreviewTable::show_headings_marked_for(const std::string& code) {
  const std::vector<int> columns = model_->headings_marked_for(code);
  if (columns.empty() || model_->rowCount() == 0) return false;
  clearSelection();
  setCurrentIndex(model_->index(0, columns.front()));
  for (int column : columns)
    selectionModel()->select(model_->index(0, column),
                             QItemSelectionModel::Select | QItemSelectionModel::Columns);
  scrollTo(currentIndex());
  return true;
}

QString PreviewTable::tooltip_at(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  QStringList parts;
  const QString text = index.data(Qt::DisplayRole).toString();
  // Clipped when the text is wider than the cell less the focus margin plus one pixel on each
  // side: a 150-pixel cell with a 2-pixel margin leaves 144.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  if (fontMetrics().horizontalAdvance(text) > visualRect(index).width() - 2 * margin)
    parts.push_back(text);
  const QString issues = index.data(PreviewModel::ISSUES_ROLE).toString();
  if (!issues.isEmpty()) parts.push_back(issues);
  return parts.join('\n');
}

QString PreviewTable::selected_text() const {
  // With nothing selected, the current cell alone is copied.
  QModelIndexList chosen = selectedIndexes();
  if (chosen.isEmpty() && currentIndex().isValid()) chosen.push_back(currentIndex());
  if (chosen.isEmpty()) return {};
  int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
  for (const QModelIndex& index : chosen) {
    top = std::min(top, index.row());
    bottom = std::max(bottom, index.row());
    left = std::min(left, index.column());
    right = std::max(right, index.column());
  }
  // A grid over the bounding rectangle. Unselected cells inside stay empty: cells (0,0) and (2,1)
  // give 3 rows of 2 with four blanks.
  std::vector<QStringList> grid(static_cast<std::size_t>(bottom - top + 1),
                                QStringList(right - left + 1, QString()));
  for (const QModelIndex& index : chosen)
    grid[static_cast<std::size_t>(index.row() - top)][index.column() - left] =
        index.data(PreviewModel::VALUE_ROLE).toString();
  return tab_separated(grid);
}

bool PreviewTable::viewportEvent(QEvent* event) {
  // Tooltips are answered here instead of through the model's tooltip role. An empty tip hides any
  // tip shown, and the tip is tied to the cell's rectangle. Returning true keeps the base from
  // showing its own.
  if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QString tip = tooltip_at(index);
  if (tip.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
  return true;
}

void PreviewTable::keyPressEvent(QKeyEvent* event) {
  // The copy shortcut puts raw values on the clipboard instead of the view's default copy.
  if (event == QKeySequence::Copy) {
    QApplication::clipboard()->setText(selected_text());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

QSize PreviewTable::sizeHint() const {
  return {QTableView::sizeHint().width(), height_for_rows(ROWS_TALL)};
}

QSize PreviewTable::minimumSizeHint() const {
  return {QTableView::minimumSizeHint().width(), height_for_rows(MIN_ROWS_TALL)};
}

int PreviewTable::height_for_rows(int rows) const {
  // Frame on both sides, the heading row, the rows and the horizontal scroll bar: 10 rows of 20
  // pixels add 200.
  return 2 * frameWidth() + horizontalHeader()->sizeHint().height() +
         rows * verticalHeader()->defaultSectionSize() + horizontalScrollBar()->sizeHint().height();
}

}  // namespace tessary
