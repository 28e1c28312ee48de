#include "platform/BackgroundRead.h"

#include <utility>

BackgroundRead::BackgroundRead(SectorReader read) : read_(std::move(read)), thread_([this] { Serve(); }) {}

BackgroundRead::~BackgroundRead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundRead::Start(uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
  {
    const std::lock_guard lock(mutex_);
    first_ = first;
    count_ = count;
    buffer_ = buffer;
    started_ = true;
    done_ = false;
  }
  changed_.notify_all();
}

bool BackgroundRead::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_ || !started_; });
  const bool result = done_ && result_;
  started_ = false;
  done_ = false;
  return result;
}

void BackgroundRead::Serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || (started_ && !done_); });
    if (stopping_) return;
    const uint32_t first = first_;
    const uint16_t count = count_;
    const std::span<uint8_t> buffer = buffer_;
    lock.unlock();
    bool result = false;
    try {
      result = read_(first, count, buffer);
    } catch (...) {
      // Nothing may leave the thread; the caller reads the block again itself, where a
      // failure takes its usual way.
      result = false;
    }
    lock.lock();
    result_ = result;
    done_ = true;
    changed_.notify_all();
  }
}
