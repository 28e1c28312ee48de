#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/DrivesCommand.h"
#include "cli/ExitStatus.h"
#include "cli/RecoverCliCommand.h"
#include "cli/RunSignals.h"
#include "cli/ScanCommand.h"
#include "platform/DriveLetter.h"
#include "platform/TextEscape.h"
#include "platform/ThreadCount.h"
#include "platform/ThreadHeaps.h"

namespace {
constexpr const char* kProgram = "salvexa-vantro-cli";
constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  done: the volume was scanned, every selected file was recovered whole\n"
    "  1  the volume could not be scanned (not FAT, damaged, unreadable), or some selected\n"
    "     files were not recovered whole (each is named on stderr)\n"
    "  2  usage error: unknown option, missing argument, an image or device that does not\n"
    "     exist, a record path or index that names no record or several\n"
    "  130, 143, 129  recover was stopped by SIGINT, SIGTERM or SIGHUP (128 + the signal)\n";
constexpr const char* kDrivesText =
    "Each IMAGE, DEVICE or L=PATH becomes a drive letter: floppy-size volumes from A:, others\n"
    "from C:, one per FAT partition of a partitioned disk; L=PATH chooses the letter.";

// "--drive L": one letter A-Z, either case.
const CLI::Validator kDriveLetter(
    [](std::string& text) {
      // A non-empty return is the error shown to the user, an empty one accepts the text.
      if (text.size() != 1 || !NormalDriveLetter(text[0])) return std::string("--drive takes one drive letter");
      // Rewrites the argument in place, so the option stores the normalized letter. This works
      // because the options attach the validator with transform(); check() would discard the
      // change.
      text = std::string(1, *NormalDriveLetter(text[0]));
      return std::string();
    },
    "LETTER");

constexpr const char* kThreadsHelp = "Threads the scan and its listing take, 1 for one thread only (default: one a core, at most 8)";

// "--threads N": a count of threads the engine's work may take.
CLI::Option* AddThreadsOption(CLI::App* command, unsigned& threads) {
  return command->add_option("--threads", threads, kThreadsHelp)
      ->check(CLI::Range(MIN_THREAD_COUNT, MAX_THREAD_COUNT))
      ->type_name("N");
}

// Everything the command line can ask for, and the commands it is parsed into.
struct CommandLine {
  ScanCommandOptions scan;
  std::string scanDrive;
  bool noLongNames = false;
  RecoverOptions recover;
  std::string recoverDrive;
  bool noTimes = false;
  std::vector<std::string> drives;
  std::string helpTopic;
  CLI::App* scanCommand = nullptr;
  CLI::App* recoverCommand = nullptr;
  CLI::App* drivesCommand = nullptr;
  CLI::App* helpCommand = nullptr;
};

void AddScanCommand(CLI::App& app, CommandLine& line) {
  ScanCommandOptions& scan = line.scan;
  CLI::App* scanCommand = app.add_subcommand("scan", "List the deleted files and directories of a volume");
  scanCommand->add_flag("--json", scan.json, "Print one JSON object (schema 2, see the manual)");
  scanCommand->add_flag("--no-long-names", line.noLongNames, "Show deleted files under their short names");
  scanCommand->add_flag("--deep", scan.deep,
                        "Also search the free clusters for lost clusters of deleted directories (reads the volume)");
  scanCommand->add_option("--drive", line.scanDrive, "Scan this drive (default: the first volume)")->transform(kDriveLetter)->type_name("LETTER");
  scanCommand->add_flag("--check", scan.check,
                        "Check each deleted file's content against its format, read in place (writes nothing)");
  scanCommand->add_flag("-q,--quiet", scan.quiet, "No progress line and no hints");
  scanCommand->add_flag("--stats", scan.stats, "Print the bytes and read calls the scan took to stderr");
  AddThreadsOption(scanCommand, scan.threads);
  scanCommand->add_option("drives", scan.drives, "IMAGE, DEVICE or L=PATH (none: the machine's drives, with --drive)")->type_name("ARG");
  scanCommand->footer(kExitStatus);
  line.scanCommand = scanCommand;
}

// An option that takes one value each time it is given, every time kept.
CLI::Option* AddRepeated(CLI::App* command, const std::string& name, std::vector<std::string>& values,
                         const std::string& description, const std::string& typeName) {
  return command->add_option(name, values, description)
      ->type_name(typeName)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void AddRecoverCommand(CLI::App& app, CommandLine& line) {
  RecoverOptions& recover = line.recover;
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
  AddRepeated(recoverCommand, "--path", recover.selection.paths, "The record of this path, even if it names a host file",
              "PATH");
  AddRepeated(recoverCommand, "--under", recover.selection.under, "Every deleted file below this directory record",
              "DIR");
  AddRepeated(recoverCommand, "--match", recover.selection.globs, "Deleted files whose record path matches the pattern",
              "GLOB");
  recoverCommand->add_flag("--flat", recover.flat, "Every file straight into DIR, not in the volume's tree");
  recoverCommand->add_flag("--no-times", line.noTimes, "Leave the files' times as the copy made them");
  recoverCommand->add_flag("-n,--dry-run", recover.dryRun, "Print where each file would go; write nothing");
  recoverCommand->add_flag("--check", recover.check,
                           "Check each recovered file's content against its format, name the damaged ones and sum up");
  recoverCommand->add_option("--report", recover.report, "Write a JSON report of every selected file")
      ->type_name("FILE");
  recoverCommand->add_option("--drive", line.recoverDrive, "Recover from this drive (default: the first volume)")
      ->transform(kDriveLetter)->type_name("LETTER");
  recoverCommand->add_flag("-q,--quiet", recover.quiet, "No progress line and no per-file lines");
  AddThreadsOption(recoverCommand, recover.threads)->description("Threads the scan takes, 1 for one thread only (default: one a core, at most 8)");
  recoverCommand->add_option("arguments", recover.arguments,
                             "IMAGE, DEVICE or L=PATH, and record paths (\"?\" for a lost first character)")
      ->type_name("ARG");
  recoverCommand->footer(kExitStatus);
  line.recoverCommand = recoverCommand;
}

void AddDrivesAndHelpCommands(CLI::App& app, CommandLine& line) {
  line.drivesCommand =
      app.add_subcommand("drives", "List the drives the arguments give (or the machine's devices) and what each partition holds");
  line.drivesCommand->add_option("drives", line.drives, "IMAGE, DEVICE or L=PATH (none: every block device of the machine)")->type_name("ARG");
  line.drivesCommand->footer(kExitStatus);
  line.helpCommand = app.add_subcommand("help", "Show the help of the program or of one command");
  line.helpCommand->add_option("command", line.helpTopic, "scan, recover or drives");
}

// `help` and `help COMMAND`.
int ShowHelp(CLI::App& app, const std::string& topic) {
  if (topic.empty()) {
    std::cout << app.help();
    return EXIT_DONE;
  }
  try {
    std::cout << app.get_subcommand(topic)->help(kProgram);
    return EXIT_DONE;
  } catch (const CLI::OptionNotFound&) {
    std::cerr << kProgram << ": no command " << topic << "; try " << kProgram << " --help\n";
    return EXIT_USAGE;
  }
}

// Runs the command the line was parsed into.
int RunCommand(CLI::App& app, CommandLine& line) {
  if (line.helpCommand->parsed()) return ShowHelp(app, line.helpTopic);
  if (line.scanCommand->parsed()) {
    line.scan.drive = line.scanDrive.empty() ? 0 : line.scanDrive[0];
    line.scan.findLongNames = !line.noLongNames;
    return RunScanCommand(line.scan, std::cout, std::cerr);
  }
  if (line.recoverCommand->parsed()) {
    line.recover.drive = line.recoverDrive.empty() ? 0 : line.recoverDrive[0];
    line.recover.setTimes = !line.noTimes;
    return RunRecoverCommand(line.recover, std::cout, std::cerr);
  }
  return RunDrivesCommand(line.drives, std::cout, std::cerr);
}

int Run(int argc, char** argv) {
  CLI::App app{"Finds deleted files on FAT12, FAT16 and FAT32 volumes and recovers them.\n" +
                   std::string(kDrivesText),
               kProgram};
  app.set_version_flag("-V,--version", std::string(kProgram) + " " + SV_VERSION);
  app.require_subcommand(1, 1);
  app.footer(kExitStatus);
  app.get_formatter()->column_width(30);
  CommandLine line;
  AddScanCommand(app, line);
  AddRecoverCommand(app, line);
  AddDrivesAndHelpCommands(app, line);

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
  return RunCommand(app, line);
}
}  // namespace

int main(int argc, char** argv) {
  GrowThreadHeapsInLargeSteps();
  RunSignals::IgnoreWriteFaults();
  // Nothing ends on an uncaught exception: running out of memory on a huge or hostile
  // volume is a clear message and exit status 1.
  try {
    // The C++ streams alone write the output; they need not stay in step with stdio.
    // (Their own buffers are allocated here: too little memory fails already.)
    std::ios::sync_with_stdio(false);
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
