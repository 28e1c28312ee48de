#pragma once

// The exit status of every command: 0 done; 1 the volume could not be scanned, or some
// selected files were not recovered whole; 2 the command line was wrong (unknown option,
// missing argument, an image or device that does not exist).
constexpr int EXIT_DONE = 0;
constexpr int EXIT_NOT_DONE = 1;
constexpr int EXIT_USAGE = 2;
// A recovery stopped by a signal ends with 128 + its number: 130 SIGINT, 143 SIGTERM,
// 129 SIGHUP.
constexpr int EXIT_SIGNAL_BASE = 128;
