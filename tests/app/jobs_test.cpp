/*
 * Tests the job bookkeeping behind the app's workers. new_job hands out ids and fresh cancel
 * flags. set_progress and read_progress store a fraction and a stage. A channel carries messages
 * from worker threads to a receiver that never blocks. WorkerTally waits for the workers it
 * spawned. Dropping an AppState cancels its jobs and waits for their workers before the destructor
 * returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <thread>

#include "app/state/app_state.hpp"
#include "app/state/channel.hpp"
#include "app/state/jobs.hpp"
#include "app/state/spawn.hpp"

namespace morvale::app {
namespace {

TEST(NewJob, IdsCountUpFromOneAcrossAllKinds) {
  AppState state(Instant{});
  // One counter serves every kind of job, so three calls give 1, 2 and 3 and leave next_job_id at
  // 4.
  const Job a = new_job(state);
  const Job b = new_job(state);
  const Job c = new_job(state);
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(b.id, 2u);
  EXPECT_EQ(c.id, 3u);
  EXPECT_EQ(state.next_job_id, 4u);
  EXPECT_FALSE(a.cancel->load());
  EXPECT_NE(a.cancel, b.cancel);
  const ProgressReading fresh = read_progress(*a.progress);
  // Compared as bits because EXPECT_EQ on floats treats -0.0 and +0.0 as equal.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(fresh.fraction), 0u);  // +0.0
  EXPECT_EQ(fresh.stage, "");
}

TEST(SetProgress, FractionsAreStoredUnclamped) {
  JobProgress progress;
  // Values outside 0..1 and both signs of zero must come back bit for bit.
  for (float f : {1.5f, -0.2f, 0.0f, -0.0f, 1.0f}) {
    set_progress(progress, f, "painting");
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read_progress(progress).fraction),
              std::bit_cast<std::uint32_t>(f));
  }
}

TEST(SetProgress, AnUnchangedStageKeepsItsTextInPlace) {
  JobProgress progress;
  set_progress(progress, 0.0f, "rendering full resolution");
  // The address of the stage text's buffer. If it is the same after 1000 updates, setting an
  // unchanged stage never reallocated it.
  const char* storage = progress.stage.data();
  for (int i = 1; i <= 1000; ++i)
    set_progress(progress, static_cast<float>(i) / 1000.0f, "rendering full resolution");
  EXPECT_EQ(progress.stage.data(), storage);
  const ProgressReading reading = read_progress(progress);
  // 1000/1000 is exactly 1.0, so an exact float comparison holds.
  EXPECT_EQ(reading.fraction, 1.0f);
  EXPECT_EQ(reading.stage, "rendering full resolution");
  set_progress(progress, 0.92f, "encoding PNG");
  EXPECT_EQ(read_progress(progress).stage, "encoding PNG");
}

TEST(Channel, DeliversEachSendersMessagesInOrderAndNeverBlocksTheReceiver) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_FALSE(rx.try_receive().has_value());
  // Each thread owns its own clone of the sender. Both threads are joined before receiving, so all
  // 2000 messages are already queued when the loop drains them.
  std::thread a([tx = tx.clone()] {
    for (int i = 0; i < 1000; ++i) tx.send(i);
  });
  std::thread b([tx = tx.clone()] {
    for (int i = 0; i < 1000; ++i) tx.send(10000 + i);
  });
  a.join();
  b.join();
  // One counter per sender: messages from the two threads may interleave, but each sender's values
  // must arrive in order.
  int next_a = 0, next_b = 10000, total = 0;
  while (auto v = rx.try_receive()) {
    if (*v < 10000)
      EXPECT_EQ(*v, next_a++);
    else
      EXPECT_EQ(*v, next_b++);
    ++total;
  }
  EXPECT_EQ(total, 2000);
}

TEST(Channel, SendsFailOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::shared_ptr<int>>();
  auto payload = std::make_shared<int>(7);
  EXPECT_TRUE(tx.send(payload));
  rx.reset();  // releases the waiting message too
  // Back to one owner: the reset receiver also dropped the queued copy.
  EXPECT_EQ(payload.use_count(), 1);
  EXPECT_FALSE(tx.send(payload));
  // A failed send keeps no copy of the payload.
  EXPECT_EQ(payload.use_count(), 1);
}

// The owner of the workers waits for every one of them, however long each takes, and for what
// each holds to be released: a worker left running while the process winds down would crash it.
TEST(WorkerTally, WaitsForEveryWorkerAndWhatItHolds) {
  // The workers sleep 20, 40 and 60 ms, so wait_until_idle must outlast the slowest. After
  // held.reset() the only copies left are in the lambdas, so an expired watch means every lambda
  // was destroyed before the wait returned.
  WorkerTally tally;
  std::atomic<int> finished{0};
  auto held = std::make_shared<int>(7);
  const std::weak_ptr<int> watch = held;
  for (int i = 0; i < 3; ++i) {
    tally.spawn([&finished, i, held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 * (i + 1)));
      finished.fetch_add(1);
    });
  }
  held.reset();
  tally.wait_until_idle();
  EXPECT_EQ(finished.load(), 3);
  EXPECT_TRUE(watch.expired());
}

// The worker spins until the cancel flag is set and then takes 30 ms more. saw_cancel can only be
// true at the end if the AppState's destructor set the flag and waited for the worker. The copied
// shared_ptr keeps the flag alive after the state is gone.
TEST(WorkerTally, ReleasingTheStateCancelsItsJobsAndWaitsForTheirWorkers) {
  std::atomic<bool> saw_cancel{false};
  std::shared_ptr<std::atomic<bool>> cancel;
  {
    AppState state(Instant{});
    state.painting_job = new_job(state);
    cancel = state.painting_job->cancel;
    state.workers.spawn([&saw_cancel, flag = cancel] {
      while (!flag->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      saw_cancel = true;
    });
  }
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(saw_cancel.load());
}

}  // namespace
}  // namespace morvale::app
