#include "cli/ScanCommand.h"

#include "cli/DriveSession.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptSignal.h"
#include "cli/MissingAreaText.h"
#include "cli/ScanContentChecks.h"
#include "cli/ScanProgressLine.h"
#include "cli/ScanReport.h"
#include "platform/TextEscape.h"
#include "volume/FatScannerCore.h"

int RunScanCommand(const ScanCommandOptions& options, std::ostream& out, std::ostream& err) {
  TerminalProgress line(err, !options.quiet && TerminalProgress::StderrIsTerminal());
  DriveSession session;
  const DriveSession::ProgressFactory progress = [&line]() -> std::unique_ptr<ScanProgress> {
    if (!line.Enabled()) return nullptr;
    return std::make_unique<ScanProgressLine>(line);
  };
  // libblkid's answer comes while the scan runs (both only read the volume), unless the
  // scan is to take one thread.
  session.threads = options.threads;
  if (const int status = session.Open(options.drives, options.drive, progress, err, options.threads != 1);
      status != EXIT_DONE) {
    return status;
  }
  // The records are only written out: the scanner hands them over one at a time.
  session.document->recordsForOutputOnly = 1;
  // Ctrl+C stops the scan at its next directory; nothing of a scan that did not end is
  // listed, so no output can be taken for a whole one.
  const InterruptSignal interrupt;
  session.document->stopRequested = [] { return InterruptSignal::Received(); };
  session.Scan(options.findLongNames, options.deep);
  line.Erase();
  if (InterruptSignal::Received()) {
    err << "scan interrupted: nothing was listed\n";
    session.KeepDocumentUntilExit();
    return InterruptSignal::kExitStatus;
  }
  if (const int status = session.RefusedAsNotFat(err); status != EXIT_DONE) return status;

  ScanReport report;
  report.drive = session.letter;
  report.fileSystem = session.document->CurrentFileSystem();
  report.messages = session.user.messages;
  report.recordCount = session.document->CurrentRecordCount();
  if (const FatScannerCore* scanner = session.document->CurrentScanner(); scanner != nullptr) {
    report.notListed = scanner->notListed;
    report.lostSearch = scanner->lostSearch;
    if (scanner->scanTree) {
      report.records = ScanRecords(*scanner->scanTree);
    } else if (scanner->entries) {
      report.records = ScanRecords(*scanner->entries);
    }
  }
  std::vector<ContentVerdict> contents;
  // The in-place read follows the FAT's gather rule; an exFAT volume's files are gathered
  // otherwise and are not checked here.
  FatScannerCore* scanner = session.document->CurrentScanner();
  if (options.check && scanner != nullptr && report.fileSystem.rfind("FAT", 0) == 0) {
    contents = ScanContentChecks(options.threads).Run(*scanner, report.records);
    report.contents = &contents;
  } else if (options.check && !report.fileSystem.empty() && !options.quiet) {
    err << "--check: the files of a " << report.fileSystem << " volume are not checked\n";
  }
  ScanWriting writing;
  writing.threads = options.threads;
  if (options.json) {
    WriteScanJson(report, out, writing);
  } else {
    for (const std::string& message : report.messages) err << message << "\n";
    const FatScannerCore* scanner = session.document->CurrentScanner();
    if (session.document->CurrentScanOpened()) {
      WriteScanText(report, out, writing);
    } else if (scanner != nullptr) {
      // A volume that was not scanned gets no listing, only what kept it from the scan.
      if (const std::string missing = MissingAreaText(*scanner); !missing.empty()) err << missing << "\n";
    }
  }
  out.flush();
  const std::vector<std::string> others = session.OtherDrives();
  if (!others.empty() && !options.quiet) {
    err << "Scanned " << session.letter << ":; the arguments give further drives:";
    for (const std::string& other : others) err << " " << EscapeForTerminal(other);
    err << ". Choose one with --drive LETTER (salvexa-vantro-cli drives lists them).\n";
  }
  const HANDLE device = session.document->device;
  if (options.stats && device != nullptr) {
    err << "bytes read: " << device->BytesRead() << ", read calls: " << device->ReadCalls() << "\n";
  }
  const int status = report.messages.empty() && session.document->CurrentScanOpened() ? EXIT_DONE : EXIT_NOT_DONE;
  session.KeepDocumentUntilExit();
  return status;
}
