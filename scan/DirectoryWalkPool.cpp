#include "scan/DirectoryWalkPool.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {
// Walks done ahead and not yet taken, for each worker: enough that a worker rarely waits,
// few enough that the walks held stay a small part of the scan's memory.
constexpr size_t kWalksAheadPerWorker = 32;
constexpr unsigned kMaxWorkers = 7;
}  // namespace

unsigned DirectoryWalkPool::WorkersForThisMachine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores - 1, kMaxWorkers);
}

DirectoryWalkPool::DirectoryWalkPool(const DirectoryWalk::Volume& volume, uint64_t clusterBudget, unsigned workers)
    : volume_(volume),
      clusterBudget_(clusterBudget),
      maxAhead_(kWalksAheadPerWorker * workers),
      queue_(EarlierInPreOrder{&tasks_}),
      takerChains_(volume.clusters) {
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

std::vector<DirectoryWalkPool::TaskId> DirectoryWalkPool::QueueChildren(const DirectoryWalk::Result& walk,
                                                                        const std::vector<uint32_t>& position,
                                                                        int32_t depth) {
  std::vector<TaskId> tasks;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks = QueueChildrenLocked(walk, position, depth);
  }
  queued_.notify_all();
  return tasks;
}

std::vector<DirectoryWalkPool::TaskId> DirectoryWalkPool::QueueChildrenLocked(const DirectoryWalk::Result& walk,
                                                                              const std::vector<uint32_t>& position,
                                                                              int32_t depth) {
  std::vector<TaskId> tasks(walk.directoryChildren.size(), kNoTask);
  // The scan walks none deeper than its limit.
  if (depth + 1 > SCAN_MAX_DEPTH) return tasks;
  for (size_t k = 0; k < walk.directoryChildren.size(); ++k) {
    const uint32_t child = walk.directoryChildren[k];
    const TaskId id = nextTask_++;
    Task& task = tasks_[id];
    task.position = position;
    task.position.push_back(child);
    task.directory = DirectoryWalk::ChildDirectory(walk.children[child].record, depth + 1);
    queue_.insert(id);
    tasks[k] = id;
  }
  return tasks;
}

void DirectoryWalkPool::Work() {
  ChainLengths chains(volume_.clusters);
  DirectoryWalk walk(volume_, chains, DirectoryWalk::Taken{nullptr, clusterBudget_, nullptr});
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++sleeping_;
    queued_.wait(lock, [this] { return stopping_ || (!queue_.empty() && ahead_ < maxAhead_); });
    --sleeping_;
    if (stopping_) return;
    const TaskId task = *queue_.begin();
    queue_.erase(queue_.begin());
    tasks_.at(task).state = State::kWalking;
    ++ahead_;
    WalkTask(task, walk, lock);
  }
}

void DirectoryWalkPool::WalkTask(TaskId task, DirectoryWalk& walk, std::unique_lock<std::mutex>& lock) {
  const DirectoryWalk::Directory directory = tasks_.at(task).directory;
  const std::vector<uint32_t> position = tasks_.at(task).position;
  lock.unlock();
  DirectoryWalk::Result result;
  try {
    result = walk.Walk(directory);
  } catch (...) {
    result = {};
    result.failure = std::current_exception();
  }
  lock.lock();
  Task& done = tasks_.at(task);
  if (result.loaded && result.found && !result.failure) {
    try {
      done.walked.childTasks = QueueChildrenLocked(result, position, directory.depth);
    } catch (...) {
      result.failure = std::current_exception();
    }
  }
  const auto queuedChildren = static_cast<size_t>(
      std::count_if(done.walked.childTasks.begin(), done.walked.childTasks.end(), [](TaskId t) { return t != kNoTask; }));
  done.walked.result = std::move(result);
  done.state = State::kDone;
  // Only the taker waits for walks, and only for the one it is at.
  if (awaited_ == task) done_.notify_one();
  // One worker each for the children queued: this one goes on with the first.
  for (size_t k = 1; k < queuedChildren && k <= sleeping_; ++k) queued_.notify_one();
}

DirectoryWalkPool::Walked DirectoryWalkPool::Take(TaskId task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (tasks_.at(task).state == State::kQueued) {
    queue_.erase(task);
    tasks_.at(task).state = State::kWalking;
    ++ahead_;
    DirectoryWalk walk(volume_, takerChains_, DirectoryWalk::Taken{nullptr, clusterBudget_, nullptr});
    WalkTask(task, walk, lock);
  }
  awaited_ = task;
  done_.wait(lock, [&] { return tasks_.at(task).state == State::kDone; });
  awaited_ = kNoTask;
  const bool workerHeldBack = ahead_-- >= maxAhead_ && !queue_.empty() && sleeping_ > 0;
  Walked walked = std::move(tasks_.at(task).walked);
  tasks_.erase(task);
  lock.unlock();
  if (workerHeldBack) queued_.notify_one();
  return walked;
}
