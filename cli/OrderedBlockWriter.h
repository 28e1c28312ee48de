#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// Writes a long listing cut into blocks: a few worker threads format blocks side by side,
// each into a string of its own, and the calling thread writes them to the stream strictly
// in block order. Only a few blocks are held at a time, so memory follows the block size,
// never the length of the listing.
class OrderedBlockWriter {
 public:
  // Appends the text of a block to text, which is empty when it is called. Called from
  // several threads at once, each time with another block.
  using FormatBlock = std::function<void(size_t block, std::string& text)>;

  // threads: worker threads formatting blocks; 1 or less formats each block on the calling
  // thread just before it is written. blocksInFlight: blocks formatted or waiting to be
  // written at most at one time (at least 1).
  OrderedBlockWriter(unsigned threads, size_t blocksInFlight);

  // Formats blocks 0 .. count - 1 and writes them to out in that order. What format throws
  // (std::bad_alloc) is thrown here, on the calling thread, once the blocks before it are
  // written and every worker has stopped.
  void Write(size_t count, const FormatBlock& format, std::ostream& out) const;

  // The worker threads for this machine: one a core, at most 8.
  static unsigned DefaultThreads();

 private:
  void WriteOnThisThread(size_t count, const FormatBlock& format, std::ostream& out) const;

  unsigned threads_;
  size_t blocksInFlight_;
};
