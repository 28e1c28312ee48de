/*
 * Runs the command-line program with its path put before the given arguments, and copies the
 * sample volume into a test's directory.
 */
#include "tests/support/CliRun.h"

#include <filesystem>

ToolResult Cli(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{SV_CLI_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunTool(argv);
}

std::string SampleCopy(const TempDir& dir) {
  const std::filesystem::path copy = dir / "sample.img";
  // Throws if the copy already exists, so call it once per directory.
  std::filesystem::copy_file(SV_SAMPLE_VOLUME, copy);
  return copy.string();
}
