#include "transcript/RenderProcessUse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 useTestSpinNs = 300'000'000;
// The kernel counts run time in clock ticks of 10 ms or less.
constexpr qint64 useTestSlackNs = 100'000'000;

qint64 useTestThreadRunNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Names the calling thread as the engine names its threads, and runs it for useTestSpinNs of its
// own processor time, however busy the machine.
void useTestSpinAs(const char *name) {
  pthread_setname_np(pthread_self(), name);
  const qint64 start = useTestThreadRunNs();
  while (useTestThreadRunNs() - start < useTestSpinNs) {
  }
}

} // namespace

// The page's own work is every thread's that ran in the process, a worker that has ended
// included, less what the compositor's raster workers run.
TEST(RenderProcessUse, PageWorkLeavesOutTheDrawingThreadsAlone) {
  const std::optional<RenderProcessUse> before = RenderProcessUse::read(getpid());
  ASSERT_TRUE(before.has_value());
  std::thread([] { useTestSpinAs("DedicatedWorker"); }).join();
  std::atomic_bool spun = false;
  std::atomic_bool release = false;
  std::thread drawing([&] {
    useTestSpinAs("CompositorTileW");
    spun = true;
    spun.notify_one();
    release.wait(false);
  });
  spun.wait(false);
  const std::optional<RenderProcessUse> after = RenderProcessUse::read(getpid());
  release = true;
  release.notify_one();
  drawing.join();
  ASSERT_TRUE(after.has_value());

  const qint64 drawn = after->drawingRunNs - before->drawingRunNs;
  const qint64 worked = after->pageWorkRunNs() - before->pageWorkRunNs();
  EXPECT_GE(drawn, useTestSpinNs - useTestSlackNs);
  EXPECT_GE(worked, useTestSpinNs - useTestSlackNs);
  EXPECT_LT(worked, useTestSpinNs + useTestSlackNs);
}
