#include "platform/ThreadCount.h"

#include <algorithm>
#include <thread>

unsigned DefaultThreadCount() {
  return std::clamp(std::thread::hardware_concurrency(), MIN_THREAD_COUNT, MAX_DEFAULT_THREAD_COUNT);
}
