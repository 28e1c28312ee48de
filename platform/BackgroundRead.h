#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include "format/SectorReader.h"

// One sector read at a time on a thread of its own, beside the caller's reads. On a warm
// cache a long read of free space waits on the kernel's copy out of the page cache, not
// on the disk, and two copies side by side take little longer than one. The reader must
// allow calls from two threads at once.
class BackgroundRead {
 public:
  explicit BackgroundRead(SectorReader read);
  ~BackgroundRead();
  BackgroundRead(const BackgroundRead&) = delete;
  BackgroundRead& operator=(const BackgroundRead&) = delete;

  // Starts reading count sectors from first into buffer, which must stay untouched until
  // Wait returns. One read at a time: Wait for it before the next Start.
  void Start(uint32_t first, uint16_t count, std::span<uint8_t> buffer);
  // The started read's result, once it is done.
  bool Wait();

 private:
  void Serve();

  SectorReader read_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;  // a read waits for the thread
  bool done_ = false;     // the read is done, its result in result_
  bool result_ = false;
  bool stopping_ = false;
  uint32_t first_ = 0;
  uint16_t count_ = 0;
  std::span<uint8_t> buffer_;
  std::thread thread_;  // last: it starts once everything above is there
};
