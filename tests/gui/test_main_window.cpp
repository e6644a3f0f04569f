// The window, driven offscreen through its widgets, with scripted answers for its dialogs. Run by
// ctest on an offscreen screen of 1920 by 1080 (tests/gui/screen.json).
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/launch.h"
#include "gui/main_window.h"
#include "gui/preview_table.h"
#include "gui/shown_issues.h"
#include "gui/window_logic.h"
#include "gui/wrapped_label.h"
#include "support/kept_reports.h"
#include "support/reference.h"
#include "support/temp_dir.h"
#include "support/unzip.h"
#include "tessary/constants.h"
#include "tessary/errors.h"
#include "tessary/transform.h"
#include "tessary/xlsx.h"

namespace tessary {
namespace {

// Folder of the example CSV files, taken from the TESSARY_EXAMPLES macro. The tests only read
// files from here; everything they write goes to the per-test temporary folder `dir`.
const std::filesystem::path EXAMPLES = TESSARY_EXAMPLES;

// Turns UTF-8 bytes into a QString using the explicit length, so names such as "données.csv" keep
// their characters. The overloads below let std::string and filesystem paths be compared with the
// window's QStrings in QCOMPARE.
QString q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
QString q(const std::string& text) { return q(std::string_view(text)); }
QString q(const std::filesystem::path& path) { return q(std::string_view(path.string())); }

// Texts the window is expected to show word for word. A test compares them whole, so any change to
// a message must be made here as well.
const QString ANALYSE_FIRST = "Analyse the file after selecting options.";
const QString BLOCKED = "Export blocked: fix structural errors in the source file.";
const QString FORMULAS =
    "CSV contains cells that may be interpreted as formulas. Use text XLSX or enable explicit "
    "apostrophe prefixes.";
// The tail of a successful analysis status. It starts with a space because the warning count goes
// in front of it: "0" + ANALYSIS_NOTE gives "… · 0 warnings. Preview: …".
const QString ANALYSIS_NOTE =
    " warnings. Preview: first 100 records; ↵ marks line breaks. XLSX keeps all cells as text.";

// Answers the window's dialogs from a queue and records what it was asked: each save dialog as
// "proposed | extension | filter" (and the folder it opens in), each error box as "Title: text".
class ScriptedDialogs : public Dialogs {
 public:
  // Replies to open_file and save_file in call order. std::nullopt stands for a cancelled dialog,
  // and a string is the path chosen. Tests fill this queue before clicking, one entry per dialog
  // they expect.
  std::deque<std::optional<std::string>> answers;
  // Number of open_file calls. It lets a test tell a Browse that was cancelled apart from one that
  // never opened a dialog.
  int opened = 0;
  // One entry per save dialog, in the order they opened. A test can see which exports got as far
  // as the dialog, and with which proposed name, extension and filter.
  QStringList saves;
  QStringList save_folders;
  QStringList errors;
  QStringList details;  // each error box's secondary text, empty for none

  // Counts the call and then gives the next scripted reply, so a test can check that Browse asked
  // for a file even when the reply was a cancel.
  std::optional<std::string> open_file() override {
    ++opened;
    return next();
  }
  // Records what the window asked for before replying. A save dialog that returns a cancel still
  // shows up in `saves` and `save_folders`.
  std::optional<std::string> save_file(const std::string& folder, const std::string& proposed,
                                       const std::string& default_extension,
                                       const std::string& filter) override {
    saves.push_back(q(proposed) + " | " + q(default_extension) + " | " + q(filter));
    save_folders.push_back(q(folder));
    return next();
  }
  // Nothing is shown, so no modal box blocks the test. The title and text are joined as "Title:
  // text", which is how tests compare them with "Analysis: " + message.
  void error(const std::string& title, const std::string& text,
             const std::string& detail) override {
    errors.push_back(q(title) + ": " + q(text));
    details.push_back(q(detail));
  }

 private:
  // With the queue empty, every later dialog is cancelled. A test that leaves `answers` empty
  // therefore only sees whether a dialog was opened, and no file is written.
  std::optional<std::string> next() {
    if (answers.empty()) return std::nullopt;  // a dialog nobody expected: cancelled
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// A text as the user reads it: without the "&" that marks its mnemonic letter.
QString shown(QString text) { return text.remove('&'); }

// Ends each line with CRLF, the last one too. For example {"a,b", "1,2"} becomes "a,b\r\n1,2\r\n",
// which is two records with no empty record after them.
std::string csv_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

// Each private slot is a separate test. init() builds a new temporary folder, a new set of
// scripted dialogs and a new window before it, and cleanup() destroys them after it, so no state
// carries over from one test to the next.
class TestMainWindow : public QObject {
  Q_OBJECT

 private:
  // Held in optionals so init() can construct them again in place and cleanup() can destroy them
  // in a chosen order. The window is built on `*dialogs`, so it has to go before the dialogs it
  // refers to.
  std::optional<testing::TempDir> dir;
  std::optional<ScriptedDialogs> dialogs;
  std::optional<MainWindow> window;

  // Looks a widget up by its object name. A missing name stops the whole run with qFatal, because
  // each test would otherwise go on to use a null pointer.
  template <class W>
  W* find(const char* name) {
    W* widget = window->findChild<W*>(name);
    if (!widget) qFatal("no widget %s", name);
    return widget;
  }
  QLineEdit* path_edit() { return find<QLineEdit>("path_edit"); }
  PreviewTable* preview() { return find<PreviewTable>("preview"); }
  int preview_rows() { return preview()->model()->rowCount(); }
  int preview_columns() { return preview()->model()->columnCount(); }
  QModelIndex at(int row, int column) { return preview()->model()->index(row, column); }
  QListWidget* decimal_list() { return find<QListWidget>("decimal_columns"); }
  // The status line's text (a word too long for it is shown elided; see long_paths_stay_in_sight).
  QString status() { return find<StatusLine>("status_label")->whole_text(); }
  QTabWidget* tabs() { return find<QTabWidget>("preview_tabs"); }
  QTableView* issues_view() { return find<QTableView>("issues_view"); }
  // A real mouse press and release, so the button's clicked signal fires as it does for a user. A
  // disabled button would ignore it.
  void click(const char* button) { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }

  // Sets the three options the analysis reads and presses Analyse. The defaults are the window's
  // own starting values, checked in starts_with_the_fixed_texts_and_defaults.
  void analyse(const std::filesystem::path& file, const QString& encoding = "utf-8-sig",
               const QString& delimiter = "auto") {
    path_edit()->setText(q(file));
    find<QComboBox>("encoding_box")->setCurrentText(encoding);
    find<QComboBox>("delimiter_box")->setCurrentText(delimiter);
    click("analyse_button");
  }
  // Clicks the decimal-columns entry `name`, which toggles its selection.
  void toggle_decimal_column(const QString& name) {
    // Exactly one entry must match. Two entries with the same text would make the click ambiguous.
    QList<QListWidgetItem*> found = decimal_list()->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    // The list shows about three entries at a time, so an entry further down has to be scrolled
    // into view. Otherwise its visual rectangle lies outside the viewport and the click lands on
    // nothing.
    decimal_list()->scrollToItem(found.front());
    QTest::mouseClick(decimal_list()->viewport(), Qt::LeftButton, {},
                      decimal_list()->visualItemRect(found.front()).center());
  }
  void tick_neutralize() {
    QCheckBox* box = find<QCheckBox>("neutralize_box");
    // The click lands 8 pixels in from the left edge at mid height, over the start of the box
    // rather than the middle of its long text. The check that follows confirms the click took.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    QVERIFY(box->isChecked());
  }
  // The display text, with line breaks and tabs turned into ↵ and ⇥. The raw field is in
  // window->analysis()->table.
  QString cell(int row, int column) { return at(row, column).data().toString(); }
  QStringList headings() {
    QStringList texts;
    for (int c = 0; c < preview_columns(); ++c)
      texts.push_back(preview()->model()->headerData(c, Qt::Horizontal).toString());
    return texts;
  }
  QStringList decimal_entries() {
    QStringList texts;
    for (int i = 0; i < decimal_list()->count(); ++i)
      texts.push_back(decimal_list()->item(i)->text());
    return texts;
  }
  QStringList selected_decimal_entries() {
    QStringList texts;
    for (int i = 0; i < decimal_list()->count(); ++i)
      if (decimal_list()->item(i)->isSelected()) texts.push_back(decimal_list()->item(i)->text());
    return texts;
  }

  // Header "id,nome,valor"; then records 2 to 4 with warnings and errors (one too long, with a
  // formula-like field beyond the header, one too short), plain records up to 130, and a leading
  // zero in record 131, beyond the preview.
  std::filesystem::path mixed_file() {
    // Records are numbered from 1 for the header. "001,=1+1,5" is record 2, "2,ok,7,=x" record 3,
    // "3,curto" record 4, the plain lines are records 5 to 130, and "0131,fim,2" is record 131.
    std::vector<std::string> lines = {"id,nome,valor", "001,=1+1,5", "2,ok,7,=x", "3,curto"};
    for (int r = 5; r <= 130; ++r) lines.push_back(std::to_string(r) + ",nome,1");
    lines.push_back("0131,fim,2");
    // The temporary folder writes the file and returns its path, so each test gets a new file of
    // its own.
    return dir->write("misto.csv", csv_of(lines));
  }
  QStringList issue_rows() {
    // Reads what the issues view shows after its filtering and sorting, one string per row with
    // the cells joined by " | ".
    QAbstractItemModel* model = issues_view()->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < model->columnCount(); ++c)
        cells.push_back(model->index(r, c).data().toString());
      rows.push_back(cells.join(" | "));
    }
    return rows;
  }
  // The keyboard route: show the issues tab, give the view focus, make `row` current and press
  // Return. The view's activation handler decides where that row leads.
  void activate_issue(int row) {
    tabs()->setCurrentIndex(1);
    issues_view()->setFocus();
    issues_view()->setCurrentIndex(issues_view()->model()->index(row, 0));
    QTest::keyClick(issues_view(), Qt::Key_Return);
  }
  // The record number of preview row `row`, as `role` has it.
  QVariant row_number(int row, int role = Qt::DisplayRole) {
    // Vertical header data is the record number, not the row index. Row 0 is record 2 because
    // record 1 is the header.
    return preview()->model()->headerData(row, Qt::Vertical, role);
  }
  QString tooltip(int row, int column) { return preview()->tooltip_at(at(row, column)); }
  // An empty brush (Qt::NoBrush) means the cell has no issue mark.
  QBrush tint(int row, int column) {
    return at(row, column).data(Qt::BackgroundRole).value<QBrush>();
  }
  // Keyboard shortcuts and focus only work in the active window, and an offscreen platform does
  // not activate a shown window by itself.
  void activate_window() {
    QApplication::setActiveWindow(&*window);
    QVERIFY(QTest::qWaitForWindowActive(&*window));
  }

