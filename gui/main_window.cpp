#include "gui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <iostream>
#include <system_error>

#include "tessary/tessary.h"

namespace tessary {
namespace {

constexpr int PREVIEW_ROWS_TALL = 10;
constexpr int PREVIEW_MIN_ROWS_TALL = 3;  // what the window's minimum size leaves for it
constexpr int DECIMAL_LIST_LINES = 3;
constexpr int COLUMN_WIDTH = 150;
constexpr int COLUMN_MIN_WIDTH = 90;

QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label whose text wraps at `wrap` pixels and which is as wide as its longest line.
// Layouts ask for the height at the width of the cell, which may be wider than the label can
// be, so the height is always taken at the narrower of the two.
class WrappedLabel : public QLabel {
 public:
  WrappedLabel(const QString& text, int wrap) : QLabel(text), wrap_(wrap) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
  }

  int heightForWidth(int width) const override {
    return QLabel::heightForWidth(std::min(width, widest()));
  }
  QSize sizeHint() const override {
    QRect lines = fontMetrics().boundingRect(QRect(0, 0, wrap_, 1 << 20), Qt::TextWordWrap, text());
    int width = std::min(lines.width() + 1, wrap_) + horizontal_margins();
    return {width, heightForWidth(width)};
  }

 private:
  int horizontal_margins() const { return contentsMargins().left() + contentsMargins().right(); }
  int widest() const { return wrap_ + horizontal_margins(); }

  int wrap_;
};

// The preview asks for room for a heading and ten rows; it can be squeezed to three.
class PreviewTable : public QTableWidget {
 public:
  QSize sizeHint() const override {
    return {QTableWidget::sizeHint().width(), height_for_rows(PREVIEW_ROWS_TALL)};
  }
  QSize minimumSizeHint() const override {
    return {QTableWidget::minimumSizeHint().width(), height_for_rows(PREVIEW_MIN_ROWS_TALL)};
  }

