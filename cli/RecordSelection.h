#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "scan/DeletedEntryArray.h"

// Which records `recover` was asked for; the ways add up.
struct SelectionRequest {
  bool all = false;                      // every deleted file
  std::vector<int32_t> indices;          // record indices as `scan --json` prints them
  std::vector<std::string> paths;        // record paths; "?" stands for any one character
  std::vector<std::string> under;        // directory records: every deleted file below them
  std::vector<std::string> globs;        // shell patterns on the paths of deleted files

  bool Empty() const { return !all && indices.empty() && paths.empty() && under.empty() && globs.empty(); }
};

// True when wanted names the record path: equal, except that each "?" of wanted stands for
// any one character (the lost first character of a deleted short name, shown as "#").
bool RecordPathMatches(const std::string& wanted, const std::string& path);

// The selected record indices in array order, each once. False, with every reason on err,
// when an index or path names no record, or a path (or --under directory) names several:
// then their indices are listed, so that one can be chosen with --index.
bool SelectRecords(const CDeletedEntryArray& entries, const SelectionRequest& request, std::vector<int32_t>& selection,
                   std::ostream& err);