 private slots:
  // Runs before each test function. The dialogs are created before the window because MainWindow
  // takes a reference to them.
  void init() {
    dir.emplace();
    dialogs.emplace();
    window.emplace(*dialogs);
    window->show();
    // Waits until the window is exposed, so layouts have run and the sizes read by the layout
    // tests are real.
    QVERIFY(QTest::qWaitForWindowExposed(&*window));
  }
  // Runs after each test function, in the reverse order of init(). The temporary folder goes last,
  // once nothing refers to its files.
  void cleanup() {
    window.reset();
    dialogs.reset();
    dir.reset();
  }

  // The texts, their order and the defaults; the geometry is the layout test's.
  void starts_with_the_fixed_texts_and_defaults() {
    QCOMPARE(window->windowTitle(), "Tessary — Orvane | Evaluation 0.1.1");
    QCOMPARE(window->size(), QSize(1000, 700));
    QCOMPARE(window->minimumSize(), QSize(760, 560));

    const char* labels[][2] = {
        {"heading", "Tessary"},
        {"subtitle",
         "Inspect CSV and preserve identifiers in text XLSX. Local processing, no uploads."},
        {"decimals_label", "PT decimals → decimal point: select numeric columns only (optional)."},
        {"limits_label",
         "Limits: 10 MiB / 100 000 records / 256 columns. Cannot restore previously lost data. "
         "Evaluation prototype."}};
    // shown() drops the "&" that marks a mnemonic, so the texts are compared as the user reads
    // them.
    for (const auto& [name, text] : labels) QCOMPARE(shown(find<QLabel>(name)->text()), text);
    QCOMPARE(find<QLabel>("heading")->font().family(), "Segoe UI");
    QCOMPARE(status(), q(INITIAL_STATUS));

    const char* buttons[][2] = {{"browse_button", "Browse…"},
                                {"analyse_button", "Analyse"},
                                {"export_xlsx_button", "Export text XLSX"},
                                {"export_csv_button", "Export UTF-8 CSV"},
                                {"save_report_button", "Save diagnostic JSON"}};
    for (const auto& [name, text] : buttons) QCOMPARE(shown(find<QPushButton>(name)->text()), text);
    QCheckBox* neutralize = find<QCheckBox>("neutralize_box");
    QCOMPARE(shown(neutralize->text()),
             "In CSV, prefix formula-like cells with an apostrophe (changes those values).");
    QVERIFY(!neutralize->isChecked());

    QComboBox* encodings = find<QComboBox>("encoding_box");
    QComboBox* delimiters = find<QComboBox>("delimiter_box");
    QVERIFY(!encodings->isEditable());
    QVERIFY(!delimiters->isEditable());
    QStringList encoding_names, delimiter_names;
    for (int i = 0; i < encodings->count(); ++i) encoding_names.push_back(encodings->itemText(i));
    for (int i = 0; i < delimiters->count(); ++i)
      delimiter_names.push_back(delimiters->itemText(i));
    QCOMPARE(encoding_names, QStringList({"utf-8-sig", "cp1252", "utf-16"}));
    QCOMPARE(delimiter_names, QStringList({"auto", "comma", "semicolon", "tab", "pipe"}));
    QCOMPARE(encodings->currentText(), "utf-8-sig");
    QCOMPARE(delimiters->currentText(), "auto");

    QVERIFY(path_edit()->text().isEmpty());
    // Both scroll bars are kept on, which keeps the preview's viewport the same size whether or
    // not its contents overflow.
    QVERIFY(preview()->verticalHeader()->isVisible());  // record numbers
    QVERIFY(preview()->horizontalHeader()->isVisible());
    QCOMPARE(preview()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(preview()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(decimal_list()->selectionMode(), QAbstractItemView::MultiSelection);
    // The count in the tab's title is set before any analysis as well.
    QCOMPARE(shown(tabs()->tabText(1)), "Issues (0)");
    QVERIFY(find<QLabel>("detected_label")->text().isEmpty());
    QVERIFY(!window->analysis());
  }

  // Every row keeps its height, in the order of the grid, down to the smallest window; the
  // preview takes what is left, and at the first size has room for ten rows.
  void layout_keeps_every_row_whole() {
    // The test needs a viewport height of at least ten rows. With rows 30 pixels high and a
    // 25-pixel header, ten_rows is 25 + 300 = 325.
    const int row_height = preview()->verticalHeader()->defaultSectionSize();
    const int ten_rows = preview()->horizontalHeader()->height() + 10 * row_height;
    QVERIFY2(preview()->viewport()->height() + preview()->horizontalHeader()->height() >= ten_rows,
             "ten rows at 1000×700");

    for (QSize size : {QSize(1000, 700), QSize(760, 560)}) {
      window->resize(size);
      // Lets the event loop run the layout after the resize before geometry is read.
      QTest::qWait(0);
      QCOMPARE(window->size(), size);
      const char* rows[] = {"heading",         "subtitle",     "path_edit",
                            "analyse_button",  "preview",      "decimals_label",
                            "decimal_columns", "status_label", "export_xlsx_button",
                            "neutralize_box",  "limits_label"};
      // Starts at the top margin. Each widget must begin at or below the bottom of the one before
      // it, so the listed rows appear top to bottom with no overlap and inside 16-pixel side
      // margins.
      int bottom = 16;
      for (const char* name : rows) {
        QWidget* widget = find<QWidget>(name);
        QRect at(widget->mapTo(&*window, QPoint(0, 0)), widget->size());
        QVERIFY2(at.top() >= bottom, name);
        QVERIFY2(at.left() >= 16 && at.right() < size.width() - 16, name);
        // A word-wrapped label must be at least as tall as its wrapped text needs at its current
        // width, so no line is cut off.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap())
          QVERIFY2(label->height() >= label->heightForWidth(label->width()), name);
        bottom = at.bottom() + 1;
      }
      // The last row also has to end above the 16-pixel bottom margin.
      QVERIFY(bottom <= size.height() - 16);
      // The option lists show their longest names whole; the heading stands out.
      for (const char* name : {"encoding_box", "delimiter_box"}) {
        QComboBox* box = find<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i)
          QVERIFY2(box->width() > box->fontMetrics().horizontalAdvance(box->itemText(i)), name);
      }
      // The heading's line height must be more than 1.5 times the subtitle's. With a subtitle 14
      // pixels high, the heading needs more than 21.
      QVERIFY(2 * find<QLabel>("heading")->fontMetrics().height() >
              3 * find<QLabel>("subtitle")->fontMetrics().height());
      QVERIFY(preview()->viewport()->height() >= 3 * row_height);
      // The list shows three entries whatever the size.
      decimal_list()->addItems({"a", "b", "c", "d"});
      QCOMPARE(decimal_list()->viewport()->height(), 3 * decimal_list()->sizeHintForRow(0));
      decimal_list()->clear();
    }
  }

  // On a screen too small for 760 by 560 the smallest size is the screen's free area; the
  // preview shrinks first, and where even that is not enough the content scrolls.
  void smallest_size_fits_the_screen() {
    // The window's frame is fitted in too (the offscreen platform draws a thin one).
    const QMargins margins = window->windowHandle()->frameMargins();
    // Frame width and height. The window's client size has to leave room for them on the given
    // screen area.
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    QVERIFY(!frame.isEmpty());
    // fit_to takes the screen's free area. Its 800 pixels of width exceed 760, so only the minimum
    // height shrinks, to 500 minus the frame's height.
    window->fit_to(QSize(800, 500));  // 1600 by 1000 at twice the size
    QCOMPARE(window->minimumSize(), QSize(760, 500) - QSize(0, frame.height()));
    QCOMPARE(window->size(), QSize(800, 500) - frame);
    QCOMPARE(window->frameGeometry().size(), QSize(800, 500));
    // At the reduced minimum height everything still fits without scrolling: the preview gave up
    // the missing height.
    window->resize(760, 500 - frame.height());
    QTest::qWait(0);
    QCOMPARE(window->size(), QSize(760, 500 - frame.height()));
    auto* scroll = find<QScrollArea>("content_scroll");
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    int bottom = 0;
    for (const char* name : {"preview", "export_xlsx_button", "neutralize_box", "limits_label"}) {
      QWidget* widget = find<QWidget>(name);
      QRect at(widget->mapTo(&*window, QPoint(0, 0)), widget->size());
      QVERIFY2(at.top() >= bottom && at.bottom() < 500 - frame.height() - 16 + 1, name);
      bottom = at.bottom() + 1;
    }
    // Even when shrunk, the preview keeps room for at least one row.
    QVERIFY(preview()->viewport()->height() >= preview()->verticalHeader()->defaultSectionSize());

    // At 700 by 300 both sides are below 760 by 560, so the minimum becomes the screen area less
    // the frame in both directions.
    window->fit_to(QSize(700, 300));
    QCOMPARE(window->minimumSize(), QSize(700, 300) - frame);
    QCOMPARE(window->size(), QSize(700, 300) - frame);
    QTest::qWait(0);
    // Narrower and lower than the content's least: it scrolls both ways.
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    QWidget* limits = find<QWidget>("limits_label");
    // The bottom label is still reachable: after scrolling to it, it lies wholly inside the scroll
    // area's viewport.
    scroll->ensureWidgetVisible(limits);
    QVERIFY(scroll->viewport()->rect().contains(
        QRect(limits->mapTo(scroll->viewport(), QPoint(0, 0)), limits->size())));

    // At 600 wide the content is narrower than its least width as well, so the horizontal scroll
    // bar is needed too.
    window->fit_to(QSize(600, 300));
    QTest::qWait(0);
    QVERIFY(scroll->horizontalScrollBar()->isVisible());
    QWidget* browse = find<QWidget>("browse_button");
    scroll->ensureWidgetVisible(browse);
    QVERIFY(scroll->viewport()->rect().contains(
        QRect(browse->mapTo(scroll->viewport(), QPoint(0, 0)), browse->size())));

    // On a screen with enough room the minimum goes back to 760 by 560, so the shrinking depends
    // only on the current screen.
    window->fit_to(QSize(1920, 1080));
    QCOMPARE(window->minimumSize(), QSize(760, 560));
  }

  void analysis_fills_preview_list_and_status() {
    // The header itself holds a quoted CRLF and a quoted tab. Record 2 mixes CRLF, a lone CR, a
    // lone LF and a tab, and record 3 holds LF followed by CR.
    std::vector<std::string> lines = {"id,\"nota\r\nlonga\",\"a\tb\""};
    lines.push_back("1,\"x\r\ny\",\"p\rq\nr\ts\"");
    lines.push_back("2,\"u\n\rv\",w");
    for (int r = 3; r <= 250; ++r)
      lines.push_back(std::to_string(r) + ",texto " + std::to_string(r) + ",z");
    const std::filesystem::path file = dir->write("grande.csv", csv_of(lines));
    analyse(file);

    QVERIFY(dialogs->errors.isEmpty());
    // 250 records count the data records only: records 2 to 251, as the header is not counted.
    QCOMPARE(status(), "250 records · 3 columns · 0 errors · 0" + ANALYSIS_NOTE);
    QCOMPARE(preview_rows(), 100);
    QCOMPARE(preview_columns(), 3);
    QCOMPARE(headings(), QStringList({"id", "nota\r\nlonga", "a\tb"}));  // unchanged
    // CRLF gives a single break. In "p\rq\nr\ts" the lone CR and the lone LF each give one, and LF
    // followed by CR gives two breaks with nothing between them.
    QCOMPARE(cell(0, 1), "x ↵ y");
    QCOMPARE(cell(0, 2), "p ↵ q ↵ r ⇥ s");
    QCOMPARE(cell(1, 1), "u ↵  ↵ v");
    // Row 99 is record 101, the 100th data record, and its id is "100". The preview ends there
    // although the file goes on to 250.
    QCOMPARE(cell(99, 0), "100");
    for (int c = 0; c < 3; ++c) QCOMPARE(preview()->horizontalHeader()->sectionSize(c), 150);
    // The decimal-column list uses the raw heading texts, with no ↵ or ⇥ marks.
    QCOMPARE(decimal_entries(), QStringList({"id", "nota\r\nlonga", "a\tb"}));

    QVERIFY(window->analysis());
    const Analysis& analysis = *window->analysis();
    // 251 rows: the header plus the 250 records.
    QCOMPARE(analysis.table.rows.size(), std::size_t{251});
    QCOMPARE(q(analysis.table.rows[1][1]), "x\r\ny");  // the table keeps the characters
    // The analysis keeps the three option texts it was read with, so later actions can tell
    // whether the table still matches what the window shows.
    QVERIFY((analysis.signature == AnalysisOptions{file.string(), "utf-8-sig", "auto"}));
  }

  void preview_places_fields_by_position() {
    analyse(EXAMPLES / "vendas_com_erros.csv");
    // A file with errors still analyses: the errors are counted and shown, not refused.
    QCOMPARE(status(), "22 records · 5 columns · 2 errors · 0" + ANALYSIS_NOTE);
    QCOMPARE(preview_columns(), 5);
    QCOMPARE(cell(3, 3), "3");  // record 5, one field short
    QCOMPARE(cell(3, 4), "");
    QCOMPARE(cell(16, 4), "27.30");  // record 18: its sixth field is not shown

    // A last record with no fields shows as an empty row.
    analyse(dir->write("fim.csv", "a,b\r\n1,2\r\n\r\n"));
    // The third line, empty between its CRLFs, counts as record 3, so the preview has two rows.
    QCOMPARE(preview_rows(), 2);
    QCOMPARE(cell(1, 0), "");
    QCOMPARE(cell(1, 1), "");
  }

  void failed_analysis_keeps_preview_but_forgets_table() {
    analyse(EXAMPLES / "clientes.csv");
    QCOMPARE(preview_rows(), 6);

    // An empty path is read as the current directory, and reading a directory fails with EISDIR.
    // The message is that directory followed by the system's text.
    analyse("");
    const QString directory = q(std::filesystem::current_path());
    const QString message = directory + ": " + std::strerror(EISDIR);
    QCOMPARE(status(), message);
    QCOMPARE(dialogs->errors, QStringList({"Analysis: " + message}));
    // The failure drops the table, but the preview and the decimal list keep the previous file (6
    // rows, 7 entries) until a later analysis succeeds.
    QVERIFY(!window->analysis());
    QCOMPARE(preview_rows(), 6);
    QCOMPARE(decimal_list()->count(), 7);

    // With no table, both actions refuse before any save dialog. The status keeps the failure
    // message rather than showing the refusal.
    click("export_xlsx_button");
    click("save_report_button");
    // mid(1) skips the analysis error recorded first.
    QCOMPARE(dialogs->errors.mid(1),
             QStringList({"Export: " + ANALYSE_FIRST, "Report: " + ANALYSE_FIRST}));
    QVERIFY(dialogs->saves.isEmpty());
    QCOMPARE(status(), message);

    // The program's own messages as well as the system's.
    analyse(EXAMPLES / "fornecedores_cp1252.csv");
    const QString incompatible =
        "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.";
    QCOMPARE(status(), incompatible);
    QCOMPARE(dialogs->errors.last(), "Analysis: " + incompatible);
  }

  // A refusal of the encoding or the delimiter keeps its message and adds which choices would
  // read the file; nothing is chosen. Other failures add nothing.
  void refusals_say_what_would_work() {
    // Each case gives the file's bytes, the options to analyse it with, and the message and
    // secondary detail the error box must get.
    struct Case {
      const char* name;
      std::string bytes;
      QString encoding, delimiter, message, detail;
    };
    const QString encoding_refused =
        "Incompatible encoding. Select UTF-8, Windows-1252 or UTF-16 explicitly.";
    const QString delimiter_refused = "Delimiter could not be detected. Select it explicitly.";
    const Case cases[] = {
        // Windows-1252 "ç": not UTF-8; odd length, so not UTF-16 either.
        {"cp1252.csv", "nome;pre\xe7o\r\na;1\r\n", "utf-8-sig", "semicolon", encoding_refused,
         "Encodings that decode this file without fault: cp1252."},
        {"par.csv", "nome,pre\xe7o\r\na,12\r\n", "utf-8-sig", "comma", encoding_refused,
         "Encodings that decode this file without fault: cp1252, utf-16."},
        // 0x81 is unassigned in Windows-1252, and the length is odd.
        {"nada.csv", "a,\x81\r\n", "cp1252", "comma", encoding_refused,
         "None of the encodings decodes this file without fault."},
        // Both semicolon and pipe give two records of two fields: detection names neither.
        {"dois.csv", "a;b|c\r\nd;e|f\r\n", "utf-8-sig", "auto", delimiter_refused,
         "Delimiters that give a consistent table on the start of this file: semicolon, pipe."},
        {"palavras.csv", "um texto\r\n", "utf-8-sig", "auto", delimiter_refused,
         "No delimiter gives a consistent table on the start of this file."},
        {"vazio.csv", "", "utf-8-sig", "comma", "Empty file or missing header.", ""},
    };
    // After a refusal the option boxes keep what the user picked. The detail only suggests choices
    // and does not switch to one.
    for (const Case& c : cases) {
      analyse(dir->write(c.name, c.bytes), c.encoding, c.delimiter);
      QCOMPARE(status(), c.message);
      QCOMPARE(dialogs->errors.last(), "Analysis: " + c.message);
      QCOMPARE(dialogs->details.last(), c.detail);
      QVERIFY(!window->analysis());
      QCOMPARE(find<QComboBox>("encoding_box")->currentText(), c.encoding);  // nothing chosen
      QCOMPARE(find<QComboBox>("delimiter_box")->currentText(), c.delimiter);
    }

    // The box shows the detail beneath the message, and reads both out as given.
    std::string path = "/nao/existe";
    while (path.size() < 120) path += "/pasta-com-um-nome-longo";
    // The path is at least 120 characters long, so the box has to wrap it inside the path itself.
    const std::string message = path + ": No such file or directory";
    // error_box is called directly, so a real QMessageBox can be shown and inspected. The scripted
    // dialogs never draw one.
    std::unique_ptr<QMessageBox> box =
        error_box(&*window, "Analysis", message, "Encodings that decode this file: cp1252.");
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(box->informativeText(), "Encodings that decode this file: cp1252.");
    // The drawn text carries break points. The accessible names below must still read as the plain
    // message, with no zero-width space (U+200B) in them.
    QVERIFY(box->text() != q(message));  // drawn with breaks inside the long path
    QStringList read;
    for (auto* label : box->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty())
        read.push_back(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name));
    QVERIFY2(read.contains(q(message)), qPrintable(read.join(" | ")));
    QVERIFY(read.contains("Encodings that decode this file: cp1252."));
    for (const QString& text : read) QVERIFY(!text.contains(QChar(0x200B)));
    box->close();
  }

