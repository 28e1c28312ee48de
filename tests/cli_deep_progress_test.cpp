// The terminal's progress line of scan --deep: the search's share of the free space read
// under its own text, erased before the listing; quiet and without a terminal, nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/CliRun.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

constexpr const char* kErase = "\r\x1b[K";

// Runs the command under a pseudo-terminal (script(1)): what the terminal received.
ToolResult OnATerminal(const std::string& command) {
  return RunTool({"script", "--quiet", "--return", "--command", command, "/dev/null"});
}

TEST(CliDeepProgress, TheSearchShowsItsShareOfTheFreeSpace) {
  TempDir dir;
  const std::string sample = SampleCopy(dir);
  const std::string cli = SV_CLI_PATH;

  const ToolResult deep = OnATerminal(cli + " scan --deep " + sample);
  ASSERT_EQ(deep.exitCode, 0) << deep.err;
  // The first position is shown at once; later ones only ten times a second.
  const size_t shown = deep.out.find(std::string(kErase) + "Searching lost directory clusters... 0%");
  ASSERT_NE(shown, std::string::npos) << deep.out;
  EXPECT_LT(deep.out.rfind(kErase), deep.out.find("Drive A:")) << deep.out;
  // Not the walk's directory count under the search's range.
  EXPECT_EQ(deep.out.find(" of 100 directories"), std::string::npos) << deep.out;

  const ToolResult quiet = OnATerminal(cli + " scan --deep --quiet " + sample);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.out.find("Searching lost directory clusters"), std::string::npos) << quiet.out;

  const ToolResult piped = Cli({"scan", "--deep", sample});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err.find("Searching lost directory clusters"), std::string::npos) << piped.err;
  EXPECT_EQ(piped.out.find("Searching lost directory clusters"), std::string::npos) << piped.out;
}

}  // namespace
