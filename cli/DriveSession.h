#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "scan/ScanHost.h"
#include "volume/DezUzerDoc.h"

// The document's user while the CLI runs it: messages are collected, not shown.
class CollectingUser : public DocumentUser {
 public:
  void MessageBox(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void TitleChanged(const std::string&) override {}
  void CloseApplication() override { closeRequested = true; }

  std::vector<std::string> messages;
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
  int Open(const std::vector<std::string>& drives, char requested, const ProgressFactory& progress,
           std::ostream& err);
  // Runs the document's drive command on the drive; the open's messages land in user.
  // deep: also search the free clusters for lost clusters of deleted directories.
  void Scan(bool findLongNames, bool deep = false);
  // The other raw volumes of the table, as "D: (disk.img, partition 2)", for the hint
  // that says how to pick one of them.
  std::vector<std::string> OtherDrives() const;

  CollectingUser user;
  std::unique_ptr<CDezUzerDoc> document;
  char letter = 0;
};

// The path part of a drive argument: PATH of "L=PATH", else the argument itself.
std::string DriveArgumentPath(const std::string& argument);
