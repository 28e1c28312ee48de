#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "volume/DezUzerDoc.h"

constexpr int EXIT_SCANNED = 0;
constexpr int EXIT_OPEN_FAILED = 1;
constexpr int EXIT_USAGE = 2;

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
  // Fills the drive table from the arguments and picks the drive (requested, or the first
  // raw volume). False, with the reason written to err, when that cannot be done.
  bool Open(const std::vector<std::string>& drives, char requested, std::ostream& err);
  // Runs the document's drive command on the drive; the open's messages land in user.
  void Scan(bool findLongNames);

  CollectingUser user;
  std::unique_ptr<CDezUzerDoc> document;
  char letter = 0;
};

// Reads "--drive L" at arguments[i]; advances i. False, with the reason on err, when the
// letter is missing or not a letter.
bool ParseDriveOption(const std::vector<std::string>& arguments, size_t& i, char& letter, std::ostream& err);