  // A long path neither widens the window nor runs past its edge: the status line shows it
  // elided in the middle, whole in its tooltip; the error box wraps it at any character.
  void long_paths_stay_in_sight() {
    // Grown to at least 210 characters, longer than the status line is wide at both window sizes.
    std::string path = "/nao/existe";
    while (path.size() < 210) path += "/pasta-com-um-nome-longo";
    path += "/dados.csv";
    for (QSize size : {QSize(1000, 700), QSize(760, 560)}) {
      window->resize(size);
      analyse(path);
      QTest::qWait(0);
      // The error box's text, without the "Analysis: " title that ScriptedDialogs put in front of
      // it.
      const QString message = dialogs->errors.last().mid(QString("Analysis: ").size());
      QVERIFY(message.startsWith(q(path) + ": "));
      auto* line = find<StatusLine>("status_label");
      // The whole message stays available as the full text, the tooltip and the accessible name.
      // Only the drawn text is elided.
      QCOMPARE(line->whole_text(), message);
      QCOMPARE(line->toolTip(), message);
      QCOMPARE(line->accessibleName(), message);
      QVERIFY(line->text().contains("…"));
      QVERIFY(line->text().startsWith("/nao/existe/pasta"));
      // The elision falls in the middle of the path. Its start and the file name at the end stay
      // visible, followed by the system's message.
      QVERIFY(line->text().endsWith("dados.csv: " + message.section(": ", 1)));
      QVERIFY(line->mapTo(&*window, QPoint(line->width(), 0)).x() <= size.width() - 16);
      // The elided path is the first space-separated word of the drawn text, and it has to fit
      // within the line's width.
      QVERIFY(line->fontMetrics().horizontalAdvance(line->text().section(' ', 0, 0)) <=
              line->width());
      // The long text did not make the window grow.
      QCOMPARE(window->size(), size);
    }
    analyse(EXAMPLES / "clientes.csv");  // a short text again shows whole
    auto* line = find<StatusLine>("status_label");
    // A text that fits is drawn whole and has no tooltip, since the tooltip only holds what the
    // elision hid.
    QCOMPARE(line->text(), line->whole_text());
    QVERIFY(line->toolTip().isEmpty());

    const std::string message = path + ": No such file or directory";
    std::unique_ptr<QMessageBox> box = error_box(&*window, "Analysis", message);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QCOMPARE(box->windowTitle(), "Analysis");
    // without_breaks takes the inserted break points out again, leaving exactly the message.
    QCOMPARE(without_breaks(box->text()), q(message));
    // Several lines, not one line of the message's own width.
    QVERIFY(box->width() <= box->screen()->availableGeometry().width());
    // Narrower than half the message's single-line width means the text is wrapped over at least
    // two lines.
    QVERIFY(box->width() < box->fontMetrics().horizontalAdvance(q(message)) / 2);
    // Ctrl+C in the box copies the plain message, without the break points.
    QTest::keyClick(box.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), q(message));
    box->close();

