// Ctrl+C during a command: while the guard lives SIGINT only sets the flag the command
// asks; afterwards the handler from before is back.
#include <gtest/gtest.h>

#include <csignal>

#include "cli/InterruptSignal.h"

namespace {

volatile std::sig_atomic_t g_previousHandlerRan = 0;
extern "C" void PreviousHandler(int) { g_previousHandlerRan = 1; }

TEST(InterruptSignal, SetsTheFlagWhileItLivesAndGivesTheHandlerBackAfter) {
  struct sigaction previous {};
  previous.sa_handler = &PreviousHandler;
  sigemptyset(&previous.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGINT, &previous, &saved), 0);
  {
    const InterruptSignal guard;
    EXPECT_FALSE(InterruptSignal::Received());
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(InterruptSignal::Received());
    EXPECT_EQ(g_previousHandlerRan, 0);
  }
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(g_previousHandlerRan, 1);
  // A new guard starts without the last one's signal.
  {
    const InterruptSignal guard;
    EXPECT_FALSE(InterruptSignal::Received());
  }
  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
