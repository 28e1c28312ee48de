#include "cli/RecoverCliCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <new>
#include <set>

#include "cli/DriveSession.h"
#include "cli/ExitStatus.h"
#include "cli/OutputDirectory.h"
#include "cli/RecoverFileOutcome.h"
#include "cli/RecoverOutputPlan.h"
#include "cli/RecoveredContentChecks.h"
#include "cli/RecoveryReport.h"
#include "cli/RunSignals.h"
#include "cli/ScanProgressLine.h"
#include "cli/TerminalProgress.h"
#include "document/DestinationCheck.h"
#include "document/RecoverCommand.h"
#include "platform/DriveMounts.h"
#include "platform/HostPath.h"
#include "platform/InstalledDriveTable.h"
#include "platform/TextEscape.h"
#include "scan/DeletedEntry.h"

namespace {
// A message on one line: its line feeds become spaces, control characters are escaped.
std::string OneLine(std::string message) {
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  return EscapeControlCharacters(message);
}

// Whether the report path lies on a file system that the scanned volume backs (mounted
// directly, through a loop device or by FUSE): the report would be written into it.
bool ReportOnTheVolume(const DriveSession& session, const std::string& report) {
  if (report.empty() || session.document == nullptr || session.letter == 0) return false;
  std::error_code error;
  const std::string absolute = std::filesystem::absolute(report, error).string();
  return !error && IsOnDriveMount(absolute, InstalledDriveTable().Slot(session.letter));
}

bool RefuseReportOnTheVolume(const DriveSession& session, const std::string& report, std::ostream& err) {
  if (!ReportOnTheVolume(session, report)) return false;
  err << "--report: " << EscapeForTerminal(report)
      << " lies on a file system that the volume recovered from holds; the volume is only ever read\n";
  return true;
}

// One recover command from the scan on: the plan of where every file goes, the run
// through the recover command, and the per-file report.
class RecoverCliRun {
 public:
  RecoverCliRun(const RecoverOptions& options, const std::string& destination, DriveSession& session,
                std::ostream& out, std::ostream& err)
      : options_(options),
        destination_(destination),
        session_(session),
        entries_(*session.document->CurrentEntries()),
        out_(out),
        err_(err),
        progress_(err, !options.quiet && TerminalProgress::StderrIsTerminal()),
        plan_(entries_, options.flat),
        outcomes_(options.setTimes, !options.report.empty()) {}

  int Run(const std::vector<int32_t>& selection);

 private:
  // Where each file would go; nothing is made, not even the destination.
  int DryRun(const std::vector<int32_t>& selection);
  // Directories chosen by index are not attempted by the recover command.
  void ReportDirectories(const std::vector<int32_t>& selection);
  // The recover command over the selection, each file placed by the plan.
  RecoverRun RecoverFiles(const std::vector<int32_t>& selection);
  // The destination dialog's part: the destination checked, made and opened.
  void ChooseDestination();
  // Files the run never reached: the run stopped, or never started; reason says why.
  void ReportNotReached(const std::vector<int32_t>& selection, bool ran, const std::string& reason);
  // The recover command's messages: its refusals and warnings on stderr, its report on
  // stdout.
  void PrintMessages();
  // Ends the report and gives the exit status.
  int End(const RecoverRun& run, bool outOfMemory);

  // Plans the file at index and enters its output directory: false, with refusal_ set,
  // when it cannot go there.
  bool Before(int32_t index, RecoverTarget& target);
  void After(int32_t index, int code, const RecoverTarget& target);
  void Finish(const FileOutcome& outcome);
  void ShowProgress();

  const RecoverOptions& options_;
  const std::string destination_;  // absolute host path
  DriveSession& session_;
  CDeletedEntryArray& entries_;
  std::ostream& out_;
  std::ostream& err_;
  TerminalProgress progress_;
  RecoveryReport report_;
  OutputDirectory output_;
  RecoverOutputPlan plan_;
  RecoverFileOutcome outcomes_;
  RecoveredContentChecks contents_;
  std::string refusal_;
  bool accepted_ = true;  // the destination was accepted and opened

