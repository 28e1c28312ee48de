#pragma once

#include <atomic>

// The signals of a CLI run. A closed pipe and the file-size limit are not deaths: SIGPIPE
// and SIGXFSZ are ignored for the whole process, so a write to a closed stderr or past
// RLIMIT_FSIZE fails with EPIPE or EFBIG like any other failed write. SIGINT, SIGTERM and
// SIGHUP, once a recovery has begun, only note that the run is to stop: the run ends the
// file in hand, its report and its lines itself, and exits with 128 + the signal.
class RunSignals {
 public:
  // Ignores SIGPIPE and SIGXFSZ; called once at the start.
  static void IgnoreWriteFaults();
  // From now on SIGINT, SIGTERM and SIGHUP set Stop() instead of ending the process.
  static void StopOnInterrupt();
  // The signal that asked the run to stop, 0 while none has.
  static const std::atomic<int>& Stop();
  // "SIGINT", "SIGTERM" or "SIGHUP" for those signals, else "a signal".
  static const char* Name(int signal);
};
