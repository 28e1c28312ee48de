// The window on a large volume: the drive command from the window (scan, progress dialog,
// list and tree) on the 100,000-file FAT32 benchmark volume, then the tree rebuild and
// the fill of a 5,000-entry directory's list on their own.
//   build/default/ui/window_bench   (runs offscreen when there is no display)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/InstalledDriveTable.h"
#include "scan/DeletedEntryArray.h"
#include "ui/CommandIds.h"
#include "ui/CommandRouter.h"
#include "ui/DeletedFileListView.h"
#include "ui/DezUzerApp.h"
#include "ui/DirectoryTreeView.h"
#include "ui/MainFrame.h"
#include "ui/ScanProgressDialog.h"
#include "ui/bench/WindowBenchVolume.h"

namespace {

// Counts paints of the scan's progress dialog.
class ProgressPaints : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The cast matches the dialog itself, so paints of its child widgets are not counted.
    if (event->type() == QEvent::Paint && qobject_cast<CScanProgressDlg*>(watched) != nullptr) ++paints;
    // False lets the event go on to its widget; true would swallow it and the dialog would never
    // paint.
    return false;
  }
};

// The volume written once into a temporary directory and the application on it.
class BenchWindow {
 public:
  // Built on first use by whichever benchmark runs first and shared by the rest, so the volume is
  // written once and a finished scan stays available.
  static BenchWindow& Get() {
    static BenchWindow window;
    return window;
  }
  ~BenchWindow() {
    // The application goes first, since its drive C is the image in the directory removed below.
    app.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  // A message raised while a benchmark runs also fills the error, so the benchmarks after it are
  // skipped.
  bool ready() const { return error.empty(); }

  std::unique_ptr<CDezUzerApp> app;
  std::string error;

 private:
  BenchWindow() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sv-window-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the string
    // then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
      error = "cannot make a temporary directory";
      return;
    }
    // Stored as soon as the directory exists, so the destructor removes it even when a later step
    // fails.
    dir_ = pattern;
    const auto image = WindowBenchVolume::Build();
    const std::string path = (dir_ / "window-bench.img").string();
    if (!image || !image->WriteTo(path)) {
      error = "cannot build the benchmark volume";
      return;
    }
    if (!SetUpDriveTable({"C=" + path}).errors.empty()) {
      error = "drive table refused the volume";
      return;
    }
    AppSetup setup;
    setup.showSplash = false;
    // A message is recorded instead of shown, because a modal box would hold up an unattended run.
    setup.showMessage = [this](QWidget*, const std::string& text, MessageIcon) { error = "message: " + text; };
    app = std::make_unique<CDezUzerApp>(setup);
    if (!app->InitInstance()) error = "the window did not start";
  }

  std::filesystem::path dir_;
};

// The later benchmarks time views of a finished scan; run with a filter, they scan first.
bool EnsureScanned(BenchWindow& window) {
  if (!window.ready()) return false;
  // Drive letters count from A, so + 2 is drive C, where the volume was set up. After the drive
  // command benchmark the entries are already there and no second scan runs.
  if (window.app->document()->CurrentEntries() == nullptr) window.app->router()->Route(ID_DRIVE_A + 2);
  return window.app->document()->CurrentEntries() != nullptr;
}

// Finds the record number that ShowDirectory needs by a linear search, or gives -1 when there is
// no scan or no match. Asking for depth 1 keeps out an entry of the same name further down.
int32_t LargeDirectoryRecord(const CDezUzerDoc& document) {
  const CDeletedEntryArray* entries = document.CurrentEntries();
  if (entries == nullptr) return -1;
  for (int32_t i = 0; i < entries->GetSize(); ++i) {
    if ((*entries)[i].depth == 1 && std::string((*entries)[i].name) == "LARGE") return i;
  }
  return -1;
}

void BM_DriveCommandFromTheWindow(benchmark::State& state) {
  BenchWindow& window = BenchWindow::Get();
  if (!window.ready()) {
    state.SkipWithError(window.error.c_str());
    return;
  }
  ProgressPaints filter;
  // Installed on the application, not on a dialog, because the scan creates its progress dialog
  // only while the command runs.
  qApp->installEventFilter(&filter);
  // Each iteration is one complete scan including the refill of the views; the counters below are
  // read after the loop and are not timed.
  for (auto _ : state) window.app->router()->Route(ID_DRIVE_A + 2);
  qApp->removeEventFilter(&filter);
  CMainFrame* frame = window.app->mainFrame();
  state.counters["records"] = window.app->document()->CurrentRecordCount();
  state.counters["treeDirectories"] = frame->treeView()->rootItem()->childCount();
  state.counters["progressPaints"] = filter.paints;
  // The checks after the loop turn an incomplete result into an error, so that a scan that did too
  // little does not pass for a fast one.
  if (filter.paints == 0) state.SkipWithError("the progress dialog was never painted");
  // The 1,000 small directories and LARGE make 1,001 children.
  if (frame->treeView()->rootItem()->childCount() != WindowBenchVolume::kDirectories + 1) {
    state.SkipWithError("the tree does not hold every directory");
  }
}
// A fixed count of two scans replaces the library's own choice of iterations.
BENCHMARK(BM_DriveCommandFromTheWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RebuildTree(benchmark::State& state) {
  BenchWindow& window = BenchWindow::Get();
  if (!EnsureScanned(window)) {
    state.SkipWithError("no scan to show");
    return;
  }
  CDaoTreeView* tree = window.app->mainFrame()->treeView();
  for (auto _ : state) tree->RebuildTree();
  // The root item itself is the one added: 1,001 directories give 1,002 items.
  state.counters["items"] = tree->rootItem()->childCount() + 1;
}
BENCHMARK(BM_RebuildTree)->Unit(benchmark::kMillisecond);

void BM_FillListOf5000Entries(benchmark::State& state) {
  BenchWindow& window = BenchWindow::Get();
  // The -1 stands for a failed scan as well as for a missing directory, so one test covers both.
  const int32_t large = EnsureScanned(window) ? LargeDirectoryRecord(*window.app->document()) : -1;
  if (large < 0) {
    state.SkipWithError("no scan with the large directory");
    return;
  }
  CDaoListView* list = window.app->mainFrame()->listView();
  for (auto _ : state) list->ShowDirectory(large);
  state.counters["rows"] = list->topLevelItemCount();
  // An exact match also catches rows left over from the previous iteration, which would push the
  // count above 5,000.
  if (list->topLevelItemCount() != static_cast<int>(WindowBenchVolume::kLargeDirectoryFiles)) {
    state.SkipWithError("the list does not hold the directory's entries");
  }
}
BENCHMARK(BM_FillListOf5000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // This must come before QApplication is constructed, because the constructor picks the platform
  // plugin. A platform set by the user is left alone.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  // QApplication has already taken its own options out of argv and Initialize takes the benchmark
  // ones, so whatever is left is unknown and ends the program.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