  std::vector<int32_t> selection_;
  // The records that have their outcome, so that the last loop of Run does not report them again.
  std::set<int32_t> reported_;
  uint64_t filesDone_ = 0;
  uint64_t filesTotal_ = 0;
  uint64_t bytesDone_ = 0;
  uint64_t bytesTotal_ = 0;
  uint64_t notWhole_ = 0;
  bool silent_ = false;  // no per-file lines: the run never started, and its message says why
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void RecoverCliRun::ShowProgress() {
  if (!progress_.Enabled()) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(bytesDone_) / seconds : 0;
  std::string text = "Recovering: " + std::to_string(filesDone_) + " of " + std::to_string(filesTotal_) +
                     " files, " + TerminalProgress::Bytes(bytesDone_) + " of " + TerminalProgress::Bytes(bytesTotal_);
  // The bytes left divided by the average rate since the start: with 300 of 900 MB done in 3 s,
  // the rate is 100 MB/s and 6 s are left. The min keeps the unsigned difference from wrapping
  // around when more is done than was planned.
  if (rate > 0) {
    text += ", " + TerminalProgress::Bytes(static_cast<uint64_t>(rate)) + "/s, " +
            TerminalProgress::Duration(static_cast<double>(bytesTotal_ - std::min(bytesDone_, bytesTotal_)) / rate) +
            " left";
  }
  progress_.Update(text);
}

void RecoverCliRun::Finish(const FileOutcome& outcome) {
  reported_.insert(outcome.index);
  ++filesDone_;
  bytesDone_ += outcome.size;
  report_.Add(outcome);
  const bool substitute = outcome.result == "recovered" && !outcome.message.empty();
  if (substitute && !options_.quiet) {
    // Recovered whole, under another name than the record's: the line says which.
    progress_.Erase();
    err_ << EscapeForTerminal(outcome.path) << ": " << outcome.result << ": " << outcome.message;
    if (outcome.output) err_ << " (" << EscapeForTerminal(*outcome.output) << ")";
    err_ << "\n";
  }
  if (options_.check && outcome.content && outcome.content->state == ContentState::kDamaged && !options_.quiet) {
    progress_.Erase();
    err_ << EscapeForTerminal(outcome.path) << ": " << outcome.content->Text() << ": "
         << EscapeForTerminal(outcome.content->what);
    if (outcome.output) err_ << " (" << EscapeForTerminal(*outcome.output) << ")";
    err_ << "\n";
  }
  if (outcome.result != "recovered") {
    ++notWhole_;
    if (!options_.quiet && !silent_) {
      progress_.Erase();
      err_ << EscapeForTerminal(outcome.path) << ": " << outcome.result << ": " << outcome.message;
      if (outcome.output) err_ << " (" << EscapeForTerminal(*outcome.output) << ")";
      err_ << "\n";
    }
  }
  ShowProgress();
}

bool RecoverCliRun::Before(int32_t index, RecoverTarget& target) {
  plan_.Plan(index);
  refusal_.clear();
  if (RunSignals::Stop().load() != 0) {
    refusal_ = "not attempted: the run was interrupted";
    return false;
  }
  if (!output_.Enter(plan_.Components(), refusal_)) return false;
  // The writer creates the file in the directory opened here, not in whatever the path
  // names by the time it gets there; so the directory's path may be of any length.
  target.directory = output_.Descriptor();
  target.directoryGeneration = output_.Generation();
  target.shownDirectory = output_.HostPath();
  target.stop = &RunSignals::Stop();
  plan_.SkipTakenNumbers(output_.Descriptor());
  if (plan_.TakenByAnotherSpelling(output_.Descriptor())) plan_.TakeNextNumber(output_.Descriptor());
  if (!plan_.OwnName()) target.name = plan_.Name();
  return true;
}

void RecoverCliRun::After(int32_t index, int code, const RecoverTarget& target) {
  FileOutcome outcome = outcomes_.AfterWrite(index, entries_[index], plan_.RecordPath(), code, plan_.Name(), target,
                                             output_.Descriptor(), output_.HostPath());
  if (outcome.output) plan_.NoteWritten(outcome.outputName);
  // Checked for --check and for the report. The file's own name tells its format, whatever
  // name it was written under.
  const DeletedEntry& record = entries_[index];
  if ((options_.check || !options_.report.empty()) && outcome.output && outcome.result == "recovered") {
    outcome.content = contents_.Check(output_.Descriptor(), outcome.outputName,
                                      std::string(record.name, strnlen(record.name, sizeof record.name)));
  }
  Finish(outcome);
}

int RecoverCliRun::DryRun(const std::vector<int32_t>& selection) {
  for (const int32_t index : selection) {
    plan_.Plan(index);
    const std::string target = plan_.HostPathUnder(destination_);
    plan_.NoteWritten(plan_.Name());
    const DeletedEntry& record = entries_[index];
    out_ << EscapeForTerminal(plan_.RecordPath()) << " -> " << EscapeForTerminal(target)
         << (RecoverOutputPlan::UsableHere(plan_.Name()) ? "" : " (under a substitute name)") << "\n";
    FileOutcome outcome = RecoverFileOutcome::Of(index, record, plan_.RecordPath(),
                                                 record.kind == ENTRY_DELETED_FILE ? "recovered" : "failed",
                                                 "dry run: nothing was written");
    outcome.output = target;
    report_.Add(outcome);
  }
  return report_.Close() ? EXIT_DONE : EXIT_NOT_DONE;
}

void RecoverCliRun::ReportDirectories(const std::vector<int32_t>& selection) {
  for (const int32_t index : selection) {
    if (entries_[index].kind == ENTRY_DELETED_FILE) continue;
    plan_.WalkTo(index);
    FileOutcome outcome;
    outcome.index = index;
    outcome.path = plan_.RecordPath();
    outcome.condition = "fair";
    outcome.result = "failed";
    outcome.message = "a directory: recover what it holds with --under";
    Finish(outcome);
  }
  plan_.Restart();
}

void RecoverCliRun::ChooseDestination() {
  CDezUzerDoc& document = *session_.document;
  DestinationFailure failure;
  if (!AcceptDestination(document, DestinationDrivePath(destination_), failure)) {
    accepted_ = false;
    document.destinationCancelled = 1;
    if (failure.path.empty()) return;
    // The check names the directory by its drive path and gives no cause: the line says
    // both as the user knows them.
    std::string hostPath = failure.path;
    MapDrivePath(failure.path, hostPath);
    session_.user.messages.back() = "Could not create directory " + hostPath +
                                    (failure.error != 0 ? std::string(": ") + std::strerror(failure.error) : "");
    return;
  }
  std::string error;
  if (!output_.Open(WithoutTrailingSteps(destination_), error)) {
    accepted_ = false;
    document.ShowMessage("Cannot open " + destination_ + ": " + error, MessageIcon::kWarning);
    document.destinationCancelled = 1;
  }
}

RecoverRun RecoverCliRun::RecoverFiles(const std::vector<int32_t>& selection) {
  RecoverFileHooks hooks;
  hooks.before = [this](int32_t index, RecoverTarget& target) {
    if (Before(index, target)) return true;
    Finish(RecoverFileOutcome::Of(index, entries_[index], plan_.RecordPath(), "failed", refusal_));
    return false;
  };
  hooks.after = [this](int32_t index, int code, const RecoverTarget& target) { After(index, code, target); };
  hooks.shownDestination = destination_;
  return RecoverSelected(*session_.document, selection, [this] { ChooseDestination(); }, hooks);
}

void RecoverCliRun::ReportNotReached(const std::vector<int32_t>& selection, bool ran, const std::string& reason) {
  silent_ = !ran;
  for (const int32_t index : selection) {
    if (reported_.count(index) != 0) continue;
    plan_.WalkTo(index);
    Finish(RecoverFileOutcome::Of(index, entries_[index], plan_.RecordPath(), "failed", reason));
  }
}

void RecoverCliRun::PrintMessages() {
  const CollectingUser& user = session_.user;
  for (size_t i = 0; i < user.messages.size(); ++i) {
    const bool warning = i < user.icons.size() && user.icons[i] == MessageIcon::kWarning;
    (warning ? err_ : out_) << OneLine(user.messages[i]) << "\n";
  }
  if (options_.check && contents_.Checked() > 0) out_ << contents_.SummaryLine() << "\n";
}

int RecoverCliRun::End(const RecoverRun& run, bool outOfMemory) {
  const int signal = RunSignals::Stop().load();
  std::string reason = run.ran ? "not attempted: the run stopped" : "not attempted";
  if (signal != 0) reason = "not attempted: the run was interrupted";
  if (outOfMemory) reason = "not attempted: memory ran out";
  ReportNotReached(selection_, run.ran || signal != 0 || outOfMemory, reason);
  progress_.Erase();
  if (signal != 0) {
    report_.SetInterrupted(RunSignals::Name(signal));
    err_ << "recover: interrupted by " << RunSignals::Name(signal) << "; every file not recovered whole is named above\n";
  }
  if (outOfMemory) {
    report_.SetFailure("out of memory");
    err_ << "recover: out of memory; every file not recovered whole is named above\n";
  }
  const bool reportWritten = report_.Close();
  if (!reportWritten) err_ << "the report " << EscapeForTerminal(options_.report) << " could not be written whole\n";
  if (signal != 0) return EXIT_SIGNAL_BASE + signal;
  if (!accepted_) return EXIT_USAGE;
  return run.ran && notWhole_ == 0 && run.notRecovered == 0 && run.recovered > 0 && reportWritten && !outOfMemory
             ? EXIT_DONE
             : EXIT_NOT_DONE;
}

int RecoverCliRun::Run(const std::vector<int32_t>& selection) {
  selection_ = selection;
  for (const int32_t index : selection) {
    ++filesTotal_;
    bytesTotal_ += entries_[index].fileSize;
  }
  // From here on an interrupt ends the run in order: the file in hand, the report and the
  // per-file lines are finished before the exit.
  RunSignals::StopOnInterrupt();
  if (RefuseReportOnTheVolume(session_, options_.report, err_)) return EXIT_USAGE;
  if (!options_.report.empty()) {
    std::string error;
    if (!report_.Open(options_.report, destination_, options_.dryRun, error)) {
      err_ << "cannot write the report " << EscapeForTerminal(options_.report) << ": " << error << "\n";
      return EXIT_USAGE;
    }
  }
  if (options_.dryRun) return DryRun(selection);

  ReportDirectories(selection);
  RecoverRun run;
  bool outOfMemory = false;
  try {
    run = RecoverFiles(selection);
  } catch (const std::bad_alloc&) {
    // Between files (the writer answers for its own buffers): the files done so far are
    // reported, the rest named as not attempted.
    outOfMemory = true;
    run.ran = true;
  }
  progress_.Erase();
  PrintMessages();
  return End(run, outOfMemory);
}

// Opens and scans the drives: EXIT_DONE when the scan gave records to recover from.
int ScanForRecovery(const RecoverOptions& options, const std::vector<std::string>& drives, DriveSession& session,
                    std::ostream& err) {
  TerminalProgress line(err, !options.quiet && TerminalProgress::StderrIsTerminal());
  session.threads = options.threads;
  const DriveSession::ProgressFactory progress = [&line]() -> std::unique_ptr<ScanProgress> {
    if (!line.Enabled()) return nullptr;
    return std::make_unique<ScanProgressLine>(line);
  };
  if (const int status = session.Open(drives, options.drive, progress, err); status != EXIT_DONE) return status;
  session.Scan(true, options.deep);
  line.Erase();
  for (const std::string& message : session.user.messages) err << OneLine(message) << "\n";
  const CDeletedEntryArray* entries = session.document->CurrentEntries();
  if (!session.user.messages.empty() || entries == nullptr || !session.document->CurrentScanOpened()) {
    return EXIT_NOT_DONE;
  }
  session.user.messages.clear();
  session.user.icons.clear();
  return EXIT_DONE;
}

// A report path that is there already is refused before anything is read: the report
// is only ever created new (its creation refuses one that appears meanwhile).
bool ReportPathIsNew(const std::string& report, std::ostream& err) {
  struct stat info {};
  if (report.empty() || ::lstat(report.c_str(), &info) != 0) return true;
  err << "cannot write the report " << EscapeForTerminal(report)
      << ": a file or link of that name is there already; the report is only written to a new file\n";
  return false;
}

// Why the scan gave nothing to recover from, for the report: its messages on one line.
std::string ScanFailure(const DriveSession& session) {
  std::string failure;
  for (const std::string& message : session.user.messages) failure += (failure.empty() ? "" : " ") + OneLine(message);
  return failure.empty() ? "the volume could not be scanned" : failure;
}

// A run that never got to its files still leaves its report: no files, and why ("" when
// there was nothing to recover).
void WriteFailureReport(const DriveSession& session, const RecoverOptions& options, const std::string& destination,
                        const std::string& failure, std::ostream& err) {
  if (options.report.empty()) return;
  if (RefuseReportOnTheVolume(session, options.report, err)) return;
  RecoveryReport report;
  std::string error;
  if (!report.Open(options.report, destination, options.dryRun, error)) {
    err << "cannot write the report " << EscapeForTerminal(options.report) << ": " << error << "\n";
    return;
  }
  report.SetFailure(failure);
  if (!report.Close()) err << "the report " << EscapeForTerminal(options.report) << " could not be written whole\n";
}
}  // namespace

int RunRecoverCommand(const RecoverOptions& options, std::ostream& out, std::ostream& err) {
  std::string destination;
  if (!DestinationFromArgument(options.to, destination, err)) return EXIT_USAGE;
  RecoverOptions parsed;
  std::vector<std::string> drives;
  if (!SplitRecoverArguments(options, parsed, drives, err)) return EXIT_USAGE;
  if (!OutputsAvoidTheVolume(parsed, destination, drives, err)) return EXIT_USAGE;
  if (!ReportPathIsNew(parsed.report, err)) return EXIT_USAGE;
  if (!EnoughDescriptors(err)) return EXIT_NOT_DONE;

  DriveSession session;
  int status = EXIT_NOT_DONE;
  try {
    status = ScanForRecovery(parsed, drives, session, err);
  } catch (const std::bad_alloc&) {
    WriteFailureReport(session, parsed, destination, "out of memory", err);
    throw;
  }
  if (status != EXIT_DONE) {
    WriteFailureReport(session, parsed, destination, ScanFailure(session), err);
    return status;
  }
  std::vector<int32_t> selection;
  if (!SelectRecords(*session.document->CurrentEntries(), parsed.selection, selection, err)) return EXIT_USAGE;
  if (selection.empty()) {
    out << "No files are selected.\n";
    WriteFailureReport(session, parsed, destination, "", err);
    return EXIT_NOT_DONE;
  }
  RecoverCliRun run(parsed, destination, session, out, err);
  return run.Run(selection);
}
