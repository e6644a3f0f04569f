#include "gui/preview_table.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <map>
#include <string_view>
#include <utility>

#include "gui/tints.h"
#include "gui/window_logic.h"

namespace tessary {
namespace {

constexpr int ROWS_TALL = 10;
constexpr int MIN_ROWS_TALL = 3;  // what the window's minimum size leaves for it
constexpr int COLUMN_WIDTH = 150;
constexpr int COLUMN_MIN_WIDTH = 90;

QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A small dot in the severity's colour, beside the number of a marked record.
QIcon row_mark(std::string_view severity) {
  QPixmap dot(10, 10);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor colour = severity_tint(severity).color();
  colour.setAlpha(255);
  painter.setBrush(colour);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(1, 1, 8, 8);
  return QIcon(dot);
}

// The issues found on one cell or row, in the order found.
struct Marks {
  QStringList lines;
  bool error = false;
  void add(const Issue& issue, const Table& table, const QString& where = {}) {
    lines.push_back(where + text_of(issue_explanation(issue, table)) + " (" +
                    text_of(issue.severity) + ", " + text_of(issue.code) + ")");
    error = error || issue.severity == SEVERITY_ERROR;
  }
  std::string_view severity() const { return error ? SEVERITY_ERROR : SEVERITY_WARNING; }
};

}  // namespace

PreviewTable::PreviewTable() {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab leaves the preview; arrows move within it
  // One line of text per row, as in a spreadsheet, rather than the style's roomier default.
  const int row_height = fontMetrics().height() + 6;
  verticalHeader()->setMinimumSectionSize(row_height);
  verticalHeader()->setDefaultSectionSize(row_height);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QHeaderView* headings = horizontalHeader();
  headings->setSectionResizeMode(QHeaderView::Interactive);
  headings->setStretchLastSection(false);
  headings->setMinimumSectionSize(COLUMN_MIN_WIDTH);
  headings->setDefaultSectionSize(COLUMN_WIDTH);
  headings->setTextElideMode(Qt::ElideRight);
}

void PreviewTable::fill(const Table& table, std::size_t records) {
  const Records& rows = table.rows;
  const std::size_t columns = rows.field_count(0);
  const std::size_t shown = std::min(rows.size() - 1, records);
  clear();
  setRowCount(0);
  setColumnCount(static_cast<int>(columns));
  for (std::size_t c = 0; c < columns; ++c) {
    auto* heading = new QTableWidgetItem(text_of(rows[0][c]));
    heading->setToolTip(heading->text());
    setHorizontalHeaderItem(static_cast<int>(c), heading);
    horizontalHeader()->resizeSection(static_cast<int>(c), COLUMN_WIDTH);
  }
  setRowCount(static_cast<int>(shown));
  for (std::size_t r = 0; r < shown; ++r) {
    // Record numbers as the messages count them: the header is record 1.
    setVerticalHeaderItem(static_cast<int>(r), new QTableWidgetItem(QString::number(r + 2)));
    Records::Record record = rows[r + 1];
    const std::size_t filled = std::min(record.size(), columns);
    for (std::size_t c = 0; c < filled; ++c)
      setItem(static_cast<int>(r), static_cast<int>(c),
              new QTableWidgetItem(text_of(preview_text(record[c]))));
  }

  // Gather first, so that a cell with several issues is marked once.
  std::map<std::pair<int, int>, Marks> cells;  // (row, column), -1 for the row's number
  std::map<int, Marks> headings;
  for (const Issue& issue : table.issues) {
    if (issue.record == 1 && issue.column >= 1) {
      headings[static_cast<int>(issue.column - 1)].add(issue, table);
    } else if (issue.record >= 2 && issue.record - 2 < shown) {
      const int row = static_cast<int>(issue.record - 2);
      if (issue.column == 0)
        cells[{row, -1}].add(issue, table);
      else if (issue.column > columns)  // not shown: the row's number tells of it
        cells[{row, -1}].add(issue, table, "field " + QString::number(issue.column) + ": ");
      else
        cells[{row, static_cast<int>(issue.column - 1)}].add(issue, table);
    }
  }
  for (const auto& [at, marks] : cells) {
    const auto [row, column] = at;
    QTableWidgetItem* item = column < 0 ? verticalHeaderItem(row) : this->item(row, column);
    if (!item) {  // a missing field of a short record
      item = new QTableWidgetItem;
      setItem(row, column, item);
    }
    item->setBackground(severity_tint(marks.severity()));
    item->setData(ISSUES_ROLE, marks.lines.join('\n'));
    if (column < 0) {
      item->setIcon(row_mark(marks.severity()));
      item->setToolTip("Record " + item->text() + ": " + marks.lines.join("\n"));
    }
  }
  for (const auto& [column, marks] : headings) {
    QTableWidgetItem* heading = horizontalHeaderItem(column);
    heading->setData(ISSUES_ROLE, marks.lines.join('\n'));
    heading->setToolTip(heading->text() + "\n" + marks.lines.join('\n'));
  }
}

void PreviewTable::show_spot(const PreviewSpot& spot) {
  if (spot.row >= rowCount() || spot.column >= columnCount()) return;
  if (spot.row >= 0 && spot.column >= 0) {
    setCurrentCell(spot.row, spot.column);
  } else if (spot.row >= 0) {
    selectRow(spot.row);
  } else if (spot.column >= 0) {
    selectColumn(spot.column);
  } else {
    return;
  }
  scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

QString PreviewTable::tooltip_at(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  QStringList parts;
  const QString text = index.data(Qt::DisplayRole).toString();
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  if (fontMetrics().horizontalAdvance(text) > visualRect(index).width() - 2 * margin)
    parts.push_back(text);
  const QString issues = index.data(ISSUES_ROLE).toString();
  if (!issues.isEmpty()) parts.push_back(issues);
  return parts.join('\n');
}

QString PreviewTable::selected_text() const {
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
  std::vector<QStringList> grid(static_cast<std::size_t>(bottom - top + 1),
                                QStringList(right - left + 1, QString()));
  for (const QModelIndex& index : chosen)
    grid[static_cast<std::size_t>(index.row() - top)][index.column() - left] =
        index.data(Qt::DisplayRole).toString();
  QStringList lines;
  for (const QStringList& cells : grid) lines.push_back(cells.join('\t'));
  return lines.join('\n');
}

bool PreviewTable::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTableWidget::viewportEvent(event);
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
  if (event == QKeySequence::Copy) {
    QApplication::clipboard()->setText(selected_text());
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

QSize PreviewTable::sizeHint() const {
  return {QTableWidget::sizeHint().width(), height_for_rows(ROWS_TALL)};
}

QSize PreviewTable::minimumSizeHint() const {
  return {QTableWidget::minimumSizeHint().width(), height_for_rows(MIN_ROWS_TALL)};
}

int PreviewTable::height_for_rows(int rows) const {
  return 2 * frameWidth() + horizontalHeader()->sizeHint().height() +
         rows * verticalHeader()->defaultSectionSize() + horizontalScrollBar()->sizeHint().height();
}

}  // namespace tessary
