#include "scan/DirectoryWalkPool.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {
// Walks done ahead and not yet taken, for each worker: enough that a worker rarely waits,
// few enough that the walks held stay a small part of the scan's memory.
constexpr size_t kWalksAheadPerWorker = 32;
}  // namespace

bool DirectoryWalkPool::EarlierInPreOrder::operator()(const TaskHandle& a, const TaskHandle& b) const {
  return a->position < b->position;
}

DirectoryWalkPool::DirectoryWalkPool(const DirectoryWalk::Volume& volume, uint64_t clusterBudget, unsigned workers)
    : volume_(volume),
      clusterBudget_(clusterBudget),
      maxAhead_(kWalksAheadPerWorker * workers),
      takerChains_(volume.clusters),
      takerWalk_(volume, takerChains_) {
  workers_.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (...) {
    // No thread to be had: the workers started so far go, and the taker walks everything.
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    stopping_ = false;
  }
}

DirectoryWalkPool::~DirectoryWalkPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::vector<DirectoryWalkPool::TaskHandle> DirectoryWalkPool::ChildTasks(const DirectoryWalk::Result& walk,
                                                                         const std::vector<uint32_t>& position,
                                                                         int32_t depth) {
  std::vector<TaskHandle> tasks(walk.directoryChildren.size());
  // The scan walks none deeper than its limit.
  if (depth + 1 > SCAN_MAX_DEPTH) return tasks;
  for (size_t k = 0; k < walk.directoryChildren.size(); ++k) {
    const uint32_t child = walk.directoryChildren[k];
    auto task = std::make_shared<Task>();
    task->position = position;
    task->position.push_back(child);
    task->directory = DirectoryWalk::ChildDirectory(walk.children[child].record, depth + 1);
    tasks[k] = std::move(task);
  }
  return tasks;
}

void DirectoryWalkPool::QueueLocked(const std::vector<TaskHandle>& tasks, bool callerWorks) {
  size_t queued = 0;
  for (const TaskHandle& task : tasks) {
    if (task) {
      queue_.insert(task);
      ++queued;
    }
  }
  for (size_t k = callerWorks ? 1 : 0; k < queued && k < sleeping_ + (callerWorks ? 1 : 0); ++k) queued_.notify_one();
}

std::vector<DirectoryWalkPool::TaskHandle> DirectoryWalkPool::QueueChildren(const DirectoryWalk::Result& walk,
                                                                            const std::vector<uint32_t>& position,
                                                                            int32_t depth) {
  std::vector<TaskHandle> tasks = ChildTasks(walk, position, depth);
  const std::lock_guard<std::mutex> lock(mutex_);
  QueueLocked(tasks, false);
  return tasks;
}

void DirectoryWalkPool::Work() {
  ChainLengths chains(volume_.clusters);
  DirectoryWalk walk(volume_, chains);
  for (;;) {
    TaskHandle task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      queued_.wait(lock, [this] { return stopping_ || (!queue_.empty() && ahead_.load() < maxAhead_); });
      --sleeping_;
      if (stopping_) return;
      task = *queue_.begin();
      queue_.erase(queue_.begin());
      task->state.store(State::kWalking);
      ++ahead_;
    }
    WalkTask(task, walk);
  }
}

void DirectoryWalkPool::WalkTask(const TaskHandle& task, DirectoryWalk& walk) {
  Walked walked;
  // Running out of memory here reaches the scan when it takes the walk, as on its own thread.
  try {
    walked.result = walk.Walk(task->directory, DirectoryWalk::Taken{nullptr, clusterBudget_, nullptr});
    if (walked.result.loaded && walked.result.found) {
      walked.childTasks = ChildTasks(walked.result, task->position, task->directory.depth);
      const std::lock_guard<std::mutex> lock(mutex_);
      QueueLocked(walked.childTasks, true);
    }
  } catch (...) {
    walked = {};
    walked.result.failure = std::current_exception();
  }
  task->walked = std::move(walked);
  task->state.store(State::kDone);
  // The taker marks a walk awaited before it looks at the state, and waits under the lock:
  // it either sees the walk done or is woken here.
  if (task->awaited.load()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_.notify_one();
  }
}

DirectoryWalkPool::Walked DirectoryWalkPool::Take(const TaskHandle& task) {
  if (task->state.load() == State::kQueued) {
    bool walkHere = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (task->state.load() == State::kQueued) {
        queue_.erase(task);
        task->state.store(State::kWalking);
        ++ahead_;
        walkHere = true;
      }
    }
    if (walkHere) {
      WalkTask(task, takerWalk_);
    }
  }
  task->awaited.store(true);
  if (task->state.load() != State::kDone) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return task->state.load() == State::kDone; });
  }
  Walked walked = std::move(task->walked);
  // A worker held back by the bound may go on.
  if (ahead_.fetch_sub(1) >= maxAhead_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    queued_.notify_one();
  }
  return walked;
}
