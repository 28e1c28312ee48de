// The window tests' main: one QApplication for the whole run, made only when tests run
// (listing them needs no platform).
#include <gtest/gtest.h>

#include <QApplication>

extern "C" const char* __lsan_default_suppressions();

// Fonts and the platform plugins keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libglib\n"
         "leak:libfreetype\nleak:libdbus\nleak:libqoffscreen\n";
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
