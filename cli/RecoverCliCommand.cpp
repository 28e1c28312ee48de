#include "cli/RecoverCliCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_set>

#include "cli/DriveSession.h"
#include "cli/EntryTimes.h"
#include "cli/ExitStatus.h"
#include "cli/OutputDirectory.h"
#include "cli/RecordPathWalk.h"
#include "cli/RecoveredContentChecks.h"
#include "cli/RecoveryReport.h"
#include "cli/ScanProgressLine.h"
#include "cli/Sha256File.h"
#include "cli/TerminalProgress.h"
#include "platform/HostFiles.h"
#include "platform/LocalTimeConverter.h"
#include "platform/TextEscape.h"
#include "document/DestinationCheck.h"
#include "document/RecoverCommand.h"
#include "volume/FatScannerCore.h"
#include "recovery/RecoverResult.h"
#include "scan/DeletedEntry.h"

namespace {
constexpr size_t kLongestFileName = 255;
constexpr int kFlagsUnit = 100;  // RecoverFile adds the default-name flags in hundreds

// A bare argument names a drive when it is L=PATH or something on the host; anything
// else is the path of a record.
bool NamesADrive(const std::string& argument) {
  if (argument.size() > 2 && argument[1] == '=' && std::isalpha(static_cast<unsigned char>(argument[0]))) return true;
  struct stat status {};
  return ::stat(argument.c_str(), &status) == 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A message on one line: its line feeds become spaces, control characters are escaped.
std::string OneLine(std::string message) {
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  return EscapeControlCharacters(message);
}

std::string EntryName(const DeletedEntry& record) {
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

bool UsableHere(const std::string& name) { return name.size() <= kLongestFileName && IsUsableFileName(name); }

// What EntryTime::AsLocalTime gives, through the run's converter: mktime alone would read
// the zone again for every time of every file.
std::optional<timespec> HostTime(LocalTimeConverter& converter, const EntryTime& time) {
  const std::optional<std::time_t> seconds =
      converter.ToHostTime(time.year, time.month, time.day, time.hour, time.minute, time.second);
  if (!seconds) return std::nullopt;
  timespec result{};
  result.tv_sec = *seconds;
  return result;
}

struct ResultWords {
  const char* result;
  const char* message;
  bool wroteFile;  // the writer created the output (it may hold less than the file)
};

ResultWords Describe(int base) {
  switch (base) {
    case RECOVER_OK: return {"recovered", "", true};
    case RECOVER_INCOMPLETE:
      return {"incomplete", "fragmented: not every cluster of the file could be gathered", true};
    case RECOVER_NAME_EXISTS: return {"exists", "a file or link of this name is already there; it was left untouched", false};
    case RECOVER_SPACE_IN_USE: return {"failed", "the disk space of the file is already allocated", false};
    case RECOVER_READ_FAILED: return {"failed", "a sector could not be read from the volume", true};
    case RECOVER_WRITE_FAILED: return {"failed", "the file could not be written (is the destination full?)", true};
    case RECOVER_DEST_NOT_WRITABLE: return {"failed", "the destination takes no new files", false};
    case RECOVER_NAME_INVALID: return {"failed", "no usable file name was left for it", false};
    default: return {"failed", "not recovered", false};
  }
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
        progress_(err, !options.quiet && TerminalProgress::StderrIsTerminal()) {}

  int Run(const std::vector<int32_t>& selection);

 private:
  // Walks the paths up to the record at index and plans its output directory and name.
  void Plan(int32_t index);
  std::string OutputHostPath() const;
  bool Before(int32_t index);
  void After(int32_t index, int code);
  void Finish(const FileOutcome& outcome);
  // The outcome of the deleted file at index, at the path walked to last.
  FileOutcome OutcomeOf(int32_t index, std::string result, std::string message) const;
  void ShowProgress();

  const RecoverOptions& options_;
  const std::string destination_;  // absolute host path
  DriveSession& session_;
  uint64_t handedOver_ = UINT64_MAX;  // the output directory's generation the writer holds
  CDeletedEntryArray& entries_;
  std::ostream& out_;
  std::ostream& err_;
  TerminalProgress progress_;
  RecoveryReport report_;
  OutputDirectory output_;
  RecoveredContentChecks contents_;

  RecordPathWalk walk_;
  int32_t walked_ = 0;
  std::vector<std::string> components_;  // output directory under the destination
  std::vector<int32_t> componentChain_;  // the directory records components_ come from
  std::string relative_;                 // components_ joined, each followed by "/"
  std::string name_;                     // output name planned for the current record
  std::string originalName_;
  unsigned numbered_ = 1;  // the number in name_, 1 when it is the record's own name
  std::vector<std::string> namesBefore_;  // listing before a substitute name may be chosen
  bool listed_ = false;
  std::string refusal_;
  std::unordered_set<size_t> written_;  // hashes of the output paths this run wrote
  LocalTimeConverter localTimes_;

  std::set<int32_t> reported_;
  uint64_t filesDone_ = 0;
  uint64_t filesTotal_ = 0;
  uint64_t bytesDone_ = 0;
  uint64_t bytesTotal_ = 0;
  uint64_t notWhole_ = 0;
  bool silent_ = false;  // no per-file lines: the run never started, and its message says why
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void RecoverCliRun::Plan(int32_t index) {
  for (int32_t i = walked_ + 1; i <= index; ++i) walk_.Visit(i, entries_[i]);
  walked_ = index;
  // The files of one directory come one after another: their directories are worked out
  // once. Directory records keep their names for the whole run.
  const std::vector<int32_t>& chain = walk_.Chain();
  const size_t levels = options_.flat || chain.empty() ? 0 : chain.size() - 1;
  if (levels != componentChain_.size() || !std::equal(componentChain_.begin(), componentChain_.end(), chain.begin())) {
    componentChain_.assign(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(levels));
    components_.clear();
    relative_.clear();
    for (const int32_t directory : componentChain_) {
      const std::string name = EntryName(entries_[directory]);
      // A directory name that cannot be one here is replaced by one from its record.
      components_.push_back(UsableHere(name) ? name : "DIR_" + std::to_string(directory));
      relative_ += components_.back() + "/";
    }
  }
  originalName_ = EntryName(entries_[index]);
  const std::hash<std::string> hash;
  name_ = originalName_;
  numbered_ = 1;
  for (unsigned n = 2; written_.count(hash(relative_ + name_)) != 0; ++n) {
    name_ = OutputDirectory::NumberedName(originalName_, n);
    numbered_ = n;
  }
}

std::string RecoverCliRun::OutputHostPath() const {
  std::string path = destination_;
  for (const std::string& component : components_) path += (path == "/" ? "" : "/") + component;
  return path + (path == "/" ? "" : "/") + name_;
}

void RecoverCliRun::ShowProgress() {
  if (!progress_.Enabled()) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(bytesDone_) / seconds : 0;
  std::string text = "Recovering: " + std::to_string(filesDone_) + " of " + std::to_string(filesTotal_) +
                     " files, " + TerminalProgress::Bytes(bytesDone_) + " of " + TerminalProgress::Bytes(bytesTotal_);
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
  if (outcome.content && outcome.content->state == ContentState::kDamaged && !options_.quiet) {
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

bool RecoverCliRun::Before(int32_t index) {
  Plan(index);
  refusal_.clear();
  listed_ = false;
  if (!output_.Enter(components_, refusal_)) return false;
  const std::string directory = DestinationDrivePath(output_.HostPath());
  if (directory.size() + 1 >= DESTINATION_PATH_SIZE) {
    refusal_ = "the output directory's path is longer than the " + std::to_string(DESTINATION_PATH_SIZE - 1) +
               " characters the writer takes; recover it with --flat";
    return false;
  }
  std::memcpy(session_.document->destinationPath, directory.c_str(), directory.size() + 1);
  // The writer creates the file in the directory opened here, not in whatever the path
  // names by the time it gets there.
  if (output_.Generation() != handedOver_) {
    if (FatScannerCore* scanner = session_.document->CurrentScanner(); scanner != nullptr) {
      scanner->UseDestinationDirectory(directory, output_.Descriptor());
    }
    handedOver_ = output_.Generation();
  }
  if (name_ != originalName_) {
    // A numbered name that is taken already (from before the run) moves on to the next.
    struct stat info {};
    for (unsigned n = numbered_ + 1;
         ::fstatat(output_.Descriptor(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0; ++n) {
      name_ = OutputDirectory::NumberedName(originalName_, n);
    }
    SetEntryName(entries_[index], name_.c_str());
  }
  // A name that cannot be a file name here gets a substitute from the writer: what the
  // directory held before tells which one.
  if (!UsableHere(name_)) {
    namesBefore_ = output_.Names();
    std::sort(namesBefore_.begin(), namesBefore_.end());
    listed_ = true;
  }
  return true;
}

FileOutcome RecoverCliRun::OutcomeOf(int32_t index, std::string result, std::string message) const {
  const DeletedEntry& record = entries_[index];
  FileOutcome outcome;
  outcome.index = index;
  outcome.path = walk_.Path();
  outcome.size = record.fileSize;
  outcome.condition = record.condition == 0 ? "good" : "fair";
  outcome.result = std::move(result);
  outcome.message = std::move(message);
  return outcome;
}

void RecoverCliRun::After(int32_t index, int code) {
  if (name_ != originalName_) SetEntryName(entries_[index], originalName_.c_str());
  const DeletedEntry& record = entries_[index];
  const int base = code % kFlagsUnit;
  const bool substitute = code >= kFlagsUnit;
  const ResultWords words = Describe(base);
  FileOutcome outcome = OutcomeOf(index, words.result, words.message);

  std::string written = name_;
  if (substitute) {
    written.clear();
    if (listed_) {
      for (const std::string& name : output_.Names()) {
        if (!std::binary_search(namesBefore_.begin(), namesBefore_.end(), name)) written = name;
      }
    }
    if (outcome.message.empty()) outcome.message = "written under a substitute name";
  }
  if (base == RECOVER_NAME_EXISTS) {
    outcome.message += ": " + output_.HostPath() + (output_.HostPath() == "/" ? "" : "/") + name_;
  }
  if (words.wroteFile && !written.empty()) {
    const int directory = output_.Descriptor();
    written_.insert(std::hash<std::string>()(relative_ + written));
    outcome.output = output_.HostPath() + (output_.HostPath() == "/" ? "" : "/") + written;
    if (options_.setTimes) {
      const EntryTimes times = ReadEntryTimes(record.rawEntry);
      timespec both[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
      if (times.accessed) both[0] = HostTime(localTimes_, *times.accessed).value_or(both[0]);
      if (times.modified) both[1] = HostTime(localTimes_, *times.modified).value_or(both[1]);
      ::utimensat(directory, written.c_str(), both, AT_SYMLINK_NOFOLLOW);
    }
    if (report_.IsOpen()) {
      const int fd = ::openat(directory, written.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        outcome.sha256 = Sha256OfFile(fd, outcome.bytesWritten);
        ::close(fd);
      }
    } else if (base != RECOVER_OK) {
      // A file that came back whole holds its size; the others are looked at.
      struct stat info {};
      if (::fstatat(directory, written.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        outcome.bytesWritten = static_cast<uint64_t>(info.st_size);
      }
    } else {
      outcome.bytesWritten = record.fileSize;
    }
    if (base == RECOVER_OK) outcome.content = contents_.Check(directory, written, originalName_);
  }
  Finish(outcome);
}

int RecoverCliRun::Run(const std::vector<int32_t>& selection) {
  for (const int32_t index : selection) {
    ++filesTotal_;
    bytesTotal_ += entries_[index].fileSize;
  }
  if (!options_.report.empty()) {
    std::string error;
    if (!report_.Open(options_.report, destination_, options_.dryRun, error)) {
      err_ << "cannot write the report " << EscapeForTerminal(options_.report) << ": " << error << "\n";
      return EXIT_USAGE;
    }
  }

  if (options_.dryRun) {
    // Where each file would go; nothing is made, not even the destination.
    for (const int32_t index : selection) {
      Plan(index);
      const std::string target = OutputHostPath();
      written_.insert(std::hash<std::string>()(relative_ + name_));
      const DeletedEntry& record = entries_[index];
      out_ << EscapeForTerminal(walk_.Path()) << " -> " << EscapeForTerminal(target)
           << (UsableHere(name_) ? "" : " (under a substitute name)") << "\n";
      FileOutcome outcome = OutcomeOf(index, record.kind == ENTRY_DELETED_FILE ? "recovered" : "failed",
                                      "dry run: nothing was written");
      outcome.output = target;
      report_.Add(outcome);
    }
    return report_.Close() ? EXIT_DONE : EXIT_NOT_DONE;
  }

  // Directories chosen by index are not attempted by the recover command.
  for (const int32_t index : selection) {
    if (entries_[index].kind != ENTRY_DELETED_FILE) {
      for (int32_t i = walked_ + 1; i <= index; ++i) walk_.Visit(i, entries_[i]);
      walked_ = index;
      FileOutcome outcome;
      outcome.index = index;
      outcome.path = walk_.Path();
      outcome.condition = "fair";
      outcome.result = "failed";
      outcome.message = "a directory: recover what it holds with --under";
      Finish(outcome);
    }
  }
  walk_ = RecordPathWalk{};
  walked_ = 0;

  const std::string drivePath = DestinationDrivePath(destination_);
  bool accepted = true;
  bool opened = true;
  RecoverFileHooks hooks;
  hooks.before = [this](int32_t index) {
    if (Before(index)) return true;
    Finish(OutcomeOf(index, "failed", refusal_));
    return false;
  };
  hooks.after = [this](int32_t index, int code) { After(index, code); };
  const RecoverRun run = RecoverSelected(
      *session_.document, selection,
      [&] {
        if (!AcceptDestination(*session_.document, drivePath)) {
          accepted = false;
          session_.document->destinationCancelled = 1;
          return;
        }
        std::string error;
        if (!output_.Open(destination_, error)) {
          opened = false;
          session_.document->ShowMessage("Cannot open " + destination_ + ": " + error, MessageIcon::kWarning);
          session_.document->destinationCancelled = 1;
        }
      },
      hooks);
  progress_.Erase();
  for (const std::string& message : session_.user.messages) {
    out_ << OneLine(ReplaceAll(message, drivePath, destination_)) << "\n";
  }
  if (contents_.Checked() > 0) out_ << contents_.SummaryLine() << "\n";
  // Files the run never reached: the run stopped, or never started.
  silent_ = !run.ran;
  for (int32_t index : selection) {
    if (reported_.count(index) != 0) continue;
    for (int32_t i = walked_ + 1; i <= index; ++i) walk_.Visit(i, entries_[i]);
    walked_ = std::max(walked_, index);
    Finish(OutcomeOf(index, "failed", run.ran ? "not attempted: the run stopped" : "not attempted"));
  }
  progress_.Erase();
  const bool reportWritten = report_.Close();
  if (!reportWritten) err_ << "the report " << EscapeForTerminal(options_.report) << " could not be written whole\n";
  if (!accepted || !opened) return EXIT_USAGE;
  return run.ran && notWhole_ == 0 && run.notRecovered == 0 && run.recovered > 0 && reportWritten ? EXIT_DONE
                                                                                                   : EXIT_NOT_DONE;
}
}  // namespace

std::string DestinationDrivePath(const std::string& hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return hostPath;
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool LooksLikeDrivePath(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

int RunRecoverCommand(const RecoverOptions& options, std::ostream& out, std::ostream& err) {
  if (LooksLikeDrivePath(options.to)) {
    err << "--to takes a host path (absolute, or relative to the working directory), not a drive path such as "
        << EscapeForTerminal(options.to) << "\n";
    return EXIT_USAGE;
  }
  if (options.to.find('\\') != std::string::npos) {
    err << "--to: a destination path holding \"\\\" cannot be used\n";
    return EXIT_USAGE;
  }
  std::string destination = options.to;
  if (destination.empty()) {
    err << "--to takes the destination directory\n";
    return EXIT_USAGE;
  }
  if (destination[0] != '/') {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) {
      err << "the working directory cannot be found for the relative --to path\n";
      return EXIT_USAGE;
    }
    destination = std::string(here) + (std::strcmp(here, "/") == 0 ? "" : "/") + destination;
    std::free(here);
  }

  RecoverOptions parsed = options;
  std::vector<std::string> drives;
  for (const std::string& argument : options.arguments) {
    if (NamesADrive(argument)) {
      drives.push_back(argument);
    } else {
      parsed.selection.paths.push_back(argument);
    }
  }
  if (drives.empty()) {
    err << "recover: name the image or device to recover from";
    if (!options.arguments.empty()) {
      err << " (" << EscapeForTerminal(options.arguments.back()) << " names nothing on the host)";
    }
    err << "\n";
    return EXIT_USAGE;
  }
  if (parsed.selection.Empty()) {
    err << "recover: choose the files with --all, --index, --path, --under, --match or record paths\n";
    return EXIT_USAGE;
  }

  TerminalProgress line(err, !options.quiet && TerminalProgress::StderrIsTerminal());
  DriveSession session;
  const DriveSession::ProgressFactory progress = [&line]() -> std::unique_ptr<ScanProgress> {
    if (!line.Enabled()) return nullptr;
    return std::make_unique<ScanProgressLine>(line);
  };
  if (const int status = session.Open(drives, parsed.drive, progress, err); status != EXIT_DONE) return status;
  session.Scan(true, options.deep);
  line.Erase();
  for (const std::string& message : session.user.messages) err << OneLine(message) << "\n";
  const CDeletedEntryArray* entries = session.document->CurrentEntries();
  if (!session.user.messages.empty() || entries == nullptr || !session.document->CurrentScanOpened()) {
    return EXIT_NOT_DONE;
  }
  session.user.messages.clear();

  std::vector<int32_t> selection;
  if (!SelectRecords(*entries, parsed.selection, selection, err)) return EXIT_USAGE;
  if (selection.empty()) {
    out << "No files are selected.\n";
    return EXIT_NOT_DONE;
  }
  RecoverCliRun run(parsed, destination, session, out, err);
  return run.Run(selection);
}
