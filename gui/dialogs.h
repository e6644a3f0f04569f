// The dialogs the window's actions open, behind an interface, so that tests can answer them.
// Paths come and go as UTF-8 text, the form the library takes them in on every system.
#pragma once

#include <memory>
#include <optional>
#include <string>

class QMessageBox;
class QWidget;

namespace tessary {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Asks for a file to analyse; nothing when the user cancels.
  virtual std::optional<std::string> open_file() = 0;

  // Asks for a new file's path, opening in `folder` (the analysed file's) and proposing the file
  // name `proposed`; `default_extension` (".xlsx") is added to a name typed without one. `filter`
  // is one file-type filter written as "XLSX (*.xlsx)", or empty for none. Nothing when the user
  // cancels.
  virtual std::optional<std::string> save_file(const std::string& folder,
                                               const std::string& proposed,
                                               const std::string& default_extension,
                                               const std::string& filter) = 0;

  // Shows a failure's message in an error box titled `title`, with `detail` (what would work
  // instead) beneath it unless empty, and waits until the box is closed.
  virtual void error(const std::string& title, const std::string& text,
                     const std::string& detail) = 0;
};

// The platform's file dialogs and message boxes, modal over `parent` once it is set. The file
// dialogs keep no settings: nothing of where the user has been is read or written (no file in
// the configuration folder, no registry key). On Windows they are the system's own, called
// directly (Qt's file dialog, which shows the same there, records the folders visited in the
// registry); elsewhere Qt's, with the settings it keeps turned to a place that can hold none, which
// the QtDialogs object does before any of them is opened.
class QtDialogs : public Dialogs {
 public:
  QtDialogs();
  void set_parent(QWidget* parent) { parent_ = parent; }

  // The open dialog has the filters "CSV/TSV" (*.csv *.tsv) and "All files" (*, since "*.*"
  // would hide the names without a dot here).
  std::optional<std::string> open_file() override;
  std::optional<std::string> save_file(const std::string& folder, const std::string& proposed,
                                       const std::string& default_extension,
                                       const std::string& filter) override;
  void error(const std::string& title, const std::string& text, const std::string& detail) override;

 private:
  QWidget* parent_ = nullptr;
};

// The error box QtDialogs::error shows, not yet shown: `text` whole, wrapped at any character
// inside a word too long for a line (a long path), so that the box stays within the screen,
// and `detail`, if any, as its secondary text. Ctrl+C copies the message, and a screen reader
// reads it, without those breaks.
std::unique_ptr<QMessageBox> error_box(QWidget* parent, const std::string& title,
                                       const std::string& text, const std::string& detail = "");

}  // namespace tessary
