// Work scheduled on the main loop: it runs, repeats while asked, and never
// reaches an owner that cancelled it, went away or scheduled again.
#include "platform/scheduledcall.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs the default main context until `done`, for at most 5 s.
template <typename Done>
bool Spin(Done done) {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  return done();
}

TEST(ScheduledCall, RunsWhenIdleAndRepeatsWhileAsked) {
  fw::ScheduledCall call;
  int runs = 0;
  call.WhenIdle([&] { return ++runs < 3; });
  EXPECT_TRUE(call.IsPending());
  EXPECT_EQ(runs, 0);  // not before the loop runs
  EXPECT_TRUE(Spin([&] { return !call.IsPending(); }));
  EXPECT_EQ(runs, 3);

  int timed = 0;
  fw::ScheduledCall later;
  later.After(5, [&] { return ++timed < 2; });
  EXPECT_TRUE(Spin([&] { return !later.IsPending(); }));
  EXPECT_EQ(timed, 2);
}

TEST(ScheduledCall, CancelledReplacedOrDestroyedOwnersAreNeverCalled) {
  int stale = 0, fresh = 0;
  fw::ScheduledCall cancelled;
  cancelled.WhenIdle([&] { ++stale; return false; });
  cancelled.Cancel();

  fw::ScheduledCall replaced;
  replaced.WhenIdle([&] { ++stale; return false; });
  replaced.WhenIdle([&] { ++fresh; return false; });

  auto destroyed = std::make_unique<fw::ScheduledCall>();
  destroyed->WhenIdle([&] { ++stale; return true; });
  destroyed.reset();

  EXPECT_TRUE(Spin([&] { return fresh == 1; }));
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(fresh, 1);
}

TEST(ScheduledCall, ACallbackMayRescheduleOrDestroyItsOwner) {
  // Rescheduled from inside: the new work runs, the old does not repeat
  // although it asked to.
  fw::ScheduledCall call;
  std::string runs;
  call.WhenIdle([&] {
    runs += "a";
    call.After(1, [&] { runs += "b"; return false; });
    return true;
  });
  EXPECT_TRUE(Spin([&] { return !call.IsPending(); }));
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(runs, "ab");

  // The owner destroyed by its own callback (a window closed by its timer).
  auto owner = std::make_unique<fw::ScheduledCall>();
  int ran = 0;
  owner->WhenIdle([&] {
    ++ran;
    owner.reset();
    return true;
  });
  EXPECT_TRUE(Spin([&] { return owner == nullptr; }));
  for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran, 1);
}

}  // namespace
