#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

// A block of elements that starts on a page boundary and is not zero-filled: what the
// kernel reads into it (a FAT, a run of sectors) fills it, and the kernel copies into an
// aligned buffer several times faster than into one that starts part way into a page.
template <class T>
class PageAlignedBuffer {
 public:
  static constexpr size_t kPageBytes = 4096;

  PageAlignedBuffer() = default;
  explicit PageAlignedBuffer(size_t count) { Allocate(count); }
  PageAlignedBuffer(PageAlignedBuffer&& other) noexcept
      : block_(std::move(other.block_)), size_(std::exchange(other.size_, 0)) {}
  PageAlignedBuffer& operator=(PageAlignedBuffer&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Room for count elements, their values undefined; the old contents are given up.
  // Throws std::bad_alloc when memory runs out, as a vector would.
  void Allocate(size_t count) {
    block_.reset();
    size_ = 0;
    if (count == 0) return;
    const size_t bytes = (count * sizeof(T) + kPageBytes - 1) / kPageBytes * kPageBytes;
    void* memory = std::aligned_alloc(kPageBytes, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    block_.reset(static_cast<T*>(memory));
    size_ = count;
  }

  T* data() { return block_.get(); }
  const T* data() const { return block_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return block_.get()[i]; }
  const T& operator[](size_t i) const { return block_.get()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  struct Free {
    void operator()(T* block) const { std::free(block); }
  };
  std::unique_ptr<T, Free> block_;
  size_t size_ = 0;
};