    // A short text comes back unchanged.
    QCOMPARE(breakable_anywhere("a short text"), "a short text");
    const QString broken = breakable_anywhere(q(message));
    // Nearly every character is followed by a break point, so the length almost doubles. For a
    // 260-character message the broken text has more than 480 characters.
    QVERIFY(broken.size() > 2 * q(message).size() - 40);
    // The words after the path keep their ordinary spaces as break points.
    QVERIFY(broken.endsWith(" No such file or directory"));
    QCOMPARE(without_breaks(broken), q(message));
  }

  void actions_need_an_analysis() {
    // With nothing analysed, each action refuses with one error and opens no save dialog. The
    // status stays the initial text.
    click("export_csv_button");
    click("save_report_button");
    QCOMPARE(dialogs->errors,
             QStringList({"Export: " + ANALYSE_FIRST, "Report: " + ANALYSE_FIRST}));
    QVERIFY(dialogs->saves.isEmpty());
    QCOMPARE(status(), q(INITIAL_STATUS));
  }

  void table_is_current_only_with_the_options_it_was_read_with() {
    const std::filesystem::path file = EXAMPLES / "encomendas_semicolon.csv";
    analyse(file);
    const QString path = q(file);
    struct Change {
      const char* what;
      // Each change makes one of the three option texts differ from the analysis signature; the
      // restore brings it back.
      std::function<void(bool)> apply;  // true: change, false: restore
    };
    Change changes[] = {
        {"path", [&](bool on) { path_edit()->setText(on ? path + " " : path); }},
        {"encoding",
         [&](bool on) {
           find<QComboBox>("encoding_box")->setCurrentText(on ? "cp1252" : "utf-8-sig");
         }},
        {"delimiter",
         [&](bool on) {
           // Auto detection finds semicolon for this file, but "semicolon" differs from the "auto"
           // that was analysed, so the table no longer counts as current.
           find<QComboBox>("delimiter_box")->setCurrentText(on ? "semicolon" : "auto");
         }},
    };
    for (Change& change : changes) {
      // Cleared on each pass so the counts below apply to one change only.
      dialogs->errors.clear();
      dialogs->saves.clear();
      change.apply(true);
      click("export_xlsx_button");
      click("save_report_button");
      QVERIFY2(dialogs->saves.isEmpty(), change.what);
      QCOMPARE(dialogs->errors,
               QStringList({"Export: " + ANALYSE_FIRST, "Report: " + ANALYSE_FIRST}));
      // Back to the analysed texts, the table counts as current again. Both actions open their
      // save dialog, which the empty queue cancels, giving 2 saves and leaving only the 2 earlier
      // errors.
      change.apply(false);
      click("export_xlsx_button");  // the save dialog opens (and is cancelled)
      click("save_report_button");
      QCOMPARE(dialogs->saves.size(), 2);
      QCOMPARE(dialogs->errors.size(), 2);
    }

    // The rule itself: nothing analysed, or any of the three texts different.
    const AnalysisOptions shown{file.string(), "utf-8-sig", "auto"};
    try {
      current(std::nullopt, shown);
      QFAIL("no table, yet current");
    } catch (const value_error& e) {
      QCOMPARE(QString(e.what()), ANALYSE_FIRST);
    }
    // With matching texts, current() returns the analysis's own table; the addresses are compared.
    QCOMPARE(&current(window->analysis(), shown), &window->analysis()->table);
  }

  void decimal_columns_toggle_and_survive_other_selections() {
    analyse(EXAMPLES / "encomendas_semicolon.csv");
    // Each click toggles one entry. "data", clicked twice, ends unselected.
    toggle_decimal_column("total");
    toggle_decimal_column("preco_unitario");
    toggle_decimal_column("data");
    toggle_decimal_column("data");
    // The selection is reported in list order, not click order.
    QCOMPARE(selected_decimal_entries(), QStringList({"preco_unitario", "total"}));
    // Selecting text elsewhere leaves the list's selection as it was.
    path_edit()->setFocus();
    path_edit()->selectAll();
    QVERIFY(path_edit()->hasSelectedText());
    QCOMPARE(selected_decimal_entries(), QStringList({"preco_unitario", "total"}));

    // A new analysis, even of the same file, clears the chosen decimal columns.
    analyse(EXAMPLES / "encomendas_semicolon.csv");
    QVERIFY(selected_decimal_entries().isEmpty());
  }

  void decimal_column_refused_before_any_dialog() {
    // "1.23" in a column marked for PT decimals is refused. The message gives record 2, column 2.
    analyse(dir->write("precos.csv", "item,valor\r\nA,1.23\r\n"));
    toggle_decimal_column("valor");
    click("export_xlsx_button");
    click("export_csv_button");
    const QString refused =
        "Export: Ambiguous/invalid PT decimal in record 2, column 2; no output created.";
    // Both exports check the conversion before asking where to save, so neither opens a save
    // dialog.
    QCOMPARE(dialogs->errors, QStringList({refused, refused}));
    QVERIFY(dialogs->saves.isEmpty());
  }

  void cancelled_dialogs_change_nothing() {
    analyse(EXAMPLES / "clientes.csv");
    const QString analysed = status();
    // Three cancels, one for each save dialog.
    dialogs->answers = {std::nullopt, std::nullopt, std::nullopt};
    click("export_xlsx_button");
    click("export_csv_button");
    click("save_report_button");
    QCOMPARE(dialogs->saves.size(), 3);
    QVERIFY(dialogs->errors.isEmpty());
    QCOMPARE(status(), analysed);
    // Cancelling leaves no file at all in the folder, not even an empty or temporary one.
    QVERIFY(std::filesystem::is_empty(dir->path()));
  }

  void exports_and_report_write_new_files() {
    const std::filesystem::path source = EXAMPLES / "encomendas_semicolon.csv";
    analyse(source);
    toggle_decimal_column("total");
    toggle_decimal_column("preco_unitario");
    const std::filesystem::path xlsx = *dir / "saida.xlsx";
    const std::filesystem::path csv = *dir / "saida.csv";
    const std::filesystem::path json = *dir / "relatorio.json";
    // The replies are used in click order: the XLSX export, then the CSV export, then the report.
    dialogs->answers = {xlsx.string(), csv.string(), json.string()};

    click("export_xlsx_button");
    QCOMPARE(status(), q(EXPORT_DONE_STATUS));
    find<QLabel>("status_label")->setText("marker");  // replaced only by a completed export
    click("export_csv_button");
    QCOMPARE(status(), q(EXPORT_DONE_STATUS));
    click("save_report_button");
    QCOMPARE(status(), q(REPORT_SAVED_STATUS));
    QVERIFY(dialogs->errors.isEmpty());
    // The proposed names are built from the source's stem. The report name has no stem and no
    // filter.
    QCOMPARE(dialogs->saves,
             QStringList({"tessary-encomendas_semicolon.xlsx | .xlsx | XLSX (*.xlsx)",
                          "tessary-encomendas_semicolon.csv | .csv | CSV (*.csv)",
                          "tessary-report.json | .json | "}));

    // The workbook holds the same parts as the library's own encoding of the converted records.
    const Table& table = window->analysis()->table;
    // The decimal columns were converted by the library's own transform, with the same two
    // columns.
    const Records converted = transform(table, {"preco_unitario", "total"});
    // The zip entries are compared name by name and content by content, not the whole file, since
    // the saved package differs from xlsx_bytes only in the entries' time stamps.
    const std::vector<testing::UnzippedEntry> written = testing::unzip(testing::read_file(xlsx));
    const std::vector<testing::UnzippedEntry> expected =
        testing::unzip(xlsx_bytes(converted).view());
    QCOMPARE(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      QCOMPARE(q(written[i].name), q(expected[i].name));
      QVERIFY2(written[i].content == expected[i].content, written[i].name.c_str());
    }

    const std::string csv_text = testing::read_file(csv);
    // The CSV starts with a UTF-8 byte order mark and uses CRLF line ends. The converted columns
    // carry a decimal point, as in "54.90,1372.50".
    QVERIFY(csv_text.starts_with(
        "\xEF\xBB\xBFn_encomenda,data,cliente,artigo,quantidade,preco_unitario,total\r\n"));
    QVERIFY(
        csv_text.find("\r\nE2024-0107,2024-01-15,C627,Óleo alimentar 10 l,25,54.90,1372.50\r\n") !=
        std::string::npos);

    const std::string report = testing::read_file(json);
    // Keeps a copy of the report under a name made from this test's name.
    testing::keep_report_of(std::string("window.") + QTest::currentTestFunction(), report);
    // The saved report is the same text as report_text of the table's report.
    QCOMPARE(q(report), q(report_text(table.report())));
    QCOMPARE(report.front(), '{');  // no byte-order mark
    QCOMPARE(report.back(), '}');   // no final line break
    // The report describes the analysis only and has no section about the export.
    QVERIFY(report.find("\"export\"") == std::string::npos);
  }

  void csv_export_neutralizes_when_ticked() {
    analyse(EXAMPLES / "clientes.csv");
    // With the box ticked, the CSV export prefixes formula-like cells instead of refusing them.
    tick_neutralize();
    const std::filesystem::path csv = *dir / "clientes.csv";
    dialogs->answers = {csv.string()};
    click("export_csv_button");
    QVERIFY(dialogs->errors.isEmpty());
    // A value starting with "+" gets an apostrophe in front of it in the written CSV.
    QVERIFY(testing::read_file(csv).find(",'+351 210 000 001,") != std::string::npos);
  }

  // Without the tick, this file's formula-like cells make the CSV export refuse.
  void formula_refusal_comes_after_the_dialog_and_writes_nothing() {
    analyse(EXAMPLES / "clientes.csv");
    const QString analysed = status();
    const std::filesystem::path csv = *dir / "clientes.csv";
    dialogs->answers = {csv.string()};
    // The save dialog opens first and the refusal follows, so no file is created at the chosen
    // path.
    click("export_csv_button");
    QCOMPARE(dialogs->saves.size(), 1);
    QCOMPARE(dialogs->errors, QStringList({"Export: " + FORMULAS}));
    QVERIFY(!std::filesystem::exists(csv));
    QCOMPARE(status(), analysed);
  }

  void blocked_table_still_saves_its_report() {
    analyse(EXAMPLES / "vendas_com_erros.csv");
    const std::filesystem::path json = *dir / "vendas.json";
    // The single reply goes to the report. The blocked export opens no dialog, so it uses up no
    // reply.
    dialogs->answers = {json.string()};
    click("export_xlsx_button");
    QCOMPARE(dialogs->errors, QStringList({"Export: " + BLOCKED}));
    QVERIFY(dialogs->saves.isEmpty());
    click("save_report_button");
    QCOMPARE(dialogs->errors.size(), 1);
    QCOMPARE(status(), q(REPORT_SAVED_STATUS));
    const std::string report = testing::read_file(json);
    testing::keep_report_of(std::string("window.") + QTest::currentTestFunction(), report);
    // The report gives counts such as the column count, but none of the file's values or headings.
    QVERIFY(report.find("\"column_count\"") != std::string::npos);
    for (const char* value : {"Lisboa", "Caderno", "loja", "valor_eur"})  // no values or headers
      QVERIFY2(report.find(value) == std::string::npos, value);
  }

