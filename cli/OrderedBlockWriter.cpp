#include "cli/OrderedBlockWriter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr unsigned kMaxThreads = 8;

void WriteText(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Block b is formatted into slot b % slots: a slot is taken again only once the block
// before in it was written, so each string is touched by one thread at a time.
struct Slot {
  std::string text;
  std::exception_ptr error;
  bool ready = false;  // formatted, not yet written
};

struct Blocks {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  size_t next = 0;     // the next block to format
  size_t written = 0;  // blocks written so far
  bool stop = false;
};

// Stops and joins the workers however the writing ends, also when it throws.
class Workers {
 public:
  explicit Workers(Blocks& blocks) : blocks_(blocks) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      const std::lock_guard lock(blocks_.mutex);
      blocks_.stop = true;
    }
    blocks_.changed.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  std::vector<std::thread>& Threads() { return threads_; }

 private:
  Blocks& blocks_;
  std::vector<std::thread> threads_;
};
}  // namespace

OrderedBlockWriter::OrderedBlockWriter(unsigned threads, size_t blocksInFlight)
    : threads_(threads), blocksInFlight_(std::max<size_t>(blocksInFlight, 1)) {}

unsigned OrderedBlockWriter::DefaultThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

void OrderedBlockWriter::WriteOnThisThread(size_t count, const FormatBlock& format, std::ostream& out) const {
  std::string text;
  for (size_t block = 0; block < count; ++block) {
    text.clear();
    format(block, text);
    WriteText(out, text);
  }
}

void OrderedBlockWriter::Write(size_t count, const FormatBlock& format, std::ostream& out) const {
  if (threads_ <= 1 || count <= 1) {
    WriteOnThisThread(count, format, out);
    return;
  }
  Blocks blocks;
  blocks.slots.resize(blocksInFlight_);
  const size_t inFlight = blocksInFlight_;
  auto work = [&blocks, &format, count, inFlight] {
    std::unique_lock lock(blocks.mutex);
    for (;;) {
      blocks.changed.wait(lock, [&] { return blocks.stop || blocks.next >= count || blocks.next < blocks.written + inFlight; });
      if (blocks.stop || blocks.next >= count) return;
      const size_t block = blocks.next++;
      Slot& slot = blocks.slots[block % inFlight];
      lock.unlock();
      try {
        format(block, slot.text);
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slot.ready = true;
      blocks.changed.notify_all();
    }
  };
  Workers workers(blocks);
  try {
    for (unsigned i = 0; i < threads_; ++i) workers.Threads().emplace_back(work);
  } catch (const std::system_error&) {
    // A machine out of threads still writes the listing, with the workers it has.
    if (workers.Threads().empty()) {
      WriteOnThisThread(count, format, out);
      return;
    }
  }
  for (size_t block = 0; block < count; ++block) {
    Slot& slot = blocks.slots[block % inFlight];
    {
      std::unique_lock lock(blocks.mutex);
      blocks.changed.wait(lock, [&slot] { return slot.ready; });
    }
    if (slot.error) std::rethrow_exception(slot.error);
    WriteText(out, slot.text);
    slot.text.clear();
    {
      const std::lock_guard lock(blocks.mutex);
      slot.ready = false;
      ++blocks.written;
    }
    blocks.changed.notify_all();
  }
}
