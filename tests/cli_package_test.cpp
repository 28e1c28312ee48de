// The installed CLI: what `cmake --install` puts where, the manual page against the help,
// the desktop file, bash completion, and the Debian package that `cpack -G DEB` makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The manual page, desktop file and completion script are read from the source tree. Install and
// packaging work from the build tree, which must be built first: cmake --install copies files and
// builds nothing.
const std::string kSource = SV_SOURCE_DIR;
const std::string kBuild = SV_BUILD_DIR;

// The long options a help text names.
std::set<std::string> LongOptions(const std::string& help) {
  std::set<std::string> options;
  // A match ends at the first character that is neither a lowercase letter nor a hyphen, so
  // "--index=3" gives "--index"; the set folds repeated options into one.
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

TEST(CliPackage, InstallPutsEveryPartInPlace) {
  TempDir prefix;
  // --prefix overrides the configured prefix, so the install lands in the temporary directory.
  ASSERT_TRUE(ToolSucceeds({"cmake", "--install", kBuild, "--prefix", prefix.path().string()}));
  for (const char* file :
       {"bin/salvexa-vantro-cli", "share/man/man1/salvexa-vantro-cli.1.gz",
        "share/bash-completion/completions/salvexa-vantro-cli", "share/doc/salvexa-vantro/README.md",
        "share/doc/salvexa-vantro/copyright", "share/doc/salvexa-vantro/changelog.gz",
        "share/salvexa-vantro/scan.schema.json", "share/salvexa-vantro/report.schema.json"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  }
  std::string version;
  // Runs the installed copy, not the one at SV_CLI_PATH, so a binary that cannot start from its
  // new place fails here.
  ASSERT_TRUE(ToolSucceeds({(prefix / "bin/salvexa-vantro-cli").string(), "--version"}, &version));
  EXPECT_EQ(version.rfind("salvexa-vantro-cli ", 0), 0u);
}

TEST(CliPackage, ManualPageShowsEveryCommandOptionAndExitStatus) {
  std::string page;
  // The wide MANWIDTH keeps searched phrases from being split across lines. col -b drops the
  // overstrikes used for bold text, and -x turns tabs into the spaces that the patterns below
  // expect.
  ASSERT_TRUE(ToolSucceeds({"sh", "-c", "MANWIDTH=200 man -l \"$0\" | col -bx", kSource + "/packaging/salvexa-vantro-cli.1"},
                           &page));
  for (const char* command : {"scan", "recover", "drives", "help"}) {
    std::string help;
    ASSERT_TRUE(ToolSucceeds({SV_CLI_PATH, command, "--help"}, &help)) << command;
    for (const std::string& option : LongOptions(help)) {
      EXPECT_NE(page.find(option), std::string::npos) << command << " " << option << " is not in the manual page";
    }
    EXPECT_NE(page.find("salvexa-vantro-cli " + std::string(command)), std::string::npos) << command;
  }
  EXPECT_NE(page.find("EXIT STATUS"), std::string::npos);
  // The leading newline and spaces tie each number to the start of its line, whatever the
  // indentation.
  for (const char* status : {"\n +0 +Done: the volume was scanned", "\n +1 +The volume could not be scanned",
                             "\n +2 +Usage error"}) {
    EXPECT_TRUE(std::regex_search(page, std::regex(status))) << status << "\n" << page;
  }
}

TEST(CliPackage, DesktopFileIsValidAndCompletionKnowsTheCommands) {
  EXPECT_TRUE(ToolSucceeds({"desktop-file-validate", kSource + "/packaging/salvexa-vantro.desktop"}));
  std::string words;
  // Sets by hand what bash sets on Tab: COMP_CWORD is the index of the word being completed, 1 for
  // "rec" and 2 for "--u". All candidates are echoed on one line, so an extra one fails the
  // comparison.
  ASSERT_TRUE(ToolSucceeds({"bash", "-c",
                            "source \"$0\"; COMP_WORDS=(salvexa-vantro-cli rec); COMP_CWORD=1; _salvexa_vantro_cli; "
                            "echo \"${COMPREPLY[*]}\"; COMP_WORDS=(salvexa-vantro-cli recover --u); COMP_CWORD=2; "
                            "_salvexa_vantro_cli; echo \"${COMPREPLY[*]}\"",
                            kSource + "/packaging/salvexa-vantro-cli.bash-completion"},
                           &words));
  EXPECT_EQ(words, "recover\n--under\n");
}

TEST(CliPackage, DebianPackageHoldsTheProgramAndPassesLintian) {
  TempDir out;
  ASSERT_TRUE(ToolSucceeds({"cpack", "-G", "DEB", "-B", out.path().string(), "--config", kBuild + "/CPackConfig.cmake"}));
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out.path())) {
    // Found by extension, so the test does not depend on the package's file name.
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty());
  std::string contents;
  ASSERT_TRUE(ToolSucceeds({"dpkg-deb", "--contents", deb.string()}, &contents));
  EXPECT_NE(contents.find("./usr/bin/salvexa-vantro-cli"), std::string::npos) << contents;
  EXPECT_NE(contents.find("./usr/share/man/man1/salvexa-vantro-cli.1.gz"), std::string::npos) << contents;
  // lintian leaves a cache file in its temporary directory: one inside ours goes with it.
  const fs::path lintianTmp = out / "lintian-tmp";
  fs::create_directory(lintianTmp);
  // RunTool instead of ToolSucceeds, because the verdict comes from the printed tags: "E: " lines
  // fail the test, warnings do not.
  const ToolResult lintian =
      RunTool({"env", "TMPDIR=" + lintianTmp.string(), "lintian", "--tag-display-limit", "0", deb.string()});
  EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
  // Empty output would pass the check above, so the exit code is tested too.
  EXPECT_NE(lintian.exitCode, -1);
}

}  // namespace