  void existing_files_and_the_source_are_never_replaced() {
    const std::filesystem::path source = dir->write("fonte.csv", "a,b\r\n1,2\r\n");
    const std::filesystem::path taken = dir->write("ocupado.xlsx", "keep");
    analyse(source);
    const QString analysed = status();
    // The replies in order: the XLSX export to an existing file, the report to that same file,
    // then the report to the source itself.
    dialogs->answers = {taken.string(), taken.string(), source.string()};
    click("export_xlsx_button");
    click("save_report_button");
    click("save_report_button");
    // Creating a file that already exists fails with EEXIST. The message is that path followed by
    // the system's text.
    const QString exists = q(taken) + ": " + std::strerror(EEXIST);
    QCOMPARE(dialogs->errors, QStringList({"Export: " + exists, "Report: " + exists,
                                           "Report: Output cannot replace the source file."}));
    QCOMPARE(q(testing::read_file(taken)), "keep");
    QCOMPARE(q(testing::read_file(source)), "a,b\r\n1,2\r\n");
    QCOMPARE(status(), analysed);
  }

  void proposed_name_follows_the_resolved_source() {
    const std::filesystem::path real = dir->write("dados.reais.csv", "a,b\r\n1,2\r\n");
    const std::filesystem::path link = *dir / "ligacao.csv";
    // The source is a symbolic link to "dados.reais.csv".
    std::filesystem::create_symlink(real, link);
    analyse(link);
    click("export_csv_button");
    // The name follows the link's target, with stem "dados.reais", not the link's own name
    // "ligacao".
    QCOMPARE(dialogs->saves, QStringList({"tessary-dados.reais.csv | .csv | CSV (*.csv)"}));
  }

  void browse_and_drop_fill_the_path() {
    path_edit()->setText("antes.csv");
    // A cancel first, then a chosen path.
    dialogs->answers = {std::nullopt, "/dados/escolhido.csv"};
    click("browse_button");
    // A cancelled Browse leaves the field as it was.
    QCOMPARE(path_edit()->text(), "antes.csv");
    click("browse_button");
    QCOMPARE(path_edit()->text(), "/dados/escolhido.csv");
    QCOMPARE(dialogs->opened, 2);
    QVERIFY(!window->analysis());  // choosing does not analyse

    // Sends a drag-enter and then a drop, as a file manager does. The drop is sent only if the
    // enter was accepted, and the result says whether it was.
    auto drop = [&](const QList<QUrl>& urls) {
      QMimeData data;
      data.setUrls(urls);
      QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(&*window, &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(QPointF(500, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(&*window, &dropped);
      return dropped.isAccepted();
    };
    // One local file is accepted. Its path goes into the field and is analysed at once, which
    // fails here because the file does not exist.
    QVERIFY(drop({QUrl::fromLocalFile("/dados/largado.csv")}));
    QCOMPARE(path_edit()->text(), "/dados/largado.csv");
    QCOMPARE(dialogs->errors.size(), 1);  // analysed at once: there is no such file
    QVERIFY(dialogs->errors.front().startsWith("Analysis: "));
    // A remote address is refused at drag-enter, and so are two files at once; the field keeps its
    // path.
    QVERIFY(!drop({QUrl("https://example.com/remoto.csv")}));
    QVERIFY(!drop({QUrl::fromLocalFile("/a.csv"), QUrl::fromLocalFile("/b.csv")}));
    QCOMPARE(path_edit()->text(), "/dados/largado.csv");

    const std::filesystem::path real = dir->write("largado.csv", "a,b\r\n1,2\r\n");
    // A dropped file that exists is analysed at once, with the default options.
    QVERIFY(drop({QUrl::fromLocalFile(q(real))}));
    QCOMPARE(status(), "1 records · 2 columns · 0 errors · 0" + ANALYSIS_NOTE);
    QVERIFY(window->analysis());
  }

  // The program started with a file: it is in the path field and analysed, as a dropped one.
  void a_file_given_at_the_start_is_analysed() {
    const std::filesystem::path file = dir->write("aberto com.csv", "a;b\r\n001;2\r\n");
    // The path has a space in it and is given as it is, with no quoting.
    window->open(q(file));
    QCOMPARE(path_edit()->text(), q(file));
    // "001" gives one warning (the "· 1").
    QCOMPARE(status(), "1 records · 2 columns · 0 errors · 1" + ANALYSIS_NOTE);
    QVERIFY((window->analysis()->signature == AnalysisOptions{file.string(), "utf-8-sig", "auto"}));
    QCOMPARE(preview_rows(), 1);

    // A file that is missing gives an Analysis error whose text starts with its path, and no
    // table.
    window->open(q(*dir / "sumido.csv"));
    QCOMPARE(dialogs->errors.size(), 1);
    QVERIFY(dialogs->errors.front().startsWith("Analysis: " + q(*dir / "sumido.csv")));
    QVERIFY(!window->analysis());

    // The arguments: none, or one path as it is; more is a usage error, before any window.
    using Args = std::vector<std::string>;
    // No argument, or an empty one, means no file.
    QVERIFY(!file_argument({}));
    QVERIFY(!file_argument({""}));
    // Texts that look like options are taken as file names; only the count of arguments is
    // checked.
    for (const char* path : {"dados.csv", "-x.csv", "--help", "/a b/relatório.csv"})
      QCOMPARE(file_argument(Args{path}), std::optional<std::string>(path));
    try {
      file_argument(Args{"a.csv", "b.csv"});
      QFAIL("two files taken");
    } catch (const value_error& e) {
      QCOMPARE(QString(e.what()), "usage: tessary-gui [FILE]");
    }
    // With two arguments gui_main returns 2 without building a window.
    QCOMPARE(gui_main(Args{"a.csv", "b.csv"}), 2);

    // A file manager's address of a local file opens that file; other addresses are refused.
    const std::filesystem::path spaced = dir->write("com espaço #1.csv", "a,b\r\n1,2\r\n");
    // Fully encoded, the space becomes %20 (and "#" is encoded too), as file managers pass it.
    QString address = QUrl::fromLocalFile(q(spaced)).toString(QUrl::FullyEncoded);
    QVERIFY(address.contains("%20"));
    window->open(address);
    // The field shows the decoded local path, not the address.
    QCOMPARE(path_edit()->text(), q(spaced));
    QVERIFY(window->analysis());
    window->open("https://example.com/dados.csv");
    // A non-local address is refused with a message that names its scheme. The same text goes to
    // the error box.
    QCOMPARE(status(), "Only local files can be opened, not \"https:\" addresses.");
    QCOMPARE(dialogs->errors.last(), "Analysis: " + status());
    QVERIFY(!window->analysis() || path_edit()->text() == q(spaced));
  }

  // Rows of argument and expected path. An empty expected path means local_path must throw
  // value_error.
  void local_path_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("path");  // empty: refused
    QTest::newRow("plain path") << "/a b/dados.csv"
                                << "/a b/dados.csv";
    QTest::newRow("relative") << "dados.csv"
                              << "dados.csv";
    QTest::newRow("colon in a name") << "notas:2024.csv"
                                     << "notas:2024.csv";
    QTest::newRow("drive letter") << "C:\\dados.csv"
                                  << "C:\\dados.csv";
    // Percent escapes in a file address are decoded, including UTF-8 sequences.
    QTest::newRow("file address") << "file:///tmp/a%20b/rel%C3%B3rio.csv"
                                  << "/tmp/a b/relório.csv";
    QTest::newRow("capital scheme") << "FILE:///x.csv"
                                    << "/x.csv";
    QTest::newRow("localhost") << "file://localhost/x.csv"
                               << "/x.csv";
    QTest::newRow("one slash") << "file:/x.csv"
                               << "/x.csv";
    // A "%" not followed by two hex digits stays as it is.
    QTest::newRow("percent kept") << "file:///100%.csv"
                                  << "/100%.csv";
    // A fragment is dropped, while an encoded "#" (%23) stays part of the name.
    QTest::newRow("fragment") << "file:///x.csv#part"
                              << "/x.csv";
    QTest::newRow("encoded hash") << "file:///x%231.csv"
                                  << "/x#1.csv";
    // A host other than localhost, an encoded NUL, or an address with no path is refused.
    QTest::newRow("other computer") << "file://server/x.csv"
                                    << "";
    QTest::newRow("NUL") << "file:///x%00.csv"
                         << "";
    QTest::newRow("no path") << "file://"
                             << "";
    QTest::newRow("web") << "https://example.com/x.csv"
                         << "";
    QTest::newRow("sftp") << "sftp://host/x.csv"
                          << "";
  }
  // Both outcomes are checked. A taken argument must have an expected path equal to the result; a
  // refused one must have none.
  void local_path() {
    QFETCH(QString, argument);
    QFETCH(QString, path);
    try {
      const QString got = q(tessary::local_path(argument.toStdString()));
      QVERIFY2(!path.isEmpty(), qPrintable("taken as " + got));
      QCOMPARE(got, path);
    } catch (const value_error& e) {
      QVERIFY2(path.isEmpty(), e.what());
    }
  }

  void issues_list_names_every_kept_issue() {
    analyse(mixed_file());
    // Records 2 to 131 give 130. Records 3 and 4 have the 2 errors; the 4 warnings are two in
    // record 2, one in record 3 and one in record 131.
    QCOMPARE(status(), "130 records · 3 columns · 2 errors · 4" + ANALYSIS_NOTE);
    QCOMPARE(shown(tabs()->tabText(1)), "Issues (6)");
    QCOMPARE(
        issue_rows(),
        QStringList({"2 | 1 | warning | leading_zero | leading zero: a spreadsheet drops it",
                     "2 | 2 | warning | formula_like | formula-like: a spreadsheet may run it",
                     "3 | — | error | column_count | record has 4 fields, the header 3",
                     "3 | 4 | warning | formula_like | formula-like: a spreadsheet may run it",
                     "4 | — | error | column_count | record has 2 fields, the header 3",
                     "131 | 1 | warning | leading_zero | leading zero: a spreadsheet drops it"}));
    // Nothing was left out of the list, so the note is empty.
    QVERIFY(find<QLabel>("uncounted_label")->text().isEmpty());

    // Filtered by severity or code; sorted by record, numbers as numbers.
    QComboBox* filter = find<QComboBox>("issue_filter");
    filter->setCurrentText("errors");
    // Filtering by "errors" keeps the two column_count rows, and the first is record 3.
    QCOMPARE(issue_rows().size(), 2);
    QVERIFY(issue_rows().front().startsWith("3 | — | error"));
    filter->setCurrentText("leading_zero");
    QCOMPARE(issue_rows().size(), 2);
    QVERIFY(issue_rows().back().startsWith("131 | 1 | warning | leading_zero"));
    filter->setCurrentText("all issues");
    QCOMPARE(issue_rows().size(), 6);
    // Sorting as text would put "4" above "131". With numeric sorting, 131 comes first going down.
    issues_view()->sortByColumn(0, Qt::DescendingOrder);
    QVERIFY(issue_rows().front().startsWith("131 |"));
    QVERIFY(issue_rows().back().startsWith("2 |"));
    // The whole-record rows hold column 0, shown as "—", so they come first going up.
    issues_view()->sortByColumn(1, Qt::AscendingOrder);
    QVERIFY(issue_rows().front().contains("| — |"));

    // Beyond the cap the list keeps the first 1,000 and says how many more were counted.
    std::vector<std::string> zeros = {"codigo"};
    // Each record is one field with a leading zero, so 1200 warnings.
    for (int r = 1; r <= 1200; ++r) zeros.push_back("0" + std::to_string(r));
    analyse(dir->write("zeros.csv", csv_of(zeros)), "utf-8-sig", "comma");
    // The list is cut off at 1000 rows. The tab title gives the full count of 1200, and the note
    // the remaining 200.
    QCOMPARE(issues_view()->model()->rowCount(), 1000);
    QCOMPARE(shown(tabs()->tabText(1)), "Issues (1200)");
    QCOMPARE(find<QLabel>("uncounted_label")->text(),
             "200 more issues were counted but are not listed: the list, like the report, keeps "
             "the first 1000.");
    // A new analysis puts the filter back to all issues.
    QCOMPARE(find<QComboBox>("issue_filter")->currentText(), "all issues");  // reset

    // Filtered, the note counts what is left out of the kind shown.
    std::vector<std::string> mixed = {"codigo", "a,b"};
    // "a,b" as record 2 has two fields against one in the header: one error. The 1200 leading
    // zeros follow, 1201 issues in all. The first 1000 kept are the error and 999 warnings, so 201
    // warnings are left out.
    for (int r = 1; r <= 1200; ++r) mixed.push_back("0" + std::to_string(r));
    analyse(dir->write("mistos.csv", csv_of(mixed)), "utf-8-sig", "comma");
    const QString kept =
        " were counted but are not listed: the list, like the report, keeps the "
        "first 1000.";
    const char* notes[][2] = {
        {"all issues", "201 more issues"},
        {"warnings", "201 more warnings"},
        {"errors", "Every error is listed; the issues not listed are of other kinds."},
        {"leading_zero", "201 more leading_zero issues"}};
    for (const auto& [kind, note] : notes) {
      filter->setCurrentText(kind);
      // A note ending in "." is a whole sentence of its own; the others are completed with `kept`.
      const QString expected = QString(note).endsWith('.') ? QString(note) : note + kept;
      QCOMPARE(find<QLabel>("uncounted_label")->text(), expected);
    }
    filter->setCurrentText("all issues");

    // The last record of the preview is selected and scrolled to.
    activate_issue(99);
    QCOMPARE(preview()->currentIndex().row(), 99);
    QCOMPARE(row_number(99).toString(), "101");
    // The row was scrolled to and is within the viewport.
    QVERIFY(preview()->viewport()->rect().contains(preview()->visualRect(at(99, 0))));
  }

  // The summary counts the whole file per code and column, most affected first; activating a
  // column lists its issues alone and selects it in the preview.
  void summary_counts_the_whole_file_by_column() {
    std::vector<std::string> lines = {"id,nome,valor"};
    // Each id has a leading zero (1500 warnings). Every third name is "=x" (500). Each even
    // record's value has a leading zero (750).
    for (int r = 1; r <= 1500; ++r)
      lines.push_back("0" + std::to_string(r) + "," + (r % 3 == 0 ? "=x" : "n") + "," +
                      (r % 2 == 0 ? "0" : "") + std::to_string(r));
    // Record 1502 has 2 fields against 3, the one column_count error.
    lines.push_back("1,2");  // one record short
    analyse(dir->write("resumo.csv", csv_of(lines)), "utf-8-sig", "comma");
    auto* summary = find<QTreeWidget>("issue_summary");
    QStringList rows;
    for (int i = 0; i < summary->topLevelItemCount(); ++i) {
      QTreeWidgetItem* code = summary->topLevelItem(i);
      QStringList cells;
      for (int c = 0; c < 3; ++c) cells.push_back(code->text(c));
      for (int j = 0; j < code->childCount(); ++j)
        cells.push_back("[" + code->child(j)->text(0) + " " + code->child(j)->text(2) + " " +
                        code->child(j)->text(3) + "]");
      rows.push_back(cells.join(" "));
    }
    // The leading-zero total is 1500 + 750 = 2250. The shares are of the 1500 records: id 100%,
    // valor 50%, nome 500/1500 shown as 33%. One error in 1501 records shows as "<1%".
    QCOMPARE(rows, QStringList({"column_count error 1 [whole record 1 <1%]",
                                "leading_zero warning 2250 [1 · id 1500 100%] [3 · valor 750 50%]",
                                "formula_like warning 500 [2 · nome 500 33%]"}));
    QCOMPARE(QAccessible::queryAccessibleInterface(summary)->text(QAccessible::Name),
             "Issues by column");

    // Reached by the keyboard: Return on a column's row.
    tabs()->setCurrentIndex(1);
    // Lets the hidden tab lay out its columns before their width is read.
    QTest::qWait(0);  // the columns laid out
    QCOMPARE(summary->horizontalScrollBar()->maximum(),
             0);  // all of them in sight at the first size
    summary->setFocus();
    // The second child of the leading_zero row is column 3, "valor".
    summary->setCurrentItem(summary->topLevelItem(1)->child(1));
    QTest::keyClick(summary, Qt::Key_Return);
    const QStringList listed = issue_rows();
    QVERIFY(!listed.isEmpty());
    for (const QString& row : listed)
      QVERIFY2(row.contains("| 3 | warning | leading_zero |"), qPrintable(row));
    // Of the 1000 issues listed, some are this column's. The note counts the rest of its 750.
    QCOMPARE(find<QLabel>("uncounted_label")->text(),
             QString::number(750 - listed.size()) +
                 " more leading_zero issues in column 3 were counted but are not listed: the "
                 "list, like the report, keeps the first 1000.");
    // Column 3 counted from 1 is column 2 counted from 0 in the model.
    QVERIFY(preview()->selectionModel()->isColumnSelected(2));
    QCOMPARE(find<QComboBox>("issue_filter")->currentText(), "leading_zero");
    QCOMPARE(tabs()->currentIndex(), 1);  // the list stays in sight

    // The code's own row filters to the code; the filter list undoes the column.
    summary->setCurrentItem(summary->topLevelItem(2));
    QTest::keyClick(summary, Qt::Key_Return);
    QCOMPARE(find<QComboBox>("issue_filter")->currentText(), "formula_like");
    find<QComboBox>("issue_filter")->setCurrentText("all issues");
    // Going back to all issues also clears the column restriction: the full 1000 rows return.
    QCOMPARE(issue_rows().size(), 1000);

    // The tally is the library's, the report unchanged by it.
    const Table& table = window->analysis()->table;
    // The tally counts the whole file per code and column, while `issues` stops at 1000.
    QCOMPARE(table.tally.count(IssueCode::leading_zero, 3), 750u);
    QCOMPARE(table.tally.count(IssueCode::formula_like), 500u);
    QCOMPARE(table.issues.size(), 1000u);
  }

  // A new analysis opens the preview and the issues list at their top left, with nothing chosen.
  void each_analysis_starts_at_the_top_left() {
    std::vector<std::string> lines;
    std::string header = "c1";
    // 40 columns, wide enough to scroll sideways.
    for (int c = 2; c <= 40; ++c) header += ",c" + std::to_string(c);
    lines.push_back(header);
    // A leading-zero first field and 39 empty ones. Each record has one warning, so the issues
    // list has 100 rows to scroll through.
    for (int r = 1; r <= 100; ++r) lines.push_back("0" + std::to_string(r) + std::string(39, ','));
    const std::filesystem::path wide = dir->write("largo.csv", csv_of(lines));
    analyse(wide, "utf-8-sig", "comma");
    QCOMPARE(preview_rows(), 100);
    tabs()->setCurrentIndex(0);
    // Making the bottom-right cell current scrolls to it.
    preview()->setCurrentIndex(at(99, 39));
    QTest::qWait(0);
    QVERIFY(preview()->verticalScrollBar()->value() > 0);
    QVERIFY(preview()->horizontalScrollBar()->value() > 0);
    tabs()->setCurrentIndex(1);
    issues_view()->setCurrentIndex(issues_view()->model()->index(99, 4));
    QTest::qWait(0);
    QVERIFY(issues_view()->verticalScrollBar()->value() > 0);

    // A second file with the same content, so the views could keep their scroll positions if
    // nothing reset them.
    analyse(dir->write("outro.csv", csv_of(lines)), "utf-8-sig", "comma");
    QTest::qWait(0);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(preview()),
                                    static_cast<QAbstractItemView*>(issues_view())}) {
      QCOMPARE(view->verticalScrollBar()->value(), 0);
      QCOMPARE(view->horizontalScrollBar()->value(), 0);
      QVERIFY(!view->currentIndex().isValid());
      QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
    }
  }

