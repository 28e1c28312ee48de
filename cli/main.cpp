#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/DrivesCommand.h"
#include "cli/ExitStatus.h"
#include "cli/RecoverCliCommand.h"
#include "cli/ScanCommand.h"
#include "platform/DriveLetter.h"
#include "platform/TextEscape.h"
#include "platform/ThreadHeaps.h"

namespace {
constexpr const char* kProgram = "salvexa-vantro-cli";
constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  done: the volume was scanned, every selected file was recovered whole\n"
    "  1  the volume could not be scanned (not FAT, damaged, unreadable), or some selected\n"
    "     files were not recovered whole (each is named on stderr)\n"
    "  2  usage error: unknown option, missing argument, an image or device that does not\n"
    "     exist, a record path or index that names no record or several\n";
constexpr const char* kDrivesText =
    "Each IMAGE, DEVICE or L=PATH becomes a drive letter: floppy-size volumes from A:, others\n"
    "from C:, one per FAT partition of a partitioned disk; L=PATH chooses the letter.";

// "--drive L": one letter A-Z, either case.
const CLI::Validator kDriveLetter(
    [](std::string& text) {
      if (text.size() != 1 || !NormalDriveLetter(text[0])) return std::string("--drive takes one drive letter");
      text = std::string(1, *NormalDriveLetter(text[0]));
      return std::string();
    },
    "LETTER");

int Run(int argc, char** argv) {
  CLI::App app{"Finds deleted files on FAT12, FAT16 and FAT32 volumes and recovers them.\n" +
                   std::string(kDrivesText),
               kProgram};
  app.set_version_flag("-V,--version", std::string(kProgram) + " " + SV_VERSION);
  app.require_subcommand(1, 1);
  app.footer(kExitStatus);
  app.get_formatter()->column_width(30);

  ScanCommandOptions scan;
  std::string scanDrive;
  CLI::App* scanCommand = app.add_subcommand("scan", "List the deleted files and directories of a volume");
  scanCommand->add_flag("--json", scan.json, "Print one JSON object (schema 1, see the manual)");
  bool noLongNames = false;
  scanCommand->add_flag("--no-long-names", noLongNames, "Show deleted files under their short names");
  scanCommand->add_flag("--deep", scan.deep,
                        "Also search the free clusters for lost clusters of deleted directories (reads the volume)");
  scanCommand->add_option("--drive", scanDrive, "Scan this drive (default: the first volume)")->transform(kDriveLetter)->type_name("LETTER");
  scanCommand->add_flag("--check", scan.check,
                        "Check each deleted file's content against its format, read in place (writes nothing)");
  scanCommand->add_flag("-q,--quiet", scan.quiet, "No progress line and no hints");
  scanCommand->add_flag("--stats", scan.stats, "Print the bytes and read calls the scan took to stderr");
  scanCommand->add_option("drives", scan.drives, "IMAGE, DEVICE or L=PATH")->required()->type_name("ARG");
  scanCommand->footer(kExitStatus);

  RecoverOptions recover;
  std::string recoverDrive;
  CLI::App* recoverCommand = app.add_subcommand(
      "recover", "Recover deleted files into a directory (the volume is only read)");
  recoverCommand->add_option("--to", recover.to, "Destination directory: a host path, absolute or relative")
      ->required()
      ->type_name("DIR");
  recoverCommand->add_flag("--all", recover.selection.all, "Every deleted file");
  recoverCommand->add_flag("--deep", recover.deep, "Scan with the search for lost directory clusters first");
  recoverCommand->add_option("--index", recover.selection.indices, "The record of this index (scan --json)")
      ->type_name("N")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  recoverCommand->add_option("--path", recover.selection.paths, "The record of this path, even if it names a host file")
      ->type_name("PATH")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  recoverCommand->add_option("--under", recover.selection.under, "Every deleted file below this directory record")
      ->type_name("DIR")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  recoverCommand->add_option("--match", recover.selection.globs, "Deleted files whose record path matches the pattern")
      ->type_name("GLOB")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  recoverCommand->add_flag("--flat", recover.flat, "Every file straight into DIR, not in the volume's tree");
  bool noTimes = false;
  recoverCommand->add_flag("--no-times", noTimes, "Leave the files' times as the copy made them");
  recoverCommand->add_flag("-n,--dry-run", recover.dryRun, "Print where each file would go; write nothing");
  recoverCommand->add_option("--report", recover.report, "Write a JSON report of every selected file")
      ->type_name("FILE");
  recoverCommand->add_option("--drive", recoverDrive, "Recover from this drive (default: the first volume)")
      ->transform(kDriveLetter)->type_name("LETTER");
  recoverCommand->add_flag("-q,--quiet", recover.quiet, "No progress line and no per-file lines");
  recoverCommand->add_option("arguments", recover.arguments,
                             "IMAGE, DEVICE or L=PATH, and record paths (\"?\" for a lost first character)")
      ->type_name("ARG");
  recoverCommand->footer(kExitStatus);

  std::vector<std::string> drives;
  CLI::App* drivesCommand =
      app.add_subcommand("drives", "List the drives the arguments give and what each partition holds");
  drivesCommand->add_option("drives", drives, "IMAGE, DEVICE or L=PATH")->required()->type_name("ARG");
  drivesCommand->footer(kExitStatus);

  std::string helpTopic;
  CLI::App* helpCommand = app.add_subcommand("help", "Show the help of the program or of one command");
  helpCommand->add_option("command", helpTopic, "scan, recover or drives");

  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && first[0] != '-' && first != "scan" && first != "recover" && first != "drives" &&
      first != "help") {
    std::cerr << kProgram << ": unknown command " << EscapeForTerminal(first) << "; try " << kProgram << " --help\n";
    return EXIT_USAGE;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, std::cout, std::cerr);
    return code == 0 ? EXIT_DONE : EXIT_USAGE;
  }

  if (helpCommand->parsed()) {
    if (helpTopic.empty()) {
      std::cout << app.help();
      return EXIT_DONE;
    }
    try {
      std::cout << app.get_subcommand(helpTopic)->help(kProgram);
      return EXIT_DONE;
    } catch (const CLI::OptionNotFound&) {
      std::cerr << kProgram << ": no command " << helpTopic << "; try " << kProgram << " --help\n";
      return EXIT_USAGE;
    }
  }
  if (scanCommand->parsed()) {
    scan.drive = scanDrive.empty() ? 0 : scanDrive[0];
    scan.findLongNames = !noLongNames;
    return RunScanCommand(scan, std::cout, std::cerr);
  }
  if (recoverCommand->parsed()) {
    recover.drive = recoverDrive.empty() ? 0 : recoverDrive[0];
    recover.setTimes = !noTimes;
    return RunRecoverCommand(recover, std::cout, std::cerr);
  }
  return RunDrivesCommand(drives, std::cout, std::cerr);
}
}  // namespace

int main(int argc, char** argv) {
  // The C++ streams alone write the output; they need not stay in step with stdio.
  std::ios::sync_with_stdio(false);
  GrowThreadHeapsInLargeSteps();
  // Nothing ends on an uncaught exception: running out of memory on a huge or hostile
  // volume is a clear message and exit status 1.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "\n" << kProgram << ": out of memory\n";
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "\n" << kProgram << ": " << e.what() << "\n";
  } catch (...) {
    std::cerr << "\n" << kProgram << ": unexpected failure\n";
  }
  return EXIT_NOT_DONE;
}
