// The window's analysis against the library's: Return on the path → totals shown and the window
// drawn, on the standard file (about 10 MB, over 100,000 warnings), beside inspect_file of the
// same file and each of the window's own steps after it (the preview's model and marks, the issues
// list, the summary). Offscreen (QT_QPA_PLATFORM=offscreen); run it with repetitions and random
// interleaving, as scripts/bench.sh does, and compare medians from the same run.
//
// CPU time is the whole process's: Qt's raster painter hands long spans to its thread pool. The
// counters split the main thread's wall time per run: queued_ms runnable but waiting for a
// processor (on a loaded machine, most of it), asleep_ms blocked (waiting for the painter's
// threads, or for anything else).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "bench/input.h"
#include "gui/issue_model.h"
#include "gui/issue_summary.h"
#include "gui/main_window.h"
#include "gui/no_dialogs.h"
#include "gui/preview_model.h"
#include "gui/window_logic.h"
#include "tessary/inspect.h"

namespace {

// The calling thread's time on a processor and waiting for one, in nanoseconds, with the wall
// clock beside them.
struct ThreadTimes {
  double running = 0, queued = 0;
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();

  static ThreadTimes now() {
    ThreadTimes t;
    std::ifstream("/proc/thread-self/schedstat") >> t.running >> t.queued;
    return t;
  }
};

// Adds per-iteration counters of how the thread's wall time since `start` was spent.
void count_waits(benchmark::State& state, const ThreadTimes& start) {
  const ThreadTimes end = ThreadTimes::now();
  const double wall = std::chrono::duration<double, std::nano>(end.wall - start.wall).count();
  const double queued = end.queued - start.queued;
  const double asleep = wall - (end.running - start.running) - queued;
  auto per_run_ms = [](double ns) {
    return benchmark::Counter(ns / 1e6, benchmark::Counter::kAvgIterations);
  };
  state.counters["queued_ms"] = per_run_ms(queued);
  state.counters["asleep_ms"] = per_run_ms(asleep);
}

// Delivers every event the window has made, until there is none left: the layouts and paints
// that an analysis leads to take more than one pass.
void until_idle() {
  while (QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents)) {
  }
}

std::filesystem::path standard_file() {
  static const std::filesystem::path path = [] {
    const tessary::bench::Input input = tessary::bench::generate(tessary::bench::Variant::standard);
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("tessary-bench-window-" + std::to_string(::getpid()) + ".csv");
    std::ofstream(file, std::ios::binary) << input.bytes;
    return file;
  }();
  return path;
}

void inspect(benchmark::State& state) {
  const std::string path = standard_file().string();
  const ThreadTimes start = ThreadTimes::now();
  for (auto _ : state) benchmark::DoNotOptimize(tessary::inspect_file(path, "utf-8-sig", "auto"));
  count_waits(state, start);
}
BENCHMARK(inspect)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Return in the path field, until the totals are in the status line and the window has drawn.
void window_analyse(benchmark::State& state) {
  tessary::NoDialogs dialogs;
  tessary::MainWindow window(dialogs);
  window.show();
  auto* path = window.findChild<QLineEdit*>("path_edit");
  path->setText(QString::fromStdString(standard_file().string()));
  path->setFocus();
  until_idle();  // the empty window drawn
  const ThreadTimes start = ThreadTimes::now();
  for (auto _ : state) {
    QTest::keyClick(path, Qt::Key_Return);
    until_idle();
    if (!dialogs.failure.empty()) state.SkipWithError(dialogs.failure.c_str());
  }
  count_waits(state, start);
  if (!window.analysis() || window.analysis()->table.counts.total() < 100'000)
    state.SkipWithError("the window did not analyse the standard file");
}
BENCHMARK(window_analyse)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The window's steps after inspect_file, each alone on the same table.
const tessary::Table& standard_table() {
  static const tessary::Table table =
      tessary::inspect_file(standard_file().string(), "utf-8-sig", "auto");
  return table;
}

void preview_model(benchmark::State& state) {
  tessary::PreviewModel model;
  for (auto _ : state) model.set_table(standard_table(), tessary::PREVIEW_RECORDS);
}
BENCHMARK(preview_model)->Unit(benchmark::kMillisecond)->UseRealTime();

void issues_list(benchmark::State& state) {
  tessary::IssueModel model;
  for (auto _ : state) model.set_table(standard_table());
}
BENCHMARK(issues_list)->Unit(benchmark::kMillisecond)->UseRealTime();

void summary(benchmark::State& state) {
  tessary::IssueSummary tree;
  for (auto _ : state) tree.set_table(standard_table());
}
BENCHMARK(summary)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(standard_file());
  return 0;
}
