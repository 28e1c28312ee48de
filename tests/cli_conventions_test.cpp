// salvexa-vantro-cli follows the conventions of command-line tools: help for the program
// and every command, a version, both option spellings, "--", exit statuses, and a
// progress line only where a terminal shows it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line program as a child process and checks what a user or a calling script sees
// of it: the exit status, standard output and standard error. The help cases are a table, one run
// per row, and each row lists the words its output must hold. The convention and progress tests
// work on a fresh copy of a sample image in a temporary directory. Progress needs a terminal, so
// those runs go through a pseudo-terminal, and the same commands are then run piped for
// comparison.
struct HelpCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> mentions;  // options and words the help must show
};

// googletest prints a failing parameter through this operator; without it the message would show
// the struct as raw bytes.
std::ostream& operator<<(std::ostream& out, const HelpCase& c) { return out << c.name; }

class CliHelp : public testing::TestWithParam<HelpCase> {};

TEST_P(CliHelp, ShowsEveryOptionAndTheExitStatus) {
  const HelpCase& c = GetParam();
  const ToolResult run = Cli(c.arguments);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // EXPECT rather than ASSERT, so one run reports each missing word instead of stopping at the
  // first.
  for (const std::string& word : c.mentions) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word << "\n" << run.out;
  }
  EXPECT_NE(run.out.find("Exit status:\n  0  done"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  2  usage error"), std::string::npos) << run.out;
}

const std::vector<std::string> kScanOptions = {"salvexa-vantro-cli scan", "--json", "--drive", "--no-long-names",
                                               "--quiet", "--stats", "--threads"};
const std::vector<std::string> kRecoverOptions = {
    "salvexa-vantro-cli recover", "--to", "--all", "--index", "--path", "--under", "--match", "--flat",
    "--no-times", "--dry-run", "--report", "--drive", "--quiet", "--threads"};

// The last argument turns each row's name into the test's name, so names must be unique and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelp,
    testing::Values(HelpCase{"Program", {"--help"}, {"scan", "recover", "drives", "help", "--version"}},
                    HelpCase{"ProgramShort", {"-h"}, {"scan", "recover", "drives"}},
                    HelpCase{"HelpCommand", {"help"}, {"scan", "recover", "drives"}},
                    HelpCase{"ScanOption", {"scan", "--help"}, kScanOptions},
                    HelpCase{"ScanCommand", {"help", "scan"}, kScanOptions},
                    HelpCase{"RecoverOption", {"recover", "--help"}, kRecoverOptions},
                    HelpCase{"RecoverCommand", {"help", "recover"}, kRecoverOptions},
                    HelpCase{"DrivesOption", {"drives", "--help"}, {"salvexa-vantro-cli drives"}},
                    HelpCase{"DrivesCommand", {"help", "drives"}, {"salvexa-vantro-cli drives"}}),
    [](const testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });

TEST(CliConventions, VersionOptionSpellingsAndTheEndOfOptions) {
  for (const char* option : {"--version", "-V"}) {
    const ToolResult version = Cli({option});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 is a prefix test: it gives 0 when the output starts with the text and
    // npos otherwise.
    EXPECT_EQ(version.out.rfind("salvexa-vantro-cli ", 0), 0u) << version.out;
  }
  TempDir dir;
  const std::string sample = SampleCopy(dir);
  // "--to=DIR" and "--to DIR" alike; after "--" an argument that looks like an option is
  // an argument: here a record path "-x" that names no record.
  const ToolResult joined = Cli({"recover", "--to=" + (dir / "a").string(), "--index=2", sample});
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_TRUE(fs::exists(dir / "a" / "#EADME.TXT"));
  const ToolResult ended = Cli({"recover", "--to", (dir / "b").string(), "--", "-x", sample});
  EXPECT_EQ(ended.exitCode, 2);
  EXPECT_NE(ended.err.find("no record at -x"), std::string::npos) << ended.err;
  // The unknown record has to be noticed before the target directory is made, so a refused command
  // leaves nothing behind.
  EXPECT_FALSE(fs::exists(dir / "b"));

  const ToolResult unknown = Cli({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command frobnicate"), std::string::npos) << unknown.err;
  // An empty command line counts as a usage error too, not as a request for help.
  const ToolResult noCommand = Cli({});
  EXPECT_EQ(noCommand.exitCode, 2);
  const ToolResult helpOfNothing = Cli({"help", "frobnicate"});
  EXPECT_EQ(helpOfNothing.exitCode, 2);
}

// Runs the command under a pseudo-terminal (script(1)): what the terminal received.
ToolResult OnATerminal(const std::string& command) {
  // --return hands on the command's own exit status, which the tests check. The terminal merges
  // standard output and standard error, so progress text turns up in out, not err. The command is
  // one shell line, so paths joined into it must need no quoting.
  return RunTool({"script", "--quiet", "--return", "--command", command, "/dev/null"});
}

TEST(CliProgress, ShownAndErasedOnATerminalOnlyAndSilencedByQuiet) {
  TempDir dir;
  const std::string sample = SampleCopy(dir);
  const std::string cli = SV_CLI_PATH;
  // Carriage return to the start of the line, then the terminal sequence that erases to its end.
  constexpr const char* kErase = "\r\x1b[K";

  const ToolResult scan = OnATerminal(cli + " scan " + sample);
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  EXPECT_NE(scan.out.find(std::string(kErase) + "Scanning: 0 of 2 directories"), std::string::npos) << scan.out;
  // Erased before the listing starts.
  EXPECT_LT(scan.out.rfind(kErase), scan.out.find("Drive A:")) << scan.out;

  const ToolResult recover = OnATerminal(cli + " recover --to " + (dir / "out").string() + " --all " + sample);
  ASSERT_EQ(recover.exitCode, 0) << recover.err;
  EXPECT_NE(recover.out.find(std::string(kErase) + "Recovering: 1 of 11 files, 23.5 kB of 46.0 kB"),
            std::string::npos)
      << recover.out;
  EXPECT_LT(recover.out.rfind(kErase), recover.out.find("File(s) were recovered to:")) << recover.out;

  const ToolResult quiet = OnATerminal(cli + " recover --quiet --to " + (dir / "quiet").string() + " --all " + sample);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  // Looks for the bare escape character, so any terminal sequence fails this, not just the
  // progress line.
  EXPECT_EQ(quiet.out.find('\x1b'), std::string::npos) << quiet.out;

  // Without a terminal: not a byte of it.
  const ToolResult piped = Cli({"recover", "--to", (dir / "piped").string(), "--all", sample});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  const ToolResult pipedScan = Cli({"scan", sample});
  EXPECT_EQ(pipedScan.err, "");
}

}  // namespace
