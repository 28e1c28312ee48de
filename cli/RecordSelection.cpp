/*
 * Turns the ways of asking for records into one list of indices. SelectRecords marks hits in a
 * byte per record, so overlapping requests count once and the result comes out in array order.
 * Plain indices are checked first; record paths, --under directories and globs are tested during a
 * single path walk. Paths and directories are judged only after it, since an ambiguous one shows
 * up only when all records have been seen. A failed request leaves the output list untouched, but
 * the rest are still checked, so that every reason is reported at once.
 */
#include "cli/RecordSelection.h"

#include <fnmatch.h>

#include <algorithm>

#include "cli/RecordPathWalk.h"
#include "platform/TextEscape.h"
#include "scan/DeletedEntry.h"

namespace {
bool IsDirectory(const DeletedEntry& record) {
  return record.kind == ENTRY_DIRECTORY || record.kind == ENTRY_DELETED_DIR;
}

// The byte length of the UTF-8 character starting at text[i] (1 for a stray byte).
size_t CharacterLength(const std::string& text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // A character cut off by the end of the text counts only the bytes that are there.
  length = std::min(length, text.size() - i);
  for (size_t k = 1; k < length; ++k) {
    // A byte that continues nothing ends the character early: for E2 41 the length is 1, and 41 is
    // compared on its own.
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return k;
  }
  return length;
}

// Reports a wanted path that matched no record or several.
bool ReportMatches(const char* option, const std::string& wanted, const std::vector<int32_t>& matches,
                   std::ostream& err) {
  if (matches.size() == 1) return true;
  if (matches.empty()) {
    err << "no record at " << EscapeForTerminal(wanted) << "\n";
    return false;
  }
  err << option << EscapeForTerminal(wanted) << " matches " << matches.size() << " records (indices";
  for (const int32_t index : matches) err << " " << index;
  err << "); choose one with --index\n";
  return false;
}
}  // namespace

bool RecordPathMatches(const std::string& wanted, const std::string& path) {
  size_t w = 0;
  size_t p = 0;
  while (w < wanted.size() && p < path.size()) {
    if (wanted[w] == '?') {
      ++w;
      p += CharacterLength(path, p);
    } else if (wanted[w] == path[p]) {
      ++w;
      ++p;
    } else {
      return false;
    }
  }
  // Both sides must be used up: "A?" against "A" leaves the loop with w at 1 of 2 and is no match.
  return w == wanted.size() && p == path.size();
}

bool SelectRecords(const CDeletedEntryArray& entries, const SelectionRequest& request, std::vector<int32_t>& selection,
                   std::ostream& err) {
  bool ok = true;
  std::vector<char> chosen(static_cast<size_t>(std::max(entries.GetSize(), 0)), 0);
  for (const int32_t index : request.indices) {
    // The range tests come first, because the later ones read entries[index].
    if (index <= 0 || index >= entries.GetSize() || entries[index].depth <= 0 || entries[index].kind >= ENTRY_FAILED) {
      err << "no record with index " << index << "\n";
      ok = false;
      continue;
    }
    chosen[static_cast<size_t>(index)] = 1;
  }

  // One walk over the records, paths built as it goes.
  std::vector<std::vector<int32_t>> pathMatches(request.paths.size());
  std::vector<std::vector<int32_t>> underMatches(request.under.size());
  RecordPathWalk walk;
  for (int32_t i = 1; i < entries.GetSize(); ++i) {
    const DeletedEntry& record = entries[i];
    // Comes before the filter below: a skipped record still moves the walk, and one at depth 0 or
    // less clears it.
    const std::string& path = walk.Visit(i, record);
    if (record.depth <= 0 || record.kind >= ENTRY_FAILED) continue;
    if (request.all && record.kind == ENTRY_DELETED_FILE) chosen[static_cast<size_t>(i)] = 1;
    for (size_t k = 0; k < request.paths.size(); ++k) {
      if (RecordPathMatches(request.paths[k], path)) pathMatches[k].push_back(i);
    }
    for (size_t k = 0; k < request.under.size(); ++k) {
      if (IsDirectory(record) && RecordPathMatches(request.under[k], path)) underMatches[k].push_back(i);
    }
    if (record.kind == ENTRY_DELETED_FILE) {
      for (const std::string& glob : request.globs) {
        // Without FNM_PATHNAME a "*" also crosses "/", so "*.TXT" reaches files at any depth;
        // FNM_NOESCAPE makes a backslash stand for itself.
        if (::fnmatch(glob.c_str(), path.c_str(), FNM_NOESCAPE) == 0) chosen[static_cast<size_t>(i)] = 1;
      }
    }
  }
  for (size_t k = 0; k < request.paths.size(); ++k) {
    if (ReportMatches("", request.paths[k], pathMatches[k], err)) {
      chosen[static_cast<size_t>(pathMatches[k].front())] = 1;
    } else {
      ok = false;
    }
  }
  for (size_t k = 0; k < request.under.size(); ++k) {
    if (!ReportMatches("--under ", request.under[k], underMatches[k], err)) {
      if (underMatches[k].empty()) err << "(--under takes the record path of a directory)\n";
      ok = false;
      continue;
    }
    // The records below a directory follow it, deeper than it, in the array.
    const int32_t top = underMatches[k].front();
    const int32_t depth = entries[top].depth;
    // With the directory at depth 2 and the records after it at 3, 4, 3, 2, the first three lie
    // below it and the fourth ends the loop.
    for (int32_t i = top + 1; i < entries.GetSize() && entries[i].depth > depth; ++i) {
      if (entries[i].kind == ENTRY_DELETED_FILE) chosen[static_cast<size_t>(i)] = 1;
    }
  }
  if (!ok) return false;
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (chosen[i] != 0) selection.push_back(static_cast<int32_t>(i));
  }
  return true;
}
