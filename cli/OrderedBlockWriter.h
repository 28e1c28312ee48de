#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// Writes a long listing cut into blocks: a few worker threads format blocks side by side,
// each into a string of its own, and the calling thread writes them to the stream strictly
// in block order. Only a few blocks are held at a time, and a block that grows large is
// written in parts, so memory follows the part size, never the length of the listing.
class OrderedBlockWriter {
 public:
  struct Shared;  // what the workers and the writing thread share
  struct Slot;    // where one block is formatted

  // The text of one block as it is formatted.
  class Block {
   public:
    std::string& Text() { return *text_; }
    // Once Text() holds partBytes or more: hands it over to be written ahead of the rest
    // of the block and empties it, after waiting until the blocks before are written.
    void WriteOutIfLarge();

   private:
    friend class OrderedBlockWriter;
    Block(std::string& text, size_t partBytes, std::ostream* out, Shared* shared, Slot* slot);

    std::string* text_;
    size_t partBytes_;
    std::ostream* out_;  // formatting on the writing thread: parts go straight out
    Shared* shared_;     // formatting on a worker: parts go through the slot
    Slot* slot_;
  };

  // Formats a block into block.Text(), which is empty when it is called. Called from
  // several threads at once, each time with another block.
  using FormatBlock = std::function<void(size_t index, Block& block)>;

  // threads: worker threads formatting blocks; 1 or less formats each block on the calling
  // thread just before it is written. blocksInFlight: blocks formatted or waiting to be
  // written at most at one time (at least 1). partBytes: the text a block holds before
  // WriteOutIfLarge writes it out.
  OrderedBlockWriter(unsigned threads, size_t blocksInFlight, size_t partBytes);

  // Formats blocks 0 .. count - 1 and writes them to out in that order. What format throws
  // (std::bad_alloc) is thrown here, on the calling thread, once the blocks before it are
  // written and every worker has stopped.
  void Write(size_t count, const FormatBlock& format, std::ostream& out) const;

 private:
  void WriteOnThisThread(size_t count, const FormatBlock& format, std::ostream& out) const;

  unsigned threads_;
  size_t blocksInFlight_;
  size_t partBytes_;
};
