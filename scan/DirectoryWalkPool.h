#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "scan/DirectoryWalk.h"

// Walks of directories the scan has not reached yet, made ahead on worker threads. The
// scan goes through the tree in pre-order, so the workers take the queued directory that
// comes first in pre-order, and only a bounded number of walks wait to be taken. Each walk
// is made as if none of its claims had been taken (the scan checks that when it takes it);
// its child directories are queued as soon as it is done. A walk that is done is taken
// without the pool's lock, so the scan does not wait on workers that queue.
class DirectoryWalkPool {
 public:
  class Task;
  using TaskHandle = std::shared_ptr<Task>;

  // volume must outlive the pool; clusterBudget is the whole scan's.
  DirectoryWalkPool(const DirectoryWalk::Volume& volume, uint64_t clusterBudget, unsigned workers);
  // Stops the workers, dropping what they walk.
  ~DirectoryWalkPool();
  DirectoryWalkPool(const DirectoryWalkPool&) = delete;
  DirectoryWalkPool& operator=(const DirectoryWalkPool&) = delete;

  // Queues the child directories of a walk of the directory at position (its child indices
  // from the root) and depth: one task for each of walk.directoryChildren, null for those
  // too deep to be walked.
  std::vector<TaskHandle> QueueChildren(const DirectoryWalk::Result& walk, const std::vector<uint32_t>& position,
                                        int32_t depth);

  struct Walked {
    DirectoryWalk::Result result;
    std::vector<TaskHandle> childTasks;  // as QueueChildren gave them: one for each directory child
  };
  // The walk of task, once: waits for it when a worker has it, walks it on this thread when
  // none has started it. Only one thread takes walks.
  Walked Take(const TaskHandle& task);

 private:
  enum class State { kQueued, kWalking, kDone };
  struct EarlierInPreOrder {
    bool operator()(const TaskHandle& a, const TaskHandle& b) const;
  };

  void Work();
  // Walks task, which this thread has taken off the queue (lock not held).
  void WalkTask(const TaskHandle& task, DirectoryWalk& walk);
  // Tasks for the child directories, not yet queued.
  static std::vector<TaskHandle> ChildTasks(const DirectoryWalk::Result& walk, const std::vector<uint32_t>& position,
                                            int32_t depth);
  // Queues tasks (lock held) and wakes workers for all but the first, which the caller's
  // thread may take itself.
  void QueueLocked(const std::vector<TaskHandle>& tasks, bool callerWorks);

  const DirectoryWalk::Volume& volume_;
  const uint64_t clusterBudget_;
  const size_t maxAhead_;  // walks begun or done and not yet taken
  std::mutex mutex_;
  std::condition_variable queued_;  // a task was queued, or one was taken, or the pool stops
  std::condition_variable done_;    // a walk the taker waits for is done
  std::set<TaskHandle, EarlierInPreOrder> queue_;
  std::atomic<size_t> ahead_{0};
  size_t sleeping_ = 0;  // workers waiting for a task
  bool stopping_ = false;
  ChainLengths takerChains_;  // the taking thread's own walks
  DirectoryWalk takerWalk_;
  std::vector<std::thread> workers_;
};

// A directory to walk and, once walked, its walk.
class DirectoryWalkPool::Task {
 private:
  friend class DirectoryWalkPool;
  std::vector<uint32_t> position;  // child indices from the root
  DirectoryWalk::Directory directory;
  std::atomic<State> state{State::kQueued};
  std::atomic<bool> awaited{false};  // the taker waits for this walk
  Walked walked;                     // written before state becomes kDone
};
