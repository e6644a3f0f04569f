// The platform's dialogs of the window (QtDialogs), answered offscreen as a user would: they keep
// no settings. The configuration folder (XDG_CONFIG_HOME) is a new empty one for the run, and
// stays empty through opening, cancelling and saving in every dialog.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "gui/dialogs.h"
#include "support/temp_dir.h"

namespace tessary {
namespace {

// Runs `answer` on the next modal dialog, from the dialog's own loop, once the dialog is shown
// and is the active window, as a user meets it: its keyboard focus given, which changes how a file
// dialog takes a name. The dialog is looked for on every pass of the loop, with no time limit, as
// the activation comes after the dialog is shown by as long as the machine takes.
void answer_next(std::function<void(QDialog*)> answer) {
  auto* poll = new QTimer;  // no interval: on every pass of the loop
  QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible() || !dialog->isActiveWindow()) return;
    poll->stop();
    poll->deleteLater();
    answer(dialog);
  });
  poll->start(0);
}

void cancel(QDialog* dialog) { dialog->reject(); }

// Types `name` into a file dialog's name field and accepts it, as Return there does. (Once the
// field has the focus, QFileDialog::selectFile leaves it as it is.)
std::function<void(QDialog*)> choose(const QString& name) {
  return [name](QDialog* dialog) {
    QVERIFY(qobject_cast<QFileDialog*>(dialog) != nullptr);
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(field != nullptr);
    QCOMPARE(QApplication::focusWidget(), field);
    field->setText(name);
    dialog->accept();  // the file dialog's own, which checks the name as Return does
  };
}

QStringList files_under(const std::filesystem::path& folder) {
  QStringList names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(QString::fromStdString(entry.path().lexically_relative(folder).string()));
  return names;
}

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 public:
  explicit TestDialogs(std::filesystem::path config) : config_(std::move(config)) {}

 private slots:
  void keep_no_settings() {
    QtDialogs dialogs;
    testing::TempDir folder;
    const std::string input = folder.write("données.csv", "a,b\r\n1,2\r\n").string();
    const std::string there = folder.path().string();
    const QString xlsx_filter = "XLSX (*.xlsx)";

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"open, cancelled",
         [&] {
           answer_next(cancel);
           QVERIFY(!dialogs.open_file());
         }},
        {"open, a file chosen",
         [&] {
           answer_next(choose(QString::fromStdString(input)));
           QCOMPARE(dialogs.open_file(), input);
         }},
        {"save, cancelled",
         [&] {
           answer_next(cancel);
           QVERIFY(!dialogs.save_file(there, "données.xlsx", ".xlsx", xlsx_filter.toStdString()));
         }},
        {"save, the proposed name taken",
         [&] {
           answer_next(choose("données.xlsx"));
           QCOMPARE(dialogs.save_file(there, "données.xlsx", ".xlsx", xlsx_filter.toStdString()),
                    there + "/données.xlsx");
         }},
        {"save without a filter, a name typed without its extension",
         [&] {
           answer_next(choose("report"));
           QCOMPARE(dialogs.save_file(there, "données.json", ".json", ""), there + "/report.json");
         }},
        {"error box, closed",
         [&] {
           answer_next([](QDialog* dialog) {
             QVERIFY(qobject_cast<QMessageBox*>(dialog) != nullptr);
             dialog->reject();
           });
           dialogs.error("Analysis", "Error: données.csv: No such file or directory", "");
         }},
    };
    for (const auto& [name, step] : steps) {
      step();
      if (QTest::currentTestFailed()) QFAIL(name);
      const QStringList written = files_under(config_);
      QVERIFY2(written.isEmpty(), qPrintable(QString(name) + ": the configuration folder holds " +
                                             written.join(", ")));
      QCOMPARE(files_under(folder.path()), QStringList({"données.csv"}));
    }
  }

 private:
  std::filesystem::path config_;
};

}  // namespace tessary

int main(int argc, char** argv) {
  const tessary::testing::TempDir config;
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  QApplication application(argc, argv);
  tessary::TestDialogs test(config.path());
  return QTest::qExec(&test, argc, argv);
}

#include "test_dialogs.moc"
