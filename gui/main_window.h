// The program's one window: choosing and analysing a file, its preview and issues, and the export
// actions.
#pragma once

#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/dialogs.h"
#include "gui/window_logic.h"

class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QGridLayout;
class QKeyEvent;
class QMoveEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QShowEvent;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;

namespace tessary {

class IssueFilter;
class IssueModel;
class IssueSummary;
struct IssueKind;
class PreviewTable;
class StatusLine;

// The window and its state. Every widget has an object name (path_edit, browse_button,
// encoding_box, delimiter_box, detected_label, analyse_button, preview_tabs, preview,
// issue_summary, issues_view, issue_filter, uncounted_label, issue_note, decimal_columns,
// status_label, export_xlsx_button, export_csv_button, save_report_button, neutralize_box), so that
// tests can find them. Dialogs are opened only through `dialogs`, which must outlive the window.
// Each action runs to its end on the event loop's thread; a value_error or std::system_error it
// meets is shown in an error dialog titled after it ("Analysis", "Export", "Report").
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);

  // The last successful analysis, if any (forgotten when an analysis starts).
  const std::optional<Analysis>& analysis() const { return analysis_; }

 public slots:
  // Asks for a file and, unless cancelled, puts its path in the file entry.
  void browse();
  // Puts `path` in the file entry and analyses it at once, as "Analyse" does: a dropped file, or
  // the one the program was started with (which may be a "file:" address, see local_path; an
  // address of another kind is refused in the status line and an "Analysis" dialog).
  void open(const QString& path);
  // Inspects the file with the options shown; on success refills the preview, the issues list
  // and the decimal-columns list and shows the totals, on failure shows the message in the status
  // line and a dialog and keeps what the preview and the lists showed.
  void analyse();
  void export_xlsx() { export_as("xlsx"); }
  void export_csv() { export_as("csv"); }
  // Saves the analysed table's diagnostic report as JSON in a new file.
  void save_report();
  // Keeps the window, with the frame the window manager draws around it, within `room`, the
  // screen's free area: its smallest size is 760 by 560, or what the area leaves where that is
  // smaller, and a larger window is made to fit. The preview is what
  // shrinks; where even that is not enough, the content scrolls.
  void fit_to(const QSize& room);

 protected:
  // Once shown, the window follows its screen's free area.
  void showEvent(QShowEvent* event) override;
  // Once the window manager has framed the window, the frame is fitted in too.
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  // A dropped file is analysed at once, as if "Analyse" were pressed.
  void dropEvent(QDropEvent* event) override;
  // Return or Enter on an option list runs "Analyse", the window's default button.
  void keyPressEvent(QKeyEvent* event) override;
  // Alt and a tab's underlined letter: the tab bar shows the tab, then the focus moves into it.
  // Ctrl+C in the issues list copies whole rows.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's strips, top to bottom, each on its rows of the grid.
  void add_heading(QGridLayout* grid);
  void add_file_row(QGridLayout* grid);
  void add_options_strip(QGridLayout* grid);
  void add_preview_area(QGridLayout* grid);
  QWidget* issues_page();
  void add_decimal_columns(QGridLayout* grid);
  void add_status_line(QGridLayout* grid);
  void add_actions_strip(QGridLayout* grid);
  void add_closing_rows(QGridLayout* grid);
  void connect_actions();

  // Checks the analysed table is current and its decimal columns convert, then asks for the
  // target and exports to it; in this order, so that a refusal comes before any dialog.
  void export_as(std::string_view format);
  AnalysisOptions shown_options() const;
  std::vector<std::string> selected_decimal_columns() const;
  void fill_issues(const Table& table);
  void fill_decimal_columns(const Table& table);
  void filter_issues();
  // Lists the issues of `kind` alone, and says how many of them are not listed.
  void show_kind(const IssueKind& kind);
  // From the summary: lists the issues of `code` in `column` and selects the column in the
  // preview.
  void show_column_issues(IssueCode code, std::uint32_t column);
  // Ctrl+C in the issues list: the selected rows' record, column, severity, code and
  // explanation, tab-separated.
  void copy_issues();
  // Shows in the preview the issue of the list's row `index`, or says in the list why not.
  void show_issue(const QModelIndex& index);
  void set_status(std::string_view text);
  // Shows a failure's message in an error dialog titled `title`.
  std::function<void(const char*)> error_box(const char* title);
  // Runs one of the actions; a failure of any kind other than the two the actions show ends it
  // with a line on standard error, and the window goes on.
  void run_action(void (MainWindow::*action)());

  Dialogs& dialogs_;
  bool watching_screen_ = false;
  QMargins fitted_frame_;                // the window's frame when it was last fitted
  QMetaObject::Connection screen_area_;  // the free area of the window's screen
  std::optional<Analysis> analysis_;

  QLineEdit* path_edit_ = nullptr;
  QPushButton* browse_button_ = nullptr;
  QComboBox* encoding_box_ = nullptr;
  QComboBox* delimiter_box_ = nullptr;
  QLabel* detected_label_ = nullptr;
  QPushButton* analyse_button_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  PreviewTable* preview_ = nullptr;
  IssueModel* issue_model_ = nullptr;
  IssueFilter* issue_proxy_ = nullptr;
  IssueSummary* summary_ = nullptr;
  QTableView* issues_view_ = nullptr;
  QComboBox* issue_filter_ = nullptr;
  QLabel* uncounted_label_ = nullptr;
  QLabel* issue_note_ = nullptr;
  QListWidget* decimal_columns_ = nullptr;
  StatusLine* status_label_ = nullptr;
  QPushButton* xlsx_button_ = nullptr;
  QPushButton* csv_button_ = nullptr;
  QPushButton* report_button_ = nullptr;
  QCheckBox* neutralize_box_ = nullptr;
};

}  // namespace tessary