 private:
  int height_for_rows(int rows) const {
    return 2 * frameWidth() + horizontalHeader()->sizeHint().height() +
           rows * verticalHeader()->defaultSectionSize() +
           horizontalScrollBar()->sizeHint().height();
  }
};

QLabel* plain_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QPushButton* button(const QString& text, const char* name) {
  auto* b = new QPushButton(text);
  b->setObjectName(name);
  return b;
}

// `widget` with empty space around it, in pixels.
QHBoxLayout* padded(QWidget* widget, int left, int top, int right, int bottom) {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(left, top, right, bottom);
  box->setSpacing(0);
  box->addWidget(widget);
  return box;
}

QComboBox* choice_box(const char* name, int characters) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->setEditable(false);
  box->setMinimumContentsLength(characters);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setWindowTitle(text_of("Tessary — Orvane | Evaluation " + std::string(VERSION)));
  resize(1000, 700);
  setMinimumSize(760, 560);
  setAcceptDrops(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(0);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(5, 1);
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

  QLabel* heading = plain_label("Tessary");
  heading->setObjectName("heading");
  heading->setFont(QFont("Segoe UI", 22, QFont::Bold));
  grid->addWidget(heading, 0, 0, 1, 3, left);

  QLabel* subtitle = plain_label(
      "Inspect CSV and preserve identifiers in text XLSX. Local processing, no uploads.");
  subtitle->setObjectName("subtitle");
  subtitle->setContentsMargins(0, 4, 0, 16);
  grid->addWidget(subtitle, 1, 0, 1, 3, left);

  grid->addWidget(plain_label("CSV file"), 2, 0, left);
  path_edit_ = new QLineEdit;
  path_edit_->setObjectName("path_edit");
  path_edit_->setAcceptDrops(false);  // a dropped file goes to the window, which takes its path
  grid->addLayout(padded(path_edit_, 8, 0, 8, 0), 2, 1);
  QPushButton* browse_button = button("Browse…", "browse_button");
  grid->addWidget(browse_button, 2, 2, left);

  auto* options = new QHBoxLayout;
  options->setContentsMargins(0, 12, 0, 12);
  options->setSpacing(0);
  encoding_box_ = choice_box("encoding_box", 14);
  for (std::string_view name : ENCODINGS) encoding_box_->addItem(text_of(name));
  delimiter_box_ = choice_box("delimiter_box", 12);
  for (const auto& [name, character] : DELIMITERS) delimiter_box_->addItem(text_of(name));
  QPushButton* analyse_button = button("Analyse", "analyse_button");
  options->addWidget(plain_label("Encoding"));
  options->addSpacing(8);
  options->addWidget(encoding_box_);
  options->addSpacing(8);
  options->addWidget(plain_label("Delimiter"));
  options->addSpacing(8);
  options->addWidget(delimiter_box_);
  options->addSpacing(8 + 8);
  options->addWidget(analyse_button);
  options->addSpacing(8);
  options->addStretch(1);
  grid->addLayout(options, 3, 0, 1, 3);

  preview_ = new PreviewTable;
  preview_->setObjectName("preview");
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setWordWrap(false);
  preview_->verticalHeader()->hide();
  // One line of text per row, as in a spreadsheet, rather than the style's roomier default.
  const int row_height = preview_->fontMetrics().height() + 6;
  preview_->verticalHeader()->setMinimumSectionSize(row_height);
  preview_->verticalHeader()->setDefaultSectionSize(row_height);
  preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  preview_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QHeaderView* headings = preview_->horizontalHeader();
  headings->setSectionResizeMode(QHeaderView::Interactive);
  headings->setStretchLastSection(false);
  headings->setMinimumSectionSize(COLUMN_MIN_WIDTH);
  headings->setDefaultSectionSize(COLUMN_WIDTH);
  grid->addWidget(preview_, 5, 0, 1, 3);

  auto* decimals_label =
      new WrappedLabel("PT decimals → decimal point: select numeric columns only (optional).", 720);
  decimals_label->setObjectName("decimals_label");
  decimals_label->setContentsMargins(0, 12, 0, 4);
  grid->addWidget(decimals_label, 6, 0, 1, 3, left);

  decimal_columns_ = new QListWidget;
  decimal_columns_->setObjectName("decimal_columns");
  decimal_columns_->setSelectionMode(QAbstractItemView::MultiSelection);
  decimal_columns_->setUniformItemSizes(true);
  decimal_columns_->addItem("X");  // measures one line
  const int line = decimal_columns_->sizeHintForRow(0);
  decimal_columns_->clear();
  decimal_columns_->setFixedHeight(DECIMAL_LIST_LINES * line + 2 * decimal_columns_->frameWidth());
  grid->addWidget(decimal_columns_, 7, 0, 1, 3);

  status_label_ = new WrappedLabel(text_of(INITIAL_STATUS), 850);
  status_label_->setObjectName("status_label");
  status_label_->setContentsMargins(0, 12, 0, 12);
  grid->addWidget(status_label_, 8, 0, 1, 3, left);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(0);
  QPushButton* xlsx_button = button("Export text XLSX", "export_xlsx_button");
  QPushButton* csv_button = button("Export UTF-8 CSV", "export_csv_button");
  QPushButton* report_button = button("Save diagnostic JSON", "save_report_button");
  actions->addWidget(xlsx_button);
  actions->addSpacing(8 + 8);
  actions->addWidget(csv_button);
  actions->addSpacing(8 + 8);
  actions->addWidget(report_button);
  actions->addSpacing(8);
  actions->addStretch(1);
  grid->addLayout(actions, 9, 0, 1, 3);

  neutralize_box_ =
      new QCheckBox("In CSV, prefix formula-like cells with an apostrophe (changes those values).");
  neutralize_box_->setObjectName("neutralize_box");
  QHBoxLayout* neutralize_row = padded(neutralize_box_, 0, 8, 0, 8);
  neutralize_row->addStretch(1);
  grid->addLayout(neutralize_row, 10, 0, 1, 3);

  auto* limits = new WrappedLabel(
      "Limits: 10 MiB / 100 000 records / 256 columns. Cannot restore previously lost data. "
      "Evaluation prototype.",
      850);
  limits->setObjectName("limits_label");
  grid->addWidget(limits, 11, 0, 1, 3, left);

  connect(browse_button, &QPushButton::clicked, this, [this] { run_action(&MainWindow::browse); });
  connect(analyse_button, &QPushButton::clicked, this,
          [this] { run_action(&MainWindow::analyse); });
  connect(xlsx_button, &QPushButton::clicked, this,
          [this] { run_action(&MainWindow::export_xlsx); });
  connect(csv_button, &QPushButton::clicked, this, [this] { run_action(&MainWindow::export_csv); });
  connect(report_button, &QPushButton::clicked, this,
          [this] { run_action(&MainWindow::save_report); });
}

void MainWindow::run_action(void (MainWindow::*action)()) {
  // Nothing may leave a handler into the event loop.
  try {
    (this->*action)();
  } catch (const std::exception& e) {
    std::cerr << "tessary-gui: unexpected failure: " << e.what() << std::endl;
  }
}

void MainWindow::browse() {
  if (std::optional<std::string> chosen = dialogs_.open_file())
    path_edit_->setText(text_of(*chosen));
}

void MainWindow::analyse() {
  analysis_.reset();
  Signature shown = shown_options();
  try {
    Table table = inspect_file(shown.path, shown.encoding, shown.delimiter);
    analysis_ = Analysis{std::move(table), std::move(shown)};
  } catch (const value_error& e) {
    set_status(e.what());
    dialogs_.error("Analysis", e.what());
    return;
  } catch (const std::system_error& e) {
    set_status(e.what());
    dialogs_.error("Analysis", e.what());
    return;
  }
  fill_preview(analysis_->table);
  fill_decimal_columns(analysis_->table);
  set_status(analysis_status(analysis_->table));
}

void MainWindow::export_as(std::string_view format) {
  try {
    const Table& table = current(analysis_, shown_options());
    std::vector<std::string> decimal_columns = selected_decimal_columns();
    static_cast<void>(transform(table, decimal_columns));
    std::string extension = ".";
    extension += format;  // (not "." + format: g++ 12 warns wrongly about that)
    std::optional<std::string> target =
        dialogs_.save_file(proposed_name(table.source, format), extension, export_filter(format));
    if (!target) return;
    export_file(table, *target, format, decimal_columns, ',', neutralize_box_->isChecked());
    set_status(EXPORT_DONE_STATUS);
  } catch (const value_error& e) {
    dialogs_.error("Export", e.what());
  } catch (const std::system_error& e) {
    dialogs_.error("Export", e.what());
  }
}

void MainWindow::save_report() {
  try {
    const Table& table = current(analysis_, shown_options());
    std::optional<std::string> target = dialogs_.save_file(std::string(REPORT_NAME), ".json", "");
    if (!target) return;
    save_new(*target, report_text(table.report()), {table.source});
    set_status(REPORT_SAVED_STATUS);
  } catch (const value_error& e) {
    dialogs_.error("Report", e.what());
  } catch (const std::system_error& e) {
    dialogs_.error("Report", e.what());
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  path_edit_->setText(urls.front().toLocalFile());
  event->acceptProposedAction();
}

Signature MainWindow::shown_options() const {
  return {path_edit_->text().toStdString(), encoding_box_->currentText().toStdString(),
          delimiter_box_->currentText().toStdString()};
}

std::vector<std::string> MainWindow::selected_decimal_columns() const {
  std::vector<std::string> names;
  for (int i = 0; i < decimal_columns_->count(); ++i) {
    QListWidgetItem* entry = decimal_columns_->item(i);
    if (entry->isSelected()) names.push_back(entry->text().toStdString());
  }
  return names;
}

void MainWindow::fill_preview(const Table& table) {
  const Records& rows = table.rows;
  const std::size_t columns = rows.field_count(0);
  const std::size_t shown = std::min(rows.size() - 1, PREVIEW_RECORDS);
  preview_->clear();
  preview_->setRowCount(0);
  preview_->setColumnCount(static_cast<int>(columns));
  QStringList headings;
  for (std::string_view heading : rows[0]) headings.push_back(text_of(heading));
  preview_->setHorizontalHeaderLabels(headings);
  for (int c = 0; c < static_cast<int>(columns); ++c)
    preview_->horizontalHeader()->resizeSection(c, COLUMN_WIDTH);
  preview_->setRowCount(static_cast<int>(shown));
  for (std::size_t r = 0; r < shown; ++r) {
    Records::Record record = rows[r + 1];
    const std::size_t filled = std::min(record.size(), columns);
    for (std::size_t c = 0; c < filled; ++c)
      preview_->setItem(static_cast<int>(r), static_cast<int>(c),
                        new QTableWidgetItem(text_of(preview_text(record[c]))));
  }
}

void MainWindow::fill_decimal_columns(const Table& table) {
  decimal_columns_->clear();
  for (std::string_view heading : table.rows[0]) decimal_columns_->addItem(text_of(heading));
}

void MainWindow::set_status(std::string_view text) { status_label_->setText(text_of(text)); }

}  // namespace tessary
