#include "cli/OrderedBlockWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr size_t kMostReserved = 1 << 20;

void WriteText(std::ostream& out, const std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
}  // namespace

// Block b is formatted into slot b % slots: a slot is taken again only once the block
// before in it was written, so each string is touched by one thread at a time. A cache line
// each: a string's size changes with every record appended, and workers filling
// neighbouring slots would otherwise slow each other down.
struct alignas(64) OrderedBlockWriter::Slot {
  std::string text;
  std::exception_ptr error;
  size_t block = 0;    // the block it holds
  bool ready = false;  // text is to be written
  bool part = false;   // ... and more of the block follows
};

struct OrderedBlockWriter::Shared {
  std::mutex mutex;
  // A condition for each kind of waiter, each woken only when it can go on: the writing
  // thread for the block it waits for, one worker for each block written, the workers
  // that handed over a part when one is taken.
  std::condition_variable readied;  // the block the writing thread waits for became ready
  std::condition_variable room;     // a block was written, or the writing stopped
  std::condition_variable taken;    // a part was written, or the writing stopped
  std::vector<Slot> slots;
  size_t next = 0;       // the next block to format
  size_t written = 0;    // blocks written whole so far
  size_t awaited = SIZE_MAX;  // the block the writing thread waits for
  bool stop = false;
};

namespace {
// Stops and joins the workers however the writing ends, also when it throws.
class Workers {
 public:
  explicit Workers(OrderedBlockWriter::Shared& shared) : shared_(shared) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers();
  std::vector<std::thread>& Threads() { return threads_; }

 private:
  OrderedBlockWriter::Shared& shared_;
  std::vector<std::thread> threads_;
};

// Thrown into a worker waiting to hand over a part when the writing has stopped.
struct Stopped {};
}  // namespace

Workers::~Workers() {
  {
    const std::lock_guard lock(shared_.mutex);
    shared_.stop = true;
  }
  shared_.room.notify_all();
  shared_.taken.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

OrderedBlockWriter::Block::Block(std::string& text, size_t partBytes, std::ostream* out, Shared* shared, Slot* slot)
    : text_(&text), partBytes_(partBytes), out_(out), shared_(shared), slot_(slot) {}

void OrderedBlockWriter::Block::WriteOutIfLarge() {
  if (text_->size() < partBytes_) return;
  if (out_ != nullptr) {
    WriteText(*out_, *text_);
    text_->clear();
    return;
  }
  // The writing thread takes the part once it reaches this block and empties the text.
  std::unique_lock lock(shared_->mutex);
  slot_->part = true;
  slot_->ready = true;
  if (shared_->awaited == slot_->block) shared_->readied.notify_one();
  shared_->taken.wait(lock, [this] { return !slot_->ready || shared_->stop; });
  if (slot_->ready) throw Stopped{};
}

OrderedBlockWriter::OrderedBlockWriter(unsigned threads, size_t blocksInFlight, size_t partBytes)
    : threads_(threads), blocksInFlight_(std::max<size_t>(blocksInFlight, 1)), partBytes_(std::max<size_t>(partBytes, 1)) {}

void OrderedBlockWriter::WriteOnThisThread(size_t count, const FormatBlock& format, std::ostream& out) const {
  std::string text;
  for (size_t index = 0; index < count; ++index) {
    text.clear();
    Block block(text, partBytes_, &out, nullptr, nullptr);
    format(index, block);
    WriteText(out, text);
  }
}

void OrderedBlockWriter::Write(size_t count, const FormatBlock& format, std::ostream& out) const {
  if (threads_ <= 1 || count <= 1) {
    WriteOnThisThread(count, format, out);
    return;
  }
  Shared shared;
  shared.slots.resize(blocksInFlight_);
  // Room for a part and a record beyond it, allocated here once: text grown by the workers
  // would come from their own allocator arenas, which keep it after the writing is done.
  for (Slot& slot : shared.slots) slot.text.reserve(std::min(partBytes_ + partBytes_ / 8, kMostReserved));
  const size_t inFlight = blocksInFlight_;
  const size_t partBytes = partBytes_;
  auto work = [&shared, &format, count, inFlight, partBytes] {
    std::unique_lock lock(shared.mutex);
    for (;;) {
      shared.room.wait(lock, [&] { return shared.stop || shared.next >= count || shared.next < shared.written + inFlight; });
      if (shared.stop || shared.next >= count) return;
      const size_t index = shared.next++;
      Slot& slot = shared.slots[index % inFlight];
      slot.block = index;
      lock.unlock();
      try {
        Block block(slot.text, partBytes, nullptr, &shared, &slot);
        format(index, block);
      } catch (const Stopped&) {
        return;
      } catch (...) {
        slot.error = std::current_exception();
      }
      lock.lock();
      slot.part = false;
      slot.ready = true;
      if (shared.awaited == index) shared.readied.notify_one();
    }
  };
  Workers workers(shared);
  try {
    for (unsigned i = 0; i < threads_; ++i) workers.Threads().emplace_back(work);
  } catch (const std::system_error&) {
    // A process out of threads still writes the listing, with the workers it has.
    if (workers.Threads().empty()) {
      WriteOnThisThread(count, format, out);
      return;
    }
  }
  for (size_t index = 0; index < count;) {
    Slot& slot = shared.slots[index % inFlight];
    bool part = false;
    {
      std::unique_lock lock(shared.mutex);
      shared.awaited = index;
      shared.readied.wait(lock, [&slot] { return slot.ready; });
      shared.awaited = SIZE_MAX;
      part = slot.part;
    }
    if (slot.error) std::rethrow_exception(slot.error);
    WriteText(out, slot.text);
    slot.text.clear();
    {
      const std::lock_guard lock(shared.mutex);
      slot.ready = false;
      if (!part) ++shared.written;
    }
    if (part) {
      shared.taken.notify_all();
    } else {
      shared.room.notify_one();
      ++index;
    }
  }
}
