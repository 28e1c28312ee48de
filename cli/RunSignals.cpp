#include "cli/RunSignals.h"

#include <csignal>

namespace {
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores into it");

void NoteStop(int signal) { stopSignal.store(signal, std::memory_order_relaxed); }

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Reads and writes in progress go on: the run looks at the flag between them.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}
}  // namespace

void RunSignals::IgnoreWriteFaults() {
  Handle(SIGPIPE, SIG_IGN);
  Handle(SIGXFSZ, SIG_IGN);
}

void RunSignals::StopOnInterrupt() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) Handle(signal, NoteStop);
}

const std::atomic<int>& RunSignals::Stop() { return stopSignal; }

const char* RunSignals::Name(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}
