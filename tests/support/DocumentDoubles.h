#pragma once

#include <string>
#include <vector>

#include "document/DezUzerDoc.h"

// Stand-ins for what the window code gives the document: each records the calls it got,
// in one shared log when given one.

struct ShownMessage {
  std::string text;
  MessageIcon icon;
  bool operator==(const ShownMessage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownMessage& message);

class RecordingUser : public DocumentUser {
 public:
  void MessageBox(const std::string& text, MessageIcon icon) override { messages.push_back({text, icon}); }
  void TitleChanged(const std::string& text) override { titles.push_back(text); }
  void CloseApplication() override { ++closeRequests; }
  std::vector<std::string> Texts() const;

  std::vector<ShownMessage> messages;
  std::vector<std::string> titles;
  int closeRequests = 0;
};

class RecordingTreeView : public DocumentTreeView {
 public:
  explicit RecordingTreeView(std::vector<std::string>& log) : log_(log) {}
  void RebuildTree() override { log_.push_back("tree RebuildTree"); }
  void ClearDirectoryShown() override { log_.push_back("tree ClearDirectoryShown"); }

 private:
  std::vector<std::string>& log_;
};

class RecordingListView : public DocumentListView {
 public:
  explicit RecordingListView(std::vector<std::string>& log) : log_(log) {}
  void ClearList() override { log_.push_back("list ClearList"); }
  void ShowDirectory(int32_t index) override { log_.push_back("list ShowDirectory " + std::to_string(index)); }
  int32_t FirstRowRecord() const override { return firstRow; }

  // What FirstRowRecord answers; a test sets it beforehand, otherwise it stays -1.
  int32_t firstRow = -1;

 private:
  std::vector<std::string>& log_;
};

class RecordingSplash : public SplashScreen {
 public:
  explicit RecordingSplash(std::vector<std::string>& log) : log_(log) {}
  void Show() override { log_.push_back("splash Show"); }
  void Close() override { log_.push_back("splash Close"); }

 private:
  std::vector<std::string>& log_;
};
