/*
 * Builds the program's one window and runs its actions. The constructor fills a grid inside a
 * scroll area, one strip at a time from top to bottom, then wires buttons, keys and lists to the
 * actions. Every button action goes through run_action, and each action reports its own failures
 * through run_showing_failure. `analysis_` is the state the actions share: analyse sets it and
 * keeps the options it used, while export and report fetch the table through `current` with the
 * options shown now. fit_to keeps the framed window inside the screen's free area, and showEvent
 * and moveEvent run it again when the screen or the frame changes.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QMimeData>
#include <QMoveEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>

#include "gui/clipboard_text.h"
#include "gui/issue_model.h"
#include "gui/issue_summary.h"
#include "gui/issue_texts.h"
#include "gui/named_choice.h"
#include "gui/preview_table.h"
#include "gui/refusal_hint.h"
#include "gui/text_of.h"
#include "gui/wrapped_label.h"
#include "tessary/tessary.h"

namespace tessary {
namespace {

// The size before any fitting; fit_to may shrink it. The issues splitter also splits this width,
// 380 and 620.
constexpr QSize FIRST_SIZE(1000, 700);
constexpr QSize SMALLEST_SIZE(760, 560);  // or the screen's free area, where that is smaller
// The decimal-columns list is made exactly this many lines tall.
constexpr int DECIMAL_LIST_LINES = 3;
// Tab indices in the order add_preview_area adds the pages; both must change together.
constexpr int PREVIEW_TAB = 0;
constexpr int ISSUES_TAB = 1;
// The summary's starting width in the issues splitter; the issues list gets the rest of
// FIRST_SIZE's width.
constexpr int SUMMARY_WIDTH = 380;

// A label's text as read: without the "&" that marks its underlined letter.
QString shown_text(QString text) { return text.remove('&'); }

// The window's content, in a scroll area: as tall as the area, and no taller than its rows need
// at the least (the area asks its height for a width and would otherwise get the rows' preferred
// height, which leaves the preview ten rows and scrolls the rest away).
class Content : public QWidget {
 public:
  // Asks the layout, so the layout must be set (the constructor's QGridLayout) before the scroll
  // area first sizes this widget.
  int heightForWidth(int width) const override { return layout()->minimumHeightForWidth(width); }
};

// Plain text, so file names and messages are shown literally, never as rich text. The label has no
// parent until a layout takes it.
QLabel* plain_label(const QString& text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (buddy) label->setBuddy(buddy);  // the underlined letter of `text` focuses `buddy`
  return label;
}

// Return or Enter on the focused button presses it, as in a dialog.
QPushButton* button(const QString& text, const char* name) {
  auto* b = new QPushButton(text);
  // The object name is how tests find the widget.
  b->setObjectName(name);
  b->setAutoDefault(true);
  return b;
}

// `widget` with empty space around it, in pixels.
QHBoxLayout* padded(QWidget* widget, int left, int top, int right, int bottom) {
  // The box takes `widget`; the caller adds the box to a grid, which then owns both.
  auto* box = new QHBoxLayout;
  box->setContentsMargins(left, top, right, bottom);
  box->setSpacing(0);
  box->addWidget(widget);
  return box;
}

// An empty row with only top and bottom margins and no spacing; callers add widgets and their own
// gaps.
QHBoxLayout* strip(int top, int bottom) {
  auto* box = new QHBoxLayout;
  box->setContentsMargins(0, top, 0, bottom);
  box->setSpacing(0);
  return box;
}

// `label` for `field`, then `field`, on `box`. A screen reader names the field by `spoken`, or
// the label's text (a drop-down list would otherwise be named by its current value).
void add_labelled(QHBoxLayout* box, const QString& label, QWidget* field,
                  const QString& spoken = QString()) {
  // The spoken name is the label text with its "&" removed, e.g. "&Encoding" is read as
  // "Encoding".
  field->setAccessibleName(spoken.isEmpty() ? shown_text(label) : spoken);
  box->addWidget(plain_label(label, field));
  box->addSpacing(8);
  box->addWidget(field);
}

// Not editable, so the current text is always one of the added items; shown_options passes that
// text on as the option.
QComboBox* choice_box(const char* name, int characters) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  box->setEditable(false);
  box->setMinimumContentsLength(characters);
  // The width comes from `characters` alone, so longer items do not widen the strip.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

// The view scrolled to its first row and column, with nothing current or selected.
void scroll_home(QAbstractItemView* view) {
  // Clears the selection and the current index before scrolling, so no highlighted cell is left
  // behind from the previous table.
  view->clearSelection();
  view->setCurrentIndex(QModelIndex());
  view->verticalScrollBar()->setValue(0);
  view->horizontalScrollBar()->setValue(0);
}

// For example 12 issues give "Iss&ues (12)", and no table gives "(0)". The "&" makes U the tab's
// Alt letter.
QString issues_tab_title(const Table* table) {
  return "Iss&ues (" + QString::number(table ? table->counts.total() : 0) + ")";
}

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setWindowTitle(text_of("Tessary — Orvane | Evaluation " + std::string(VERSION)));
  resize(FIRST_SIZE);
  setMinimumSize(SMALLEST_SIZE);
  // The window is not shown yet, so there is no frame and fit_to only subtracts nothing; moveEvent
  // fits again once the frame is known.
  fit_to(screen()->availableGeometry().size());
  setAcceptDrops(true);
  name_choices_by_their_labels();

  // The content scrolls only where the screen is too small for all of it at once (large scaling
  // on a small screen), so that nothing is ever out of reach; otherwise it fills the window.
  auto* content = new Content;
  content->setObjectName("content");
  auto* scroll = new QScrollArea;
  scroll->setObjectName("content_scroll");
  scroll->setFrameShape(QFrame::NoFrame);
  // Tab skips the scroll area itself and goes straight to the fields.
  scroll->setFocusPolicy(Qt::NoFocus);
  // The content is resized with the area; with Content's heightForWidth it scrolls only below its
  // rows' minimum height.
  scroll->setWidgetResizable(true);
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(scroll);

  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(0);
  // The middle column, the path field, takes any extra width.
  grid->setColumnStretch(1, 1);
  // Row 5, the preview tabs, takes any extra height, so the preview is what grows and shrinks with
  // the window.
  grid->setRowStretch(5, 1);
  // Rows used: heading 0, subtitle 1, file 2, options 3, tabs 5, decimals label 6 and list 7,
  // status 8, actions 9, checkbox 10, limits 11.
  add_heading(grid);
  add_file_row(grid);
  add_options_strip(grid);
  add_preview_area(grid);
  add_decimal_columns(grid);
  add_status_line(grid);
  add_actions_strip(grid);
  add_closing_rows(grid);
  scroll->setWidget(content);  // after its layout is complete, so that it is sized by it
  // Last, because it dereferences the widget pointers the add_ methods set.
  connect_actions();
}

// Example: room 1366×728 and a frame of 1, 30, 1, 1 give inside 1364×697. The minimum stays
// 760×560 and a 1000×700 window becomes 1000×697. expandedTo keeps inside at least 1×1 when the
// frame exceeds the room.
void MainWindow::fit_to(const QSize& room) {
  // The frame the window manager draws (title bar, borders) takes its part of the room too;
  // it is known once the window is shown.
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  // moveEvent compares this with the current frame, so it refits only when the frame has changed.
  fitted_frame_ = frame;
  const QSize inside = (room - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))
                           .expandedTo(QSize(1, 1));
  setMinimumSize(SMALLEST_SIZE.boundedTo(inside));
  // Only ever shrinks the window; a window that already fits keeps its size.
  if (width() > inside.width() || height() > inside.height()) resize(size().boundedTo(inside));
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The window manager has framed the window, or framed it anew: fit it again, frame included,
  // and bring its frame within the screen's free area.
  if (!windowHandle() || !windowHandle()->screen() ||
      windowHandle()->frameMargins() == fitted_frame_)
    return;
  // The screen's free area, so panels and taskbars are left clear.
  const QRect area = windowHandle()->screen()->availableGeometry();
  fit_to(area.size());
  const QRect outside = frameGeometry();
  // Each coordinate is clamped so the frame ends inside the area. For example area 0–1919 and a
  // frame 1002 wide at left 1500 move left to 918. max() puts a frame wider than the area at the
  // area's left edge.
  if (!area.contains(outside))
    move(std::clamp(outside.left(), area.left(),
                    std::max(area.left(), area.right() - outside.width() + 1)),
         std::clamp(outside.top(), area.top(),
                    std::max(area.top(), area.bottom() - outside.height() + 1)));
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The connections are made once, on the first show that has a window handle; later shows would
  // only duplicate them.
  if (watching_screen_ || !windowHandle()) return;
  watching_screen_ = true;
  // Moved to another screen, or the screen's free area changed (a panel, a new scaling).
  auto follow = [this](QScreen* screen) {
    // Drops the previous screen's connection, so only the current screen's changes refit the
    // window.
    disconnect(screen_area_);
    if (!screen) return;
    fit_to(screen->availableGeometry().size());
    // A changed free area on the same screen (a panel, new scaling) refits at once.
    screen_area_ = connect(screen, &QScreen::availableGeometryChanged, this,
                           [this](const QRect& area) { fit_to(area.size()); });
  };
  connect(windowHandle(), &QWindow::screenChanged, this, follow);
  // The screen the window is on now is fitted and watched straight away.
  follow(windowHandle()->screen());
}

void MainWindow::add_heading(QGridLayout* grid) {
  QLabel* heading = plain_label("Tessary");
  heading->setObjectName("heading");
  heading->setFont(QFont("Segoe UI", 22, QFont::Bold));
  grid->addWidget(heading, 0, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);

  QLabel* subtitle = plain_label(
      "Inspect CSV and preserve identifiers in text XLSX. Local processing, no uploads.");
  subtitle->setObjectName("subtitle");
  // The bottom margin is the gap above the file row.
  subtitle->setContentsMargins(0, 4, 0, 16);
  grid->addWidget(subtitle, 1, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::add_file_row(QGridLayout* grid) {
  path_edit_ = new QLineEdit;
  path_edit_->setObjectName("path_edit");
  path_edit_->setAcceptDrops(false);  // a dropped file goes to the window, which takes its path
  grid->addWidget(plain_label("CSV &file", path_edit_), 2, 0, Qt::AlignLeft | Qt::AlignVCenter);
  // 8 pixels between the field and both the label and the button.
  grid->addLayout(padded(path_edit_, 8, 0, 8, 0), 2, 1);
  browse_button_ = button("&Browse…", "browse_button");
  grid->addWidget(browse_button_, 2, 2, Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::add_options_strip(QGridLayout* grid) {
  encoding_box_ = choice_box("encoding_box", 14);
  // The items' texts are the option values: shown_options passes the current text to inspect_file,
  // and analyse compares the delimiter text with "auto".
  for (std::string_view name : ENCODINGS) encoding_box_->addItem(text_of(name));
  delimiter_box_ = choice_box("delimiter_box", 12);
  for (const auto& [name, character] : DELIMITERS) delimiter_box_->addItem(text_of(name));
  analyse_button_ = button("&Analyse", "analyse_button");
  // The default button, pressed by Return on the path and the option lists too; not auto-default,
  // since outside a dialog focus leaving an auto-default button takes the default away.
  analyse_button_->setAutoDefault(false);
  analyse_button_->setDefault(true);
  // After the button, so that the button stays where it is when the label fills.
  detected_label_ = plain_label("");
  detected_label_->setObjectName("detected_label");

  QHBoxLayout* options = strip(12, 12);
  add_labelled(options, "&Encoding", encoding_box_);
  options->addSpacing(8);
  add_labelled(options, "&Delimiter", delimiter_box_);
  options->addSpacing(8 + 8);
  options->addWidget(analyse_button_);
  options->addSpacing(8);
  options->addWidget(detected_label_);
  // The stretch keeps everything before it packed on the left.
  options->addStretch(1);
  grid->addLayout(options, 3, 0, 1, 3);
}

void MainWindow::add_preview_area(QGridLayout* grid) {
  preview_ = new PreviewTable;
  preview_->setObjectName("preview");
  preview_->setAccessibleName("Preview");
  tabs_ = new QTabWidget;
  tabs_->setObjectName("preview_tabs");
  tabs_->setDocumentMode(true);  // no frame around the pages: the table has its own
  tabs_->addTab(preview_, "&Preview");
  // Titled with a count of 0 until the first analysis; fill_issues retitles it.
  tabs_->addTab(issues_page(), issues_tab_title(nullptr));
  // Alt and a tab's letter shows the tab and moves the focus into it.
  tabs_->tabBar()->installEventFilter(this);
  grid->addWidget(tabs_, 5, 0, 1, 3);
}

QWidget* MainWindow::issues_page() {
  // The model and proxy belong to the window. The view shows the proxy, which filters by kind and
  // sorts by SORT_ROLE rather than by the shown text.
  issue_model_ = new IssueModel(this);
  issue_proxy_ = new IssueFilter(this);
  issue_proxy_->setSourceModel(issue_model_);
  issue_proxy_->setSortRole(IssueModel::SORT_ROLE);

  issues_view_ = new QTableView;
  issues_view_->setObjectName("issues_view");
  issues_view_->setAccessibleName("Issues");
  issues_view_->setModel(issue_proxy_);
  issues_view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  issues_view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  issues_view_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the view instead of moving from cell to cell.
  issues_view_->setTabKeyNavigation(false);
  issues_view_->setWordWrap(false);
  issues_view_->verticalHeader()->hide();
  // Rows are one text line plus 6 pixels tall.
  issues_view_->verticalHeader()->setDefaultSectionSize(issues_view_->fontMetrics().height() + 6);
  issues_view_->horizontalHeader()->setStretchLastSection(true);
  // No sort column, so the proxy keeps the model's order until a heading is clicked.
  issues_view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // file order
  issues_view_->setSortingEnabled(true);
  for (int c : {IssueModel::RECORD, IssueModel::COLUMN, IssueModel::SEVERITY})
    issues_view_->setColumnWidth(c, 80);
  issues_view_->setColumnWidth(IssueModel::CODE, 170);

  issue_filter_ = choice_box("issue_filter", 22);
  uncounted_label_ = plain_label("");
  uncounted_label_->setObjectName("uncounted_label");
  issue_note_ = plain_label("");
  issue_note_->setObjectName("issue_note");

  // It shrinks as far as the preview does.
  issues_view_->setMinimumHeight(preview_->minimumSizeHint().height());

  QHBoxLayout* top = strip(6, 6);
  // The label reads "Show"; screen readers hear "Show issues".
  add_labelled(top, "Sho&w", issue_filter_, "Show issues");
  top->addSpacing(16);
  // The note takes the strip's spare width.
  top->addWidget(issue_note_, 1);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(top);
  // The whole file at a glance beside the kept issues.
  summary_ = new IssueSummary;
  summary_->setObjectName("issue_summary");
  summary_->setAccessibleName("Issues by column");
  // The summary can shrink as far as the list beside it.
  summary_->setMinimumHeight(issues_view_->minimumHeight());
  auto* side_by_side = new QSplitter(Qt::Horizontal);
  side_by_side->setObjectName("issues_splitter");
  // Neither pane can be dragged to nothing.
  side_by_side->setChildrenCollapsible(false);
  side_by_side->addWidget(summary_);
  side_by_side->addWidget(issues_view_);
  // Extra width goes to the issues list; the summary starts 380 pixels wide.
  side_by_side->setStretchFactor(1, 1);
  side_by_side->setSizes({SUMMARY_WIDTH, FIRST_SIZE.width() - SUMMARY_WIDTH});
  column->addWidget(side_by_side, 1);
  // The summary comes first, as it stands on the left, for Tab as for screen readers.
  QWidget::setTabOrder(issue_filter_, summary_);
  QWidget::setTabOrder(summary_, issues_view_);
  // Under both panes: how many issues of the chosen kind are not listed.
  column->addWidget(uncounted_label_);
  return page;
}

void MainWindow::add_decimal_columns(QGridLayout* grid) {
  decimal_columns_ = new QListWidget;
  decimal_columns_->setObjectName("decimal_columns");
  decimal_columns_->setAccessibleName("PT decimal columns");
  // A click toggles a column without Ctrl, so several are easily picked.
  decimal_columns_->setSelectionMode(QAbstractItemView::MultiSelection);
  decimal_columns_->setUniformItemSizes(true);
  decimal_columns_->addItem("X");  // measures one line
  const int line = decimal_columns_->sizeHintForRow(0);
  decimal_columns_->clear();
  decimal_columns_->setFixedHeight(DECIMAL_LIST_LINES * line + 2 * decimal_columns_->frameWidth());

  auto* label = new WrappedLabel(
      "PT deci&mals → decimal point: select numeric columns only (optional).", 720);
  label->setBuddy(decimal_columns_);
  // The description is the label's text without its "&".
  decimal_columns_->setAccessibleDescription(shown_text(label->text()));
  label->setObjectName("decimals_label");
  label->setContentsMargins(0, 12, 0, 4);
  grid->addWidget(label, 6, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(decimal_columns_, 7, 0, 1, 3);
}

void MainWindow::add_status_line(QGridLayout* grid) {
  status_label_ = new StatusLine(text_of(INITIAL_STATUS), 850);
  status_label_->setObjectName("status_label");
  status_label_->setContentsMargins(0, 12, 0, 12);
  // Selectable, so a failure message can be copied.
  status_label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  grid->addWidget(status_label_, 8, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::add_actions_strip(QGridLayout* grid) {
  xlsx_button_ = button("Export text &XLSX", "export_xlsx_button");
  csv_button_ = button("Export UTF-8 &CSV", "export_csv_button");
  report_button_ = button("&Save diagnostic JSON", "save_report_button");
  QHBoxLayout* actions = strip(0, 0);
  actions->addWidget(xlsx_button_);
  actions->addSpacing(8 + 8);
  actions->addWidget(csv_button_);
  actions->addSpacing(8 + 8);
  actions->addWidget(report_button_);
  actions->addSpacing(8);
  actions->addStretch(1);
  grid->addLayout(actions, 9, 0, 1, 3);
}

void MainWindow::add_closing_rows(QGridLayout* grid) {
  // Read only when an export is saved, so its state at that moment is what counts.
  neutralize_box_ = new QCheckBox(
      "&In CSV, prefix formula-like cells with an apostrophe (changes those values).");
  neutralize_box_->setObjectName("neutralize_box");
  QHBoxLayout* neutralize_row = padded(neutralize_box_, 0, 8, 0, 8);
  neutralize_row->addStretch(1);
  grid->addLayout(neutralize_row, 10, 0, 1, 3);

  auto* limits = new WrappedLabel(
      "Limits: 10 MiB / 100 000 records / 256 columns. Cannot restore previously lost data. "
      "Evaluation prototype.",
      850);
  limits->setObjectName("limits_label");
  grid->addWidget(limits, 11, 0, 1, 3, Qt::AlignLeft | Qt::AlignVCenter);
}

void MainWindow::connect_actions() {
  // Every button runs its action through run_action, so nothing thrown reaches Qt's event loop.
  auto on_click = [this](QPushButton* b, void (MainWindow::*action)()) {
    connect(b, &QPushButton::clicked, this, [this, action] { run_action(action); });
  };
  on_click(browse_button_, &MainWindow::browse);
  on_click(analyse_button_, &MainWindow::analyse);
  on_click(xlsx_button_, &MainWindow::export_xlsx);
  on_click(csv_button_, &MainWindow::export_csv);
  on_click(report_button_, &MainWindow::save_report);
  // Return in the path field analyses, as if the default button were pressed.
  connect(path_edit_, &QLineEdit::returnPressed, this,
          [this] { run_action(&MainWindow::analyse); });
  // The platform's Open keys (Ctrl+O on most) browse from anywhere in the window.
  connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this,
          [this] { run_action(&MainWindow::browse); });

  // What auto detected holds only for the options it was detected with.
  connect(path_edit_, &QLineEdit::textChanged, detected_label_, &QLabel::clear);
  connect(encoding_box_, &QComboBox::currentTextChanged, detected_label_, &QLabel::clear);
  connect(delimiter_box_, &QComboBox::currentTextChanged, detected_label_, &QLabel::clear);

  // Activation (double click, or Enter on most platforms) shows the issue in the preview.
  connect(issues_view_, &QTableView::activated, this, &MainWindow::show_issue);
  issues_view_->installEventFilter(this);  // Ctrl+C copies whole rows
  // Each change of the filter entry relists the issues by that entry's kind.
  connect(issue_filter_, &QComboBox::currentIndexChanged, this, &MainWindow::filter_issues);
  connect(summary_, &IssueSummary::column_chosen, this, &MainWindow::show_column_issues);
  connect(summary_, &IssueSummary::code_chosen, this, [this](IssueCode code) {
    // findText gives -1 for an unknown code, which max turns into 0, "all issues". The change is
    // not blocked, so filter_issues runs.
    issue_filter_->setCurrentIndex(
        std::max(0, issue_filter_->findText(text_of(info_of(code).code))));
  });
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
  // A cancelled dialog leaves the path as it was.
  if (std::optional<std::string> chosen = dialogs_.open_file())
    path_edit_->setText(text_of(*chosen));
}

void MainWindow::analyse() {
  // Forgotten first, so after a failed analysis there is no table to export or report.
  analysis_.reset();
  detected_label_->clear();
  // Read once, so the failure hint and the stored analysis use the same options.
  AnalysisOptions shown = shown_options();
  auto show = [this, &shown](const char* message) {
    set_status(message);
    dialogs_.error("Analysis", message, refusal_hint(shown, message));
  };
  if (!run_showing_failure(
          [&] {
            Table table = inspect_file(shown.path, shown.encoding, shown.delimiter);
            // Kept with the options that produced it; exports check those against the options
            // shown then.
            analysis_ = Analysis{std::move(table), shown};
          },
          show))
    return;
  const Table& table = analysis_->table;
  preview_->fill(table, PREVIEW_RECORDS);
  scroll_home(preview_);
  fill_issues(table);
  scroll_home(issues_view_);
  // Refilling also drops any earlier selection of decimal columns.
  fill_decimal_columns(table);
  // Only when the delimiter was left to detection does the label name the one found.
  if (analysis_->signature.delimiter == "auto")
    detected_label_->setText(text_of("detected: " + std::string(delimiter_name(table.delimiter))));
  set_status(analysis_status(table));
}

void MainWindow::export_as(std::string_view format) {
  run_showing_failure(
      [&] {
        // Refused unless an analysis exists and matches the options shown now.
        const Table& table = current(analysis_, shown_options());
        // Transformed now, so that a refusal comes before the dialog, and saved as it is.
        ExportPlan plan = plan_export(table, format, selected_decimal_columns());
        const std::string extension = "." + std::string(format);
        std::optional<std::string> target = dialogs_.save_file(
            path_text(table.source.parent_path()), proposed_name(table.source, format), extension,
            export_filter(format));
        // Cancelled: nothing is saved and the status stays.
        if (!target) return;
        plan.neutralize = neutralize_box_->isChecked();
        save_export(plan, *target);
        set_status(EXPORT_DONE_STATUS);
      },
      error_box("Export"));
}

void MainWindow::save_report() {
  run_showing_failure(
      [&] {
        const Table& table = current(analysis_, shown_options());
        std::optional<std::string> target = dialogs_.save_file(
            path_text(table.source.parent_path()), std::string(REPORT_NAME), ".json", "");
        if (!target) return;
        save_new(*target, report_text(table.report()), {table.source});
        set_status(REPORT_SAVED_STATUS);
      },
      error_box("Report"));
}

// The dialog has no hint, unlike analyse's. `title` is kept as a pointer, so callers pass
// literals.
std::function<void(const char*)> MainWindow::error_box(const char* title) {
  return [this, title](const char* message) { dialogs_.error(title, message, ""); };
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Exactly one local file is accepted; anything else is not dropped.
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // The same check as on entering, since the drop carries the same data.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  open(urls.front().toLocalFile());
}

void MainWindow::open(const QString& path) {
  std::string file;
  // local_path turns a "file:" address into a path; a refusal goes to the status line and a
  // dialog, and nothing is analysed.
  if (!run_showing_failure([&] { file = local_path(path.toStdString()); },
                           [this](const char* message) {
                             set_status(message);
                             dialogs_.error("Analysis", message, "");
                           }))
    return;
  path_edit_->setText(text_of(file));
  // Setting the text clears the detected label through textChanged; analyse then fills it again.
  run_action(&MainWindow::analyse);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  QWidget* focused = focusWidget();
  // A Return that reaches the window while an option list has focus presses Analyse; other keys go
  // on as usual.
  if (enter && (focused == encoding_box_ || focused == delimiter_box_)) {
    analyse_button_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

AnalysisOptions MainWindow::shown_options() const {
  // Path, encoding and delimiter, in that order, as UTF-8.
  return {path_edit_->text().toStdString(), encoding_box_->currentText().toStdString(),
          delimiter_box_->currentText().toStdString()};
}

// Names in list order, whatever order they were selected in.
std::vector<std::string> MainWindow::selected_decimal_columns() const {
  std::vector<std::string> names;
  for (int i = 0; i < decimal_columns_->count(); ++i) {
    QListWidgetItem* entry = decimal_columns_->item(i);
    if (entry->isSelected()) names.push_back(entry->text().toStdString());
  }
  return names;
}

void MainWindow::fill_issues(const Table& table) {
  issue_model_->set_table(table);
  summary_->set_table(table);
  // Back to file order for each new table.
  issues_view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  tabs_->setTabText(ISSUES_TAB, issues_tab_title(&table));
  // The note belonged to the previous table's issue.
  issue_note_->clear();

  // Everything, each severity, then each code found, in the order first found.
  const QSignalBlocker quiet(issue_filter_);
  issue_filter_->clear();
  issue_filter_->addItem("all issues");
  issue_filter_->addItem("errors", QStringList{"severity", text_of(SEVERITY_ERROR)});
  issue_filter_->addItem("warnings", QStringList{"severity", text_of(SEVERITY_WARNING)});
  QStringList codes;
  for (const Issue& issue : table.issues)
    if (!codes.contains(text_of(issue.code))) codes.push_back(text_of(issue.code));
  for (const QString& code : codes) issue_filter_->addItem(code, QStringList{"code", code});
  filter_issues();
}

void MainWindow::filter_issues() {
  // "all issues" has no data, so the list is empty and the default IssueKind is used; every other
  // entry holds "severity" or "code" and its value.
  const QStringList chosen = issue_filter_->currentData().toStringList();
  IssueKind kind;
  if (chosen.size() == 2)
    kind = {chosen[0] == "code" ? IssueKind::CODE : IssueKind::SEVERITY, chosen[1].toStdString(),
            std::nullopt};
  show_kind(kind);
}

void MainWindow::show_kind(const IssueKind& kind) {
  issue_proxy_->set_kind(kind);
  // Counted only for a code that issue_code knows; severities and "all issues" pass no count.
  std::optional<std::uint64_t> counted;
  if (kind.by == IssueKind::CODE)
    if (std::optional<IssueCode> code = issue_code(kind.value))
      counted = kind.column ? issue_model_->tally().count(*code, *kind.column)
                            : issue_model_->tally().count(*code);
  uncounted_label_->setText(
      text_of(uncounted_line(issue_model_->counts(), issue_model_->issues(), kind, counted)));
}

void MainWindow::show_column_issues(IssueCode code, std::uint32_t column) {
  const QString name = text_of(info_of(code).code);
  {
    // Blocked so that filter_issues does not replace the column-specific kind with the whole code;
    // the entry only shows the code.
    const QSignalBlocker quiet(issue_filter_);
    issue_filter_->setCurrentIndex(std::max(0, issue_filter_->findText(name)));
  }
  show_kind({IssueKind::CODE, std::string(info_of(code).code), column});
  const QAbstractItemModel* shown = preview_->model();
  // Columns are numbered from 1: column 3 selects preview column 2. Column 0 and columns past the
  // preview select nothing.
  if (column >= 1 && static_cast<int>(column) <= shown->columnCount()) {
    preview_->selectColumn(static_cast<int>(column) - 1);
    // rowAt(0) is the top visible row, or -1 for an empty view, which becomes row 0. This keeps
    // the view's row and brings the column into sight.
    preview_->scrollTo(shown->index(preview_->rowAt(0) < 0 ? 0 : preview_->rowAt(0),
                                    static_cast<int>(column) - 1));
  }
}

void MainWindow::show_issue(const QModelIndex& index) {
  if (!index.isValid()) return;
  // `index` is the proxy's; mapToSource gives the model's row.
  const Issue& issue = issue_model_->issue(issue_proxy_->mapToSource(index).row());
  const QAbstractItemModel* shown = preview_->model();
  const PreviewSpot spot = preview_spot(issue, static_cast<std::size_t>(shown->columnCount()),
                                        static_cast<std::size_t>(shown->rowCount()));
  issue_note_->setText(text_of(spot.note));
  // The header's issues as a whole are marked on the headings they concern: those columns.
  const bool headings = issue.record == 1 && issue.column == 0;
  if (headings ? !preview_->show_headings_marked_for(issue.code) : spot.row < 0 && spot.column < 0)
    return;  // the note says why
  // Switches to the preview only when there is something to show.
  tabs_->setCurrentIndex(PREVIEW_TAB);
  if (!headings) preview_->show_spot(spot);
  preview_->setFocus();
}

void MainWindow::copy_issues() {
  QModelIndexList rows = issues_view_->selectionModel()->selectedRows();
  // SingleSelection allows at most one row; without a selection the current row is copied.
  if (rows.isEmpty() && issues_view_->currentIndex().isValid())
    rows.push_back(issues_view_->currentIndex());
  if (rows.isEmpty()) return;
  // Proxy rows, so lines come in the order shown.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<QStringList> lines;
  for (const QModelIndex& row : rows) {
    QStringList values;  // numbers as numbers: column 0 is the whole record, as in the report
    for (int c = 0; c < IssueModel::COLUMNS; ++c)
      values.push_back(issue_proxy_->index(row.row(), c).data(IssueModel::SORT_ROLE).toString());
    lines.push_back(values);
  }
  QApplication::clipboard()->setText(tab_separated(lines));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Matches the platform's Copy keys. Returning true keeps the view's own copy from running.
  if (watched == issues_view_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event) == QKeySequence::Copy) {
    copy_issues();
    return true;
  }
  // Beyond this, only Shortcut events on the tab bar are handled.
  if (watched != tabs_->tabBar() || event->type() != QEvent::Shortcut)
    return QWidget::eventFilter(watched, event);
  watched->event(event);  // the tab bar shows the tab
  // The page is chosen after the tab bar has switched tabs.
  QWidget* page = tabs_->currentIndex() == PREVIEW_TAB ? static_cast<QWidget*>(preview_)
                                                       : static_cast<QWidget*>(issues_view_);
  page->setFocus(Qt::ShortcutFocusReason);
  return true;
}

void MainWindow::fill_decimal_columns(const Table& table) {
  decimal_columns_->clear();
  // The first row is taken as the headings, so the table must have at least one row.
  for (std::string_view heading : table.rows[0]) decimal_columns_->addItem(text_of(heading));
}

void MainWindow::set_status(std::string_view text) { status_label_->set_whole_text(text_of(text)); }

}  // namespace tessary
