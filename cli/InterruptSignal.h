#pragma once

// Ctrl+C (SIGINT) turned into a question a long command asks between its steps, so that
// it ends cleanly instead of in the middle of a write. While an object lives, SIGINT only
// sets a flag; the handler that was there before comes back when it goes.
class InterruptSignal {
 public:
  InterruptSignal();
  ~InterruptSignal();
  InterruptSignal(const InterruptSignal&) = delete;
  InterruptSignal& operator=(const InterruptSignal&) = delete;

  // True once SIGINT came while an object lived.
  static bool Received();
  // The exit status of a command that ended on SIGINT, as a shell counts it: 128 + 2.
  static constexpr int kExitStatus = 130;
};
