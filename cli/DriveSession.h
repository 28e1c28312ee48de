#pragma once

#include <functional>
#include <future>
#include <optional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FileSystemProbe.h"
#include "scan/ScanHost.h"
#include "document/DezUzerDoc.h"

// The document's user while the CLI runs it: messages are collected, not shown.
class CollectingUser : public DocumentUser {
 public:
  void MessageBox(const std::string& text, MessageIcon icon) override {
    messages.push_back(text);
    icons.push_back(icon);
  }
  void TitleChanged(const std::string&) override {}
  void CloseApplication() override { closeRequested = true; }

  std::vector<std::string> messages;
  std::vector<MessageIcon> icons;  // beside messages: a warning is a refusal, the rest a report
  bool closeRequested = false;
};

// The document over the drives named on the command line.
class DriveSession {
 public:
  using ProgressFactory = std::function<std::unique_ptr<ScanProgress>()>;

  // Fills the drive table from the arguments and picks the drive (requested, or the first
  // raw volume). EXIT_DONE when the drive can be scanned; else the exit status, with the
  // reason written to err: EXIT_USAGE for an argument that names nothing on the host,
  // EXIT_NOT_DONE for one that holds no FAT volume (what it holds is said).
  // identifyBeside: the file system is identified on a thread of its own while the caller
  // scans; RefusedAsNotFat then gives the answer. The scan only reads the volume, so
  // nothing is lost when its result is set aside.
  int Open(const std::vector<std::string>& drives, char requested, const ProgressFactory& progress,
           std::ostream& err, bool identifyBeside = false);
  // With identifyBeside: EXIT_NOT_DONE, with the reason written to err, when the volume
  // holds another file system than FAT; else (and without identifyBeside) EXIT_DONE.
  int RefusedAsNotFat(std::ostream& err);
  // Runs the document's drive command on the drive; the open's messages land in user.
  // deep: also search the free clusters for lost clusters of deleted directories.
  void Scan(bool findLongNames, bool deep = false);
  // The other raw volumes of the table, as "D: (disk.img, partition 2)", for the hint
  // that says how to pick one of them.
  std::vector<std::string> OtherDrives() const;
  // For a command after which the process ends: the document, with the scan's records, is
  // kept to the end of the process instead of being freed record by record, which only
  // delays the end (by a millisecond for 50,000 records). It stays reachable.
  void KeepDocumentUntilExit();

  CollectingUser user;
  // Threads the document's scans take, set before Open; 0: the document's default.
  unsigned threads = 0;

 private:
  int Refused(const std::optional<FileSystemIdentity>& identity, std::ostream& err) const;

  std::future<std::optional<FileSystemIdentity>> identity_;

 public:
  std::unique_ptr<CDezUzerDoc> document;
  char letter = 0;
};

// The path part of a drive argument: PATH of "L=PATH", else the argument itself.
std::string DriveArgumentPath(const std::string& argument);
