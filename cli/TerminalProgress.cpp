/*
 * Keeps a single status line on the stream: Update redraws it, and Erase, which the destructor
 * also calls, takes it away. The flag shown_ links them, so a line is erased just once and the
 * next Update after that draws at once.
 */
#include "cli/TerminalProgress.h"

#include <unistd.h>

#include <cstdio>

namespace {
constexpr auto kMinimumInterval = std::chrono::milliseconds(100);
constexpr const char* kEraseLine = "\r\x1b[K";
}  // namespace

TerminalProgress::TerminalProgress(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

TerminalProgress::~TerminalProgress() { Erase(); }

bool TerminalProgress::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void TerminalProgress::Update(const std::string& text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // A text that comes too early is dropped, not kept for later.
  if (shown_ && now - last_ < kMinimumInterval) return;
  last_ = now;
  shown_ = true;
  out_ << kEraseLine << text << std::flush;
}

void TerminalProgress::Erase() {
  if (!enabled_ || !shown_) return;
  out_ << kEraseLine << std::flush;
  shown_ = false;
}

std::string TerminalProgress::Bytes(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // 1234567 is divided twice to 1.234567 and prints as "1.2 MB"; past TB the number just grows.
  while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string TerminalProgress::Duration(double seconds) {
  // Rounds to the nearest second, negative input to 0: 3723.4 becomes 3723 and prints as
  // "1:02:03".
  const auto total = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0LL;
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}
