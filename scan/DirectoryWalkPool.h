#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "scan/DirectoryWalk.h"

// Walks of directories the scan has not reached yet, made ahead on worker threads. The
// scan goes through the tree in pre-order, so the workers take the queued directory that
// comes first in pre-order, and only a bounded number of walks wait to be taken. Each walk
// is made as if none of its claims had been taken (the scan checks that when it takes it);
// its child directories are queued as soon as it is done.
class DirectoryWalkPool {
 public:
  using TaskId = uint32_t;
  static constexpr TaskId kNoTask = UINT32_MAX;

  // One worker for each core beside the scan's own, up to a few: the scan takes the walks
  // on one thread and cannot use more.
  static unsigned WorkersForThisMachine();

  // volume must outlive the pool; clusterBudget is the whole scan's.
  DirectoryWalkPool(const DirectoryWalk::Volume& volume, uint64_t clusterBudget, unsigned workers);
  // Stops the workers, dropping what they walk.
  ~DirectoryWalkPool();
  DirectoryWalkPool(const DirectoryWalkPool&) = delete;
  DirectoryWalkPool& operator=(const DirectoryWalkPool&) = delete;

  // Queues the child directories of a walk of the directory at position (its child indices
  // from the root) and depth: one task for each of walk.directoryChildren, kNoTask for those
  // too deep to be walked.
  std::vector<TaskId> QueueChildren(const DirectoryWalk::Result& walk, const std::vector<uint32_t>& position,
                                    int32_t depth);

  struct Walked {
    DirectoryWalk::Result result;
    std::vector<TaskId> childTasks;  // as QueueChildren gave them: one for each directory child
  };
  // The walk of task, once: waits for it when a worker has it, walks it on this thread when
  // none has started it. Only one thread takes walks.
  Walked Take(TaskId task);

 private:
  enum class State { kQueued, kWalking, kDone };
  struct Task {
    std::vector<uint32_t> position;
    DirectoryWalk::Directory directory;
    State state = State::kQueued;
    Walked walked;
  };
  struct EarlierInPreOrder {
    const std::unordered_map<TaskId, Task>* tasks;
    bool operator()(TaskId a, TaskId b) const { return tasks->at(a).position < tasks->at(b).position; }
  };

  void Work();
  // Walks task (lock not held), then stores the walk and queues its children (lock held).
  void WalkTask(TaskId task, DirectoryWalk& walk, std::unique_lock<std::mutex>& lock);
  std::vector<TaskId> QueueChildrenLocked(const DirectoryWalk::Result& walk, const std::vector<uint32_t>& position,
                                          int32_t depth);

  const DirectoryWalk::Volume& volume_;
  const uint64_t clusterBudget_;
  const size_t maxAhead_;  // walks begun or done and not yet taken
  std::mutex mutex_;
  std::condition_variable queued_;  // a task was queued, or one was taken, or the pool stops
  std::condition_variable done_;    // a walk is done
  std::unordered_map<TaskId, Task> tasks_;  // until taken; each stays put while others come and go
  TaskId nextTask_ = 0;
  std::set<TaskId, EarlierInPreOrder> queue_;
  size_t ahead_ = 0;
  size_t sleeping_ = 0;  // workers waiting for a task
  TaskId awaited_ = kNoTask;  // the walk the taker waits for
  bool stopping_ = false;
  ChainLengths takerChains_;  // the taking thread's own walks
  std::vector<std::thread> workers_;
};
