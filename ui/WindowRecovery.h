#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/LocalTimeConverter.h"

class CDezUzerDoc;
class QWidget;
class RecoveryProgressDialog;

// What one recovery from the window did, for the status bar.
struct WindowRecoveryCounts {
  bool ran = false;      // the files were attempted (not cancelled at the destination)
  int recovered = 0;     // written whole
  int failed = 0;        // attempted, not written whole
  int skipped = 0;       // not attempted: directories, and files after a Cancel or a stop
  bool cancelled = false;
};

// The recover command as the window runs it: a progress dialog with Cancel while files
// are copied, the files placed under their directories when "Keep folders" is on, and
// every file written given its entry's modification and access times, as the CLI does.
// Directories are made and opened one level at a time without following links, so that
// no name from the volume, and no link in the destination, leads a file outside it.
class WindowRecovery {
 public:
  struct Choice {
    bool keepFolders = false;
    QString shownDestination;  // the destination as the user typed it ("" for the document's)
  };

  WindowRecovery(CDezUzerDoc& document, QWidget* parent);
  ~WindowRecovery();
  WindowRecovery(const WindowRecovery&) = delete;
  WindowRecovery& operator=(const WindowRecovery&) = delete;

  // Runs the command on the selection; chooseDestination is the destination dialog, choice
  // what it chose beside the path (read once the dialog is done).
  WindowRecoveryCounts Run(const std::vector<int32_t>& selection, const std::function<void()>& chooseDestination,
                           const std::function<Choice()>& choice);
  // The progress dialog while files are copied, else null.
  RecoveryProgressDialog* progressDialog() const { return m_pProgress.get(); }

 private:
  bool Before(int32_t index, struct RecoverTarget& target);
  void After(int32_t index, int result, const struct RecoverTarget& target);
  bool OpenDestination();
  // The directory a record's file goes to: the destination, or with "Keep folders" the
  // directories of its path below it, made where missing. -1 when it cannot be had.
  int DirectoryFor(int32_t index);
  void CloseDirectories();
  void StartProgress();

  CDezUzerDoc& m_document;
  QWidget* m_pParent;
  std::vector<int32_t> m_selection;
  Choice m_choice;
  std::function<Choice()> m_readChoice;
  std::unique_ptr<RecoveryProgressDialog> m_pProgress;
  WindowRecoveryCounts m_counts;
  int m_nAttempted = 0;
  int m_nDestination = -1;
  std::vector<int32_t> m_parents;
  std::vector<int32_t> m_openChain;  // the directory records m_nOpenDirectory stands for
  int m_nOpenDirectory = -1;
  uint64_t m_nGeneration = 0;
  LocalTimeConverter m_localTimes;
};
