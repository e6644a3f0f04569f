// The program's one window: choosing and analysing a file, its preview, and the export actions.
#pragma once

#include <QWidget>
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
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace tessary {

// The window and its state. Every widget has an object name (path_edit, browse_button,
// encoding_box, delimiter_box, analyse_button, preview, decimal_columns, status_label,
// export_xlsx_button, export_csv_button, save_report_button, neutralize_box), so that tests can
// find them. Dialogs are opened only through `dialogs`, which must outlive the window. Each
// action runs to its end on the event loop's thread; a value_error or std::system_error it meets
// is shown in an error dialog titled after it ("Analysis", "Export", "Report").
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);

  // The last successful analysis, if any (forgotten when an analysis starts).
  const std::optional<Analysis>& analysis() const { return analysis_; }

 public slots:
  // Asks for a file and, unless cancelled, puts its path in the file entry.
  void browse();
  // Inspects the file with the options shown; on success refills the preview and the
  // decimal-columns list and shows the totals, on failure shows the message in the status line
  // and a dialog and keeps what the preview and the list showed.
  void analyse();
  void export_xlsx() { export_as("xlsx"); }
  void export_csv() { export_as("csv"); }
  // Saves the analysed table's diagnostic report as JSON in a new file.
  void save_report();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Checks the analysed table is current and its decimal columns convert, then asks for the
  // target and exports to it; in this order, so that a refusal comes before any dialog.
  void export_as(std::string_view format);
  Signature shown_options() const;
  std::vector<std::string> selected_decimal_columns() const;
  void fill_preview(const Table& table);
  void fill_decimal_columns(const Table& table);
  void set_status(std::string_view text);
  // Runs one of the actions; a failure of any kind other than the two the actions show ends it
  // with a line on standard error, and the window goes on.
  void run_action(void (MainWindow::*action)());

  Dialogs& dialogs_;
  std::optional<Analysis> analysis_;

  QLineEdit* path_edit_;
  QComboBox* encoding_box_;
  QComboBox* delimiter_box_;
  QTableWidget* preview_;
  QListWidget* decimal_columns_;
  QLabel* status_label_;
  QCheckBox* neutralize_box_;
};

}  // namespace tessary
