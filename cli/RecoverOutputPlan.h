#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/RecordPathWalk.h"
#include "scan/DeletedEntryArray.h"

// Where each file of a recover run goes: the directories under the destination that
// follow the volume's tree (none with --flat) and the output name, numbered ("a (2).txt")
// where this run wrote that name in that directory already. The records are walked in
// array order as the run goes, so the record paths cost the depth of the tree only.
class RecoverOutputPlan {
 public:
  RecoverOutputPlan(const CDeletedEntryArray& entries, bool flat) : entries_(entries), flat_(flat) {}

  // Moves the walk on to the record at index; indices come in increasing order, and an
  // index the walk has passed already leaves it where it is.
  void WalkTo(int32_t index);
  // Starts the walk again from the first record.
  void Restart();
  // Walks to the record at index and plans its output directory and name.
  void Plan(int32_t index);
  // A numbered name that is taken already in directory (from before the run) moves on to
  // the next number; the record's own name is left as it is.
  void SkipTakenNumbers(int directory);
  // Whether the planned name is held in directory by a file this run wrote under another
  // spelling: a destination that folds case (FAT, exFAT, CIFS) takes "A.txt" and "a.txt"
  // for one name, which it shows by finding the name in the other case as well.
  bool TakenByAnotherSpelling(int directory) const;
  // Moves on to the next number that is free in directory.
  void TakeNextNumber(int directory);
  // Notes that this run wrote name in the planned directory.
  void NoteWritten(const std::string& name);

  // The record path of the record walked to last.
  const std::string& RecordPath() const { return walk_.Path(); }
  // The planned output directory under the destination, one name a level.
  const std::vector<std::string>& Components() const { return components_; }
  // The planned output name, and whether it is the record's own.
  const std::string& Name() const { return name_; }
  bool OwnName() const { return name_ == originalName_; }
  // The planned output file's host path under destination.
  std::string HostPathUnder(const std::string& destination) const;

  // Whether name can be a file name in the destination as it is.
  static bool UsableHere(const std::string& name);

 private:
  const CDeletedEntryArray& entries_;
  const bool flat_;
  RecordPathWalk walk_;
  int32_t walked_ = 0;
  std::vector<std::string> components_;  // output directory under the destination
  std::vector<int32_t> componentChain_;  // the directory records components_ come from
  std::string relative_;                 // components_ joined, each followed by "/"
  std::string name_;                     // output name planned for the current record
  std::string originalName_;
  unsigned numbered_ = 1;                // the number in name_, 1 when it is the record's own name
  std::unordered_set<size_t> written_;   // hashes of the output paths this run wrote
  std::unordered_set<size_t> folded_;    // the same in lower case
};
