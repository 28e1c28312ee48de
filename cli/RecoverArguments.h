#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/RecordSelection.h"

// What `salvexa-vantro-cli recover` was asked for.
struct RecoverOptions {
  char drive = 0;                       // 0: the first volume
  std::string to;                       // host path of the destination
  bool flat = false;                    // every file straight into the destination
  bool setTimes = true;                 // modification and access times from the entry
  bool dryRun = false;
  bool quiet = false;
  bool deep = false;                    // the scan also searches for lost directory clusters
  unsigned threads = 0;                 // threads the scan takes; 0: DefaultThreadCount()
  std::string report;                   // JSON report file, "" for none
  bool check = false;                   // check each recovered file's content, name the damaged, sum up
  SelectionRequest selection;
  std::vector<std::string> arguments;   // images, devices, L=PATH, and record paths
};

// The --to text as an absolute host path: false, with the reason on err, for a drive path,
// a path holding "\", an empty text, a relative path without a working directory, or a
// destination that is a symbolic link. The link rule holds for every spelling ("lnk",
// "lnk/", "lnk/."): the directory named must be a directory of its own; the directories
// above it are taken as the system resolves them.
bool DestinationFromArgument(const std::string& to, std::string& destination, std::ostream& err);
// The path without its trailing "/" and "." steps: the directory it names, for an open
// that follows no link at its last step ("/" stays "/").
std::string WithoutTrailingSteps(std::string path);

// Refuses outputs that would write the scanned volume: the report or the destination
// that is one of the images or devices named by drives (by identity, whatever the path).
// False, with the reason on err.
bool OutputsAvoidTheVolume(const RecoverOptions& options, const std::string& destination,
                           const std::vector<std::string>& drives, std::ostream& err);

// Whether the process may open the descriptors a run takes (the volume, the destination
// and its levels, the report, one output file): false, with the reason on err, under a
// limit too small for them, so that the run is refused for that reason and not later
// under another name.
bool EnoughDescriptors(std::ostream& err);

// Parts the bare arguments into the drives (L=PATH or something on the host) and the record
// paths, which join parsed's selection. False, with the reason on err, when no drive is
// named or nothing is selected.
bool SplitRecoverArguments(const RecoverOptions& options, RecoverOptions& parsed, std::vector<std::string>& drives,
                           std::ostream& err);

// The destination as a drive-letter path: an absolute host path ("/tmp/out") is taken on
// Z:, the host root.
std::string DestinationDrivePath(const std::string& hostPath);
// True for a text in the form of a drive path ("Z:", "C:\x"), which --to refuses.
bool LooksLikeDrivePath(const std::string& text);
