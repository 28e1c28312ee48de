#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Where the writer puts one file when the caller places it itself, and the name the writer
// created. A caller that leaves it as it is gets the record's own name in the destination
// directory that the document names.
struct RecoverTarget {
  // The output name to try first instead of the record's; "" for the record's own.
  std::string name;
  // An open directory to create the file in instead of the document's destination, or -1.
  // The writer keeps a copy of it while directoryGeneration stays the same: the caller
  // changes that number whenever the descriptor may stand for another directory.
  int directory = -1;
  uint64_t directoryGeneration = 0;
  // When given, the writer looks at it before each read and stops with RECOVER_INTERRUPTED
  // once it is no longer 0 (a signal handler may set it).
  const std::atomic<int>* stop = nullptr;
  // The directory as the recover command's messages name it, "" for the destination.
  std::string shownDirectory;

  // Set by the writer: the name of the file it created, "" when it created none.
  std::string written;
};
