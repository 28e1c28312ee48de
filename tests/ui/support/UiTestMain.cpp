// The window tests' main: one QApplication for the whole run, made only when tests run
// (listing them needs no platform).
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "tests/support/TempDir.h"

extern "C" const char* __lsan_default_suppressions();

// Fonts and the platform plugins keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libglib\n"
         "leak:libfreetype\nleak:libdbus\nleak:libqoffscreen\n";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Qt keeps runtime files under XDG_RUNTIME_DIR, else under TMPDIR; a directory of the
  // run's own, removed at its end, leaves nothing behind.
  TempDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
  }
  // Settings the window keeps between runs go to a directory of the run's own, never to
  // the user's configuration.
  TempDir config;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
