#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

// One line of progress on a terminal, rewritten in place at most ten times a second and
// erased at the end. Off (nothing is ever written) when the stream is no terminal or the
// user asked for quiet.
class TerminalProgress {
 public:
  TerminalProgress(std::ostream& out, bool enabled);
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // True when stderr is a terminal: the progress line is wanted there.
  static bool StderrIsTerminal();

  bool Enabled() const { return enabled_; }
  // Shows the line unless one was shown less than a tenth of a second ago. text is the
  // program's own (names from a volume never go into it).
  void Update(const std::string& text);
  // Removes the line, so that what follows starts on a clean line.
  void Erase();

  // "12.3 MB" style sizes and "1:02:03" style durations for the lines.
  static std::string Bytes(uint64_t bytes);
  static std::string Duration(double seconds);

 private:
  std::ostream& out_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};
