#include "ui/WindowRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recovery/RecoveredFileTimes.h"
#include "document/DezUzerDoc.h"
#include "document/RecoverCommand.h"
#include "platform/HostPath.h"
#include "platform/TextEscape.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoverTarget.h"
#include "scan/DeletedEntryArray.h"
#include "scan/RecordPaths.h"
#include "ui/EntryText.h"
#include "ui/RecoveryProgressDialog.h"

namespace {
constexpr mode_t kDirectoryMode = 0777;  // the umask takes what the user wants kept private

// A directory record's name as one directory here; a name that cannot be one (empty, "."
// or "..", with a separator or a control character) is replaced by one from its record.
std::string DirectoryName(const DeletedEntry& record, int32_t index) {
  const std::string name(record.name, strnlen(record.name, sizeof record.name));
  const bool usable = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                      name.find('\\') == std::string::npos && !HoldsUnsafeCharacter(name);
  return usable ? name : "DIR_" + std::to_string(index);
}

int OpenDirectoryBelow(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), kDirectoryMode) != 0 && errno != EEXIST) return -1;
  // A link put where a directory is expected is not followed.
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
}  // namespace

WindowRecovery::WindowRecovery(CDezUzerDoc& document, QWidget* parent) : m_document(document), m_pParent(parent) {}

WindowRecovery::~WindowRecovery() { CloseDirectories(); }

void WindowRecovery::CloseDirectories() {
  if (m_nOpenDirectory >= 0 && m_nOpenDirectory != m_nDestination) ::close(m_nOpenDirectory);
  if (m_nDestination >= 0) ::close(m_nDestination);
  m_nOpenDirectory = -1;
  m_nDestination = -1;
  m_openChain.clear();
}

WindowRecoveryCounts WindowRecovery::Run(const std::vector<int32_t>& selection,
                                         const std::function<void()>& chooseDestination,
                                         const std::function<Choice()>& choice) {
  m_selection = selection;
  m_readChoice = choice;
  m_counts = {};
  RecoverFileHooks hooks;
  hooks.before = [this](int32_t index, RecoverTarget& target) { return Before(index, target); };
  hooks.after = [this](int32_t index, int result, const RecoverTarget& target) { After(index, result, target); };
  // The destination as the user typed it names it in the report; it is known once the
  // dialog is done, before the command reads it.
  const std::function<void()> choose = [&] {
    if (chooseDestination) chooseDestination();
    if (m_readChoice) m_choice = m_readChoice();
    hooks.shownDestination = m_choice.shownDestination.toStdString();
  };
  const RecoverRun run = RecoverSelected(m_document, selection, choose, hooks);
  m_counts.ran = run.ran;
  m_counts.skipped = std::max(0, static_cast<int>(selection.size()) - m_counts.recovered - m_counts.failed);
  if (m_counts.cancelled && run.ran) {
    const std::string where = m_choice.shownDestination.isEmpty() ? std::string(m_document.destinationPath)
                                                                  : m_choice.shownDestination.toStdString();
    m_document.ShowMessage("The recovery was cancelled. " + std::to_string(m_counts.recovered) +
                               " file(s) were recovered whole to:\n" + where + "\n" + std::to_string(m_counts.skipped) +
                               " selected item(s) were not attempted; no file was left half-written.",
                           MessageIcon::kInformation);
  }
  m_pProgress.reset();
  CloseDirectories();
  return m_counts;
}

void WindowRecovery::StartProgress() {
  const CDeletedEntryArray* entries = m_document.CurrentEntries();
  uint64_t bytes = 0;
  int files = 0;
  for (const int32_t index : m_selection) {
    if (entries == nullptr || index < 0 || index >= entries->GetSize()) continue;
    const DeletedEntry& record = (*entries)[index];
    if (record.kind != ENTRY_DELETED_FILE) continue;
    bytes += record.fileSize;
    ++files;
  }
  m_pProgress = std::make_unique<RecoveryProgressDialog>(files, bytes, m_pParent);
  m_pProgress->show();
  QCoreApplication::processEvents();
}

bool WindowRecovery::OpenDestination() {
  if (m_nDestination >= 0) return true;
  std::string host;
  if (!MapDrivePath(m_document.destinationPath, host)) return false;
  // The destination itself is the user's choice and may be a link; below it nothing is.
  m_nDestination = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  m_nOpenDirectory = m_nDestination;
  ++m_nGeneration;
  return m_nDestination >= 0;
}

int WindowRecovery::DirectoryFor(int32_t index) {
  if (!OpenDestination()) return -1;
  if (!m_choice.keepFolders) return m_nDestination;
  const CDeletedEntryArray& entries = *m_document.CurrentEntries();
  if (m_parents.empty()) m_parents = RecordParents(entries);
  std::vector<int32_t> chain;
  for (int32_t parent = index < static_cast<int32_t>(m_parents.size()) ? m_parents[static_cast<size_t>(index)] : -1;
       parent > 0; parent = m_parents[static_cast<size_t>(parent)]) {
    chain.push_back(parent);
  }
  std::reverse(chain.begin(), chain.end());
  if (chain == m_openChain && m_nOpenDirectory >= 0) return m_nOpenDirectory;
  if (m_nOpenDirectory >= 0 && m_nOpenDirectory != m_nDestination) ::close(m_nOpenDirectory);
  m_nOpenDirectory = -1;
  m_openChain.clear();
  int directory = m_nDestination;
  for (const int32_t step : chain) {
    const int below = OpenDirectoryBelow(directory, DirectoryName(entries[step], step));
    if (directory != m_nDestination) ::close(directory);
    if (below < 0) return -1;
    directory = below;
  }
  m_nOpenDirectory = directory;
  m_openChain = chain;
  ++m_nGeneration;
  return directory;
}

bool WindowRecovery::Before(int32_t index, RecoverTarget& target) {
  if (!m_pProgress) StartProgress();
  const DeletedEntry& record = (*m_document.CurrentEntries())[index];
  if (!m_pProgress->cancelled()) {
    m_pProgress->StartFile(EntryText::Name(record));
    QCoreApplication::processEvents();
  }
  if (m_pProgress->cancelled()) {
    m_counts.cancelled = true;
    return false;
  }
  const int directory = DirectoryFor(index);
  if (directory < 0) {
    ++m_counts.failed;
    m_pProgress->FileDone(record.fileSize);
    return false;
  }
  target.directory = directory;
  target.directoryGeneration = m_nGeneration;
  ++m_nAttempted;
  return true;
}

void WindowRecovery::After(int32_t index, int result, const RecoverTarget& target) {
  const DeletedEntry& record = (*m_document.CurrentEntries())[index];
  const RecoverResult split = SplitRecoverResult(result);
  if (split.base == RECOVER_OK) {
    ++m_counts.recovered;
  } else {
    ++m_counts.failed;
  }
  if (!target.written.empty() && target.directory >= 0) {
    SetRecoveredFileTimes(target.directory, target.written, record, m_localTimes);
  }
  m_pProgress->FileDone(record.fileSize);
  QCoreApplication::processEvents();
}
