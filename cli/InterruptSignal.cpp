#include "cli/InterruptSignal.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t g_received = 0;
struct sigaction g_previous {};

extern "C" void NoteInterrupt(int) { g_received = 1; }
}  // namespace

InterruptSignal::InterruptSignal() {
  g_received = 0;
  struct sigaction action {};
  action.sa_handler = &NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // Reads and writes that the signal breaks are restarted: the command notices it at its
  // next question.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_previous);
}

InterruptSignal::~InterruptSignal() { sigaction(SIGINT, &g_previous, nullptr); }

bool InterruptSignal::Received() { return g_received != 0; }