  void activating_an_issue_shows_its_record() {
    analyse(mixed_file());
    // List row 1 is record 2, column 2, which is preview row 0, column 1.
    activate_issue(1);  // record 2, column 2: that cell
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(preview()->currentIndex(), at(0, 1));
    QCOMPARE(preview()->selectionModel()->selectedIndexes(), QModelIndexList({at(0, 1)}));
    // Focus moves to the preview, so the arrow keys go on from the chosen cell.
    QVERIFY(preview()->hasFocus());

    // The fifth row is record 4's column_count error. It selects preview row 2 as a whole.
    activate_issue(4);  // record 4 as a whole: its row
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(preview()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(preview()->selectionModel()->selectedRows().front().row(), 2);

    // Record 131 is past the 100 shown records. The list stays in sight and explains why.
    activate_issue(5);  // record 131: not in the preview, and the list says so
    QCOMPARE(tabs()->currentIndex(), 1);
    QCOMPARE(find<QLabel>("issue_note")->text(),
             "Record 131 is not in the preview, which shows records 2 to 101.");

    // A double click does the same as Return.
    const QModelIndex first = issues_view()->model()->index(0, 3);
    const QPoint point = issues_view()->visualRect(first).center();
    // The single click first makes that row current, as a user's would.
    QTest::mouseClick(issues_view()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(issues_view()->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(preview()->currentIndex(), at(0, 0));
  }

  void preview_numbers_and_marks_the_records() {
    analyse(mixed_file());
    // Row numbers are record numbers, so row 0 shows "2" and row 99 shows "101".
    QCOMPARE(row_number(0).toString(), "2");
    QCOMPARE(row_number(99).toString(), "101");

    // Warnings and errors have a tint each; the tooltip names the issue.
    const QBrush warning = tint(0, 0);
    QVERIFY(warning.style() != Qt::NoBrush);
    QCOMPARE(tint(0, 1), warning);
    QVERIFY(tooltip(0, 0).contains("leading zero: a spreadsheet drops it"));
    QVERIFY(tooltip(0, 1).contains("formula-like"));
    QCOMPARE(tint(0, 2).style(), Qt::NoBrush);
    QVERIFY(tooltip(0, 2).isEmpty());

    // Whole records: the row's number, with the counts; a field beyond the header too.
    QVERIFY(!row_number(0, Qt::DecorationRole).isValid());
    QVERIFY(!row_number(1, Qt::DecorationRole).value<QIcon>().isNull());
    const QBrush error = row_number(1, Qt::BackgroundRole).value<QBrush>();
    QVERIFY(error.style() != Qt::NoBrush && error != warning);
    QVERIFY(
        row_number(1, Qt::ToolTipRole).toString().contains("record has 4 fields, the header 3"));
    // The formula-like fourth field of record 3 has no preview column, so its warning is listed on
    // the record's number.
    QVERIFY(row_number(1, Qt::ToolTipRole).toString().contains("field 4: formula-like"));
    QVERIFY(
        row_number(2, Qt::ToolTipRole).toString().contains("record has 2 fields, the header 3"));
    QCOMPARE(row_number(2).toString(), "4");
    QCOMPARE(cell(1, 2), "7");  // the fourth field stays unshown
    // Record 5 is plain, and its number has no tooltip text.
    QVERIFY(!row_number(3, Qt::ToolTipRole).toString().contains("record"));
  }

  // However many issues the file has, each of the shown records is marked for all of its own, as
  // the checks of the whole file find them; the issues list keeps the report's first 1,000.
  void marks_every_issue_of_the_shown_records() {
    std::vector<std::string> zeros = {"n1"};
    for (int c = 2; c <= 20; ++c) zeros.front() += ",n" + std::to_string(c);
    // Records 2 to 121 each have 20 leading-zero fields, 2400 warnings in all. The list keeps the
    // first 1000, which are records 2 to 51.
    for (int r = 2; r <= 121; ++r) {
      std::string line = "0" + std::to_string(r);
      for (int c = 2; c <= 20; ++c) line += ",0" + std::to_string(c);
      zeros.push_back(line);
    }
    analyse(dir->write("zeros.csv", csv_of(zeros)));
    QCOMPARE(issues_view()->model()->rowCount(), 1000);  // records 2 to 51
    QCOMPARE(shown(tabs()->tabText(1)), "Issues (2400)");
    // Rows 50 and 99 are records 52 and 101, beyond the listed issues, yet they are marked like
    // rows 0 and 49.
    for (int row : {0, 49, 50, 99})
      for (int column : {0, 19}) {
        QVERIFY(tint(row, column).style() != Qt::NoBrush);
        QCOMPARE(tooltip(row, column),
                 "leading zero: a spreadsheet drops it (warning, leading_zero)");
      }

    // Every kind of issue, the header's too, in records wider than the checks' pieces.
    reference::Rows rows = {{"codigo", "", "Nome", "nome "}};
    for (int c = 5; c <= 130; ++c) rows[0].push_back("c" + std::to_string(c));
    rows[0][7] = "=h";
    for (int r = 2; r <= 121; ++r) {
      std::vector<std::string> record;
      for (int c = 1; c <= 130; ++c) {
        // Each cell's value rotates with (r + c) % 7 through a leading zero, "=x", padded spaces,
        // a control character, 17 digits, or a plain value.
        const int kind = (r + c) % 7;
        record.push_back(kind == 0   ? "0" + std::to_string(c)
                         : kind == 1 ? "=x"
                         : kind == 2 ? " e "
                         : kind == 3 ? "a\x01"
                         : kind == 4 ? std::string(17, '1')
                                     : "v" + std::to_string(r));
      }
      // Record 7 gets a field 131 past the header, and record 9 is cut to 3 fields.
      if (r == 7) record.push_back("=y");  // beyond the header
      if (r == 9) record.resize(3);
      rows.push_back(record);
    }
    // rows[4] is record 5 and rows[12] is record 13 (index 0 being the header).
    rows[12] = rows[4];  // record 13 repeats record 5
    std::string text;
    for (const auto& record : rows) {
      for (std::size_t c = 0; c < record.size(); ++c) text += (c ? "," : "") + record[c];
      text += "\r\n";
    }
    analyse(dir->write("tudo.csv", text), "utf-8-sig", "comma");
    // The table keeps only MAX_ISSUES issues of its own.
    QCOMPARE(window->analysis()->table.issues.size(), MAX_ISSUES);
    std::vector<Issue> expected;
    // The expected marks are all of the reference check's issues for the header and records 2 to
    // 101. The window's shown_issues must match them exactly, in order.
    for (const Issue& issue : reference::check(rows, true))
      if (issue.record <= 101) expected.push_back(issue);
    // More than twice the list's cap, so the marks cannot come from the capped list.
    QVERIFY(expected.size() > 2 * MAX_ISSUES);
    QVERIFY(shown_issues(window->analysis()->table, PREVIEW_RECORDS) == expected);
    // Row 99, column 129 is record 101, column 130, the last cell shown.
    QVERIFY(tint(99, 129).style() != Qt::NoBrush);
    // Row 5 is record 7, whose extra field 131 is listed on the record's number.
    QVERIFY(row_number(5, Qt::ToolTipRole).toString().contains("field 131: formula-like"));
    // Row 11 is record 13, the copy of record 5.
    QVERIFY(row_number(11, Qt::ToolTipRole).toString().contains("repeated record"));

    // The header's issues as a whole mark the headings they concern.
    auto heading_tip = [&](int c) {
      return preview()->model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
    };
    auto heading_tint = [&](int c) {
      return preview()->model()->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>();
    };
    QCOMPARE(heading_tint(0).style(), Qt::NoBrush);
    QCOMPARE(heading_tip(0), "codigo");
    // The empty heading has no text of its own, so its tooltip starts with the line break before
    // the issue.
    QCOMPARE(heading_tip(1), "\nempty heading: a header field is blank (error, empty_header)");
    for (int c : {2, 3}) {
      QVERIFY(heading_tint(c).style() != Qt::NoBrush);
      QVERIFY(heading_tip(c).contains(
          "\nrepeated heading: two header fields are the same (error, duplicate_header)"));
    }
    QVERIFY(
        heading_tip(7).endsWith("formula-like: a spreadsheet may run it (warning, formula_like)"));
    // None of the header's issues are of the column_count code, so no columns come back.
    QCOMPARE(header_issue_columns(window->analysis()->table.rows, IssueCode::column_count),
             std::vector<std::size_t>());
    // Activated in the issues list, they select those columns.
    auto selected_columns = [&] {
      QList<int> columns;
      for (const QModelIndex& c : preview()->selectionModel()->selectedColumns())
        columns.push_back(c.column());
      std::sort(columns.begin(), columns.end());
      return columns;
    };
    // List row 0 is the header's empty_header error, for column 2 counted from 1, which is model
    // column 1.
    activate_issue(0);
    QCOMPARE(issue_rows().front(),
             "1 | — | error | empty_header | empty heading: a header field is blank");
    QCOMPARE(tabs()->currentIndex(), 0);
    QCOMPARE(selected_columns(), QList<int>({1}));
    activate_issue(1);
    // One duplicate_header issue selects both headings involved, columns 2 and 3.
    QCOMPARE(selected_columns(), QList<int>({2, 3}));
    QVERIFY(preview()->hasFocus());
  }

  void long_texts_show_whole_in_tooltips() {
    const std::string heading(80, 'h');
    const std::string value(80, 'v');
    // Heading and value are 80 characters each, too wide for a 150-pixel column.
    analyse(dir->write("longo.csv", "curto," + heading + "\r\nok," + value + "\r\n"));
    QCOMPARE(preview()->model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(),
             q(heading));
    QCOMPARE(preview()->horizontalHeader()->textElideMode(), Qt::ElideRight);
    QCOMPARE(tooltip(0, 1), q(value));
    // "ok" fits, so it has no tooltip.
    QVERIFY(tooltip(0, 0).isEmpty());

    // A heading too wide is drawn from its start, ending in "…"; one that fits whole.
    auto* drawn = qobject_cast<PreviewHeadings*>(preview()->horizontalHeader());
    QVERIFY(drawn);
    for (bool selected : {false, true}) {
      // The elided heading keeps more than four characters of its start and ends in "…", whether
      // the column is selected or not.
      const QString elided = drawn->shown_text(1, selected);
      QVERIFY(elided.endsWith("…"));
      QVERIFY(elided.size() > 5 && q(heading).startsWith(elided.chopped(1)));
      QCOMPARE(drawn->shown_text(0, selected), "curto");
    }
  }

  void keyboard_reaches_every_action() {
    activate_window();
    // Tab leaves the preview at once.
    analyse(EXAMPLES / "vendas_com_erros.csv");
    preview()->setFocus();
    preview()->setCurrentIndex(at(0, 0));
    // Tab is not used to move between cells, so it passes focus on to the next widget.
    QTest::keyClick(preview(), Qt::Key_Tab);
    QVERIFY(!preview()->hasFocus());

    // Return in the path field, or on an option list, analyses.
    const std::filesystem::path file = EXAMPLES / "clientes.csv";
    path_edit()->setText(q(file));
    path_edit()->setFocus();
    QTest::keyClick(path_edit(), Qt::Key_Return);
    QVERIFY(window->analysis());
    QCOMPARE(window->analysis()->signature.path, file.string());
    find<QComboBox>("delimiter_box")->setCurrentText("comma");
    find<QComboBox>("delimiter_box")->setFocus();
    // Enter on an option list runs a new analysis with the option just picked.
    QTest::keyClick(find<QComboBox>("delimiter_box"), Qt::Key_Enter);
    QCOMPARE(window->analysis()->signature.delimiter, "comma");
    // Analyse is the default button, so Return anywhere else in the window presses it.
    QVERIFY(find<QPushButton>("analyse_button")->isDefault());

    // Return on a focused button presses it.
    find<QPushButton>("save_report_button")->setFocus();
    QTest::keyClick(find<QPushButton>("save_report_button"), Qt::Key_Return);
    // The focused button takes the Return. The empty queue cancels its dialog, leaving one save
    // recorded.
    QCOMPARE(dialogs->saves, QStringList({"tessary-report.json | .json | "}));

    // Ctrl+O browses; Alt and the underlined letter presses a button.
    dialogs->answers = {q(EXAMPLES / "encomendas_semicolon.csv").toStdString()};
    QTest::keyClick(&*window, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs->opened, 1);
    QCOMPARE(path_edit()->text(), q(EXAMPLES / "encomendas_semicolon.csv"));
    find<QComboBox>("delimiter_box")->setCurrentText("auto");
    // Alt+A gives an animated click, so the analysis comes only after the animation. QTRY_VERIFY
    // waits for it.
    QTest::keyClick(&*window, Qt::Key_A, Qt::AltModifier);  // the button's press is animated
    QTRY_VERIFY(window->analysis() && window->analysis()->signature.path ==
                                          (EXAMPLES / "encomendas_semicolon.csv").string());

    // Ctrl+C copies the selected cells as tab-separated lines.
    preview()->setFocus();
    preview()->clearSelection();
    // A 2-by-2 block starting at the first cell.
    preview()->selectionModel()->select(QItemSelection(at(0, 0), at(1, 1)),
                                        QItemSelectionModel::Select);
    QTest::keyClick(preview(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             cell(0, 0) + "\t" + cell(0, 1) + "\n" + cell(1, 0) + "\t" + cell(1, 1));
  }

  // Ctrl+C copies values, not their display; in the issues list, whole rows.
  void copying_gives_the_values() {
    // Record 2 holds a CRLF, a tab and a quoted quote. Record 3 has only two fields.
    analyse(dir->write("copia.csv", "a,b,c\r\n\"x\r\ny\",\"p\tq\",\"diz \"\"oi\"\"\"\r\n1,2\r\n"),
            "utf-8-sig", "comma");
    QVERIFY(dialogs->errors.isEmpty());
    preview()->setFocus();
    auto copy = [&](QModelIndex from, QModelIndex to) {
      preview()->clearSelection();
      preview()->selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::Select);
      QTest::keyClick(preview(), Qt::Key_C, Qt::ControlModifier);
      return QApplication::clipboard()->text();
    };
    QCOMPARE(cell(0, 0), "x ↵ y");
    // A single cell copies its raw value: the CRLF, not the ↵ shown.
    QCOMPARE(copy(at(0, 0), at(0, 0)), "x\r\ny");
    QCOMPARE(copy(at(0, 1), at(0, 1)), "p\tq");
    // Several: tab-separated lines, a value with a tab, a break or a quote in quotes.
    QCOMPARE(copy(at(0, 0), at(1, 2)), "\"x\r\ny\"\t\"p\tq\"\t\"diz \"\"oi\"\"\"\n1\t2\t");

    issues_view()->setFocus();
    issues_view()->selectRow(0);
    QTest::keyClick(issues_view(), Qt::Key_C, Qt::ControlModifier);
    // Record 3's error is about the whole record. The list shows its column as "—", but the copy
    // gives the number 0.
    QCOMPARE(QApplication::clipboard()->text(),
             "3\t0\terror\tcolumn_count\trecord has 2 fields, the header 3");
  }

  // Screen readers: each view has a name, and each mark is its item's description, in the words
  // of the tooltip.
  void views_and_marks_are_named_for_screen_readers() {
    QCOMPARE(preview()->accessibleName(), "Preview");
    QCOMPARE(issues_view()->accessibleName(), "Issues");
    QCOMPARE(decimal_list()->accessibleName(), "PT decimal columns");
    QCOMPARE(decimal_list()->accessibleDescription(),
             "PT decimals → decimal point: select numeric columns only (optional).");

    analyse(mixed_file());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(preview());
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->text(QAccessible::Name), "Preview");
    // Row 0, column 1 is record 2's formula-like cell. Its description is the tooltip text.
    QAccessibleInterface* marked = table->tableInterface()->cellAt(0, 1);
    QCOMPARE(marked->text(QAccessible::Description),
             "formula-like: a spreadsheet may run it (warning, formula_like)");
    QCOMPARE(marked->text(QAccessible::Description), tooltip(0, 1));
    QVERIFY(table->tableInterface()->cellAt(0, 2)->text(QAccessible::Description).isEmpty());
    // The record numbers down the side: record 3's is marked.
    QString described;
    // The record numbers are children of the table's accessible interface. The one named "3" is
    // preview row 1.
    for (int i = 0; i < table->childCount(); ++i) {
      QAccessibleInterface* child = table->child(i);
      if (child->role() == QAccessible::RowHeader && child->text(QAccessible::Name) == "3")
        described = child->text(QAccessible::Description);
    }
    QCOMPARE(described, row_number(1, Qt::ToolTipRole).toString());
    // The description begins with "Record 3:", so it makes sense when read on its own.
    QVERIFY(described.startsWith("Record 3: record has 4 fields, the header 3"));
    QCOMPARE(QAccessible::queryAccessibleInterface(issues_view())->text(QAccessible::Name),
             "Issues");
    QCOMPARE(QAccessible::queryAccessibleInterface(decimal_list())->text(QAccessible::Name),
             "PT decimal columns");
    // The lists are named by their labels, not by the value they show.
    const char* lists[][2] = {{"encoding_box", "Encoding"},
                              {"delimiter_box", "Delimiter"},
                              {"issue_filter", "Show issues"}};
    for (const auto& [name, spoken] : lists)
      QCOMPARE(
          QAccessible::queryAccessibleInterface(find<QComboBox>(name))->text(QAccessible::Name),
          spoken);
  }

  // Alt and a tab's letter shows the tab and moves the focus into it.
  void tab_letters_move_the_focus_into_the_tab() {
    activate_window();
    analyse(mixed_file());
    path_edit()->setFocus();
    // Alt+U shows the issues tab and focuses the view inside it.
    QTest::keyClick(&*window, Qt::Key_U, Qt::AltModifier);
    QCOMPARE(tabs()->currentIndex(), 1);
    QVERIFY(issues_view()->hasFocus());
    QTest::keyClick(&*window, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(tabs()->currentIndex(), 0);
    QVERIFY(preview()->hasFocus());
    path_edit()->setFocus();
    // The letter still moves the focus when its tab is already shown.
    QTest::keyClick(&*window, Qt::Key_P, Qt::AltModifier);  // the tab shown already
    QVERIFY(preview()->hasFocus());
  }

  void detected_delimiter_shows_until_the_options_change() {
    QLabel* detected = find<QLabel>("detected_label");
    const std::filesystem::path file = EXAMPLES / "encomendas_semicolon.csv";
    analyse(file);
    // The detected delimiter shows after an auto analysis.
    QCOMPARE(detected->text(), "detected: semicolon");
    find<QComboBox>("encoding_box")->setCurrentText("cp1252");
    // Changing an option clears it straight away, before any new analysis.
    QVERIFY(detected->text().isEmpty());
    analyse(file);
    QCOMPARE(detected->text(), "detected: semicolon");
    path_edit()->setText(q(file) + " ");
    QVERIFY(detected->text().isEmpty());
    analyse(file, "utf-8-sig", "semicolon");  // nothing detected with a named delimiter
    QVERIFY(detected->text().isEmpty());
    analyse(file);
    // Analysing with auto first sets the label, so the empty label afterwards comes from the
    // failure.
    analyse(*dir / "apagado.csv");  // a failed analysis detected nothing
    QVERIFY(detected->text().isEmpty());
  }

  void save_dialogs_open_beside_the_source_and_status_selects() {
    const std::filesystem::path source = dir->write("origem.csv", "a,b\r\n1,2\r\n");
    analyse(source);
    click("export_xlsx_button");
    click("save_report_button");
    // The source's resolved folder. Both save dialogs open there.
    const QString folder = q(std::filesystem::canonical(source).parent_path());
    QCOMPARE(dialogs->save_folders, QStringList({folder, folder}));
    // The status can be selected with the mouse, so its text can be copied.
    QVERIFY(find<QLabel>("status_label")->textInteractionFlags() & Qt::TextSelectableByMouse);
  }

  // Where an issue is in a preview of 5 columns and records 2 to 101.
  void preview_spot_data() {
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("note");
    // Record 2, column 1 is row 0, cell 0; record 101, column 5 is row 99, cell 4.
    QTest::newRow("first data cell") << 2 << 1 << 0 << 0 << "";
    QTest::newRow("last shown cell") << 101 << 5 << 99 << 4 << "";
    QTest::newRow("whole record") << 7 << 0 << 5 << -1 << "";
    QTest::newRow("beyond the header")
        << 7 << 6 << 5 << -1 << "Field 6 of record 7 is not shown: the header has 5 fields.";
    QTest::newRow("beyond the preview")
        << 102 << 1 << -1 << -1
        << "Record 102 is not in the preview, which shows records 2 to 101.";
    // A header field has no row. Its heading is at column 3 − 1 = 2.
    QTest::newRow("header field") << 1 << 3 << -1 << 2 << "";
    QTest::newRow("header as a whole")
        << 1 << 0 << -1 << -1 << "Record 1 is the header: its texts are the preview's headings.";
  }
  void preview_spot() {
    QFETCH(int, record);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(int, cell);
    QFETCH(QString, note);
    const Issue issue{"warning", "formula_like", static_cast<std::uint32_t>(record),
                      static_cast<std::uint32_t>(column)};
    // The spot for a preview of 5 columns and 100 records, as the data rows describe.
    const PreviewSpot spot = tessary::preview_spot(issue, 5, 100);
    QCOMPARE(spot.row, row);
    QCOMPARE(spot.column, cell);
    QCOMPARE(q(spot.note), note);
  }

  void preview_text_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "Braga"
                           << "Braga";
    QTest::newRow("CR LF is one break") << "a\r\nb"
                                        << "a ↵ b";
    QTest::newRow("lone CR and LF") << "a\rb\nc"
                                    << "a ↵ b ↵ c";
    // LF followed by CR counts as two breaks, leaving an empty piece between the two marks.
    QTest::newRow("LF CR is two") << "a\n\rb"
                                  << "a ↵  ↵ b";
    QTest::newRow("CR CR LF") << "\r\r\n"
                              << " ↵  ↵ ";
    // Each tab becomes ⇥ with a space on each side.
    QTest::newRow("tab") << "\ta\t"
                         << " ⇥ a ⇥ ";
    QTest::newRow("empty") << ""
                           << "";
  }
  void preview_text() {
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QCOMPARE(q(tessary::preview_text(field.toStdString())), shown);
  }

  void file_stem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");
    // The stem is the name up to its last dot.
    QTest::newRow("one dot") << "sales.csv"
                             << "sales";
    QTest::newRow("last dot only") << "a.b.csv"
                                   << "a.b";
    // A dot at the start or at the end leaves the name whole.
    QTest::newRow("dot first") << ".csv"
                               << ".csv";
    QTest::newRow("dot last") << "data."
                              << "data.";
    QTest::newRow("no dot") << "data"
                            << "data";
    QTest::newRow("non-ASCII") << "relatório.tsv"
                               << "relatório";
  }
  void file_stem() {
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QCOMPARE(q(tessary::file_stem(name.toStdString())), stem);
    // The proposed name is "tessary-", then the source's stem, then the given extension with a
    // dot.
    QCOMPARE(q(proposed_name("/x/" + name.toStdString(), "xlsx")), "tessary-" + stem + ".xlsx");
  }
};

}  // namespace tessary

// QTEST_MAIN creates the QApplication and runs each private slot, with init() before and cleanup()
// after it. The *_data slots feed rows to the tests of the same name.
QTEST_MAIN(tessary::TestMainWindow)
#include "test_main_window.moc"
