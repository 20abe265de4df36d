// The main queue on the virtual clock and the background queue on real threads.
#include "platform/dispatch/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// Turns seconds from now into a dispatch time by scaling to nanoseconds; 0.1 becomes 100,000,000.
dispatch_time_t in(double seconds) {
    return dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * NSEC_PER_SEC));
}
}  // namespace

TEST(Dispatch, AsyncRunsAtTheNextTurnAndBlocksQueuedDuringATurnWaitForALaterOne) {
    // Drains whatever earlier tests left on the queue, so the turns counted below belong to this
    // test.
    runloop::settle();
    std::vector<std::string> log;
    auto main = dispatch_get_main_queue();
    dispatch_async(main, [&] {
        log.push_back("a");
        dispatch_async(main, [&] { log.push_back("c"); });
    });
    dispatch_async(main, [&] { log.push_back("b"); });
    EXPECT_TRUE(log.empty());  // never inside the call that queues it
    double t = runloop::now();
    // One turn takes the blocks that were queued when it began. Block c is added while a runs, so
    // it waits for the next turn although b is still ahead of it.
    EXPECT_TRUE(runloop::runOneTurn());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(runloop::runOneTurn());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(runloop::runOneTurn());
    EXPECT_EQ(runloop::now(), t);  // turns do not move the clock
    // A negative due time means that nothing is waiting.
    EXPECT_LT(runloop::nextDueTime(), 0);
}

TEST(Dispatch, AfterRunsWhenTheClockGetsThereInTimeThenQueueingOrder) {
    runloop::settle();
    const double t0 = runloop::now();
    std::vector<std::pair<std::string, double>> log;
    auto main = dispatch_get_main_queue();
    // Builds a block that logs its tag and the time it ran. The tag is captured by value because
    // the parameter is gone once note returns.
    auto note = [&](std::string tag) { return [&log, tag] { log.push_back({tag, runloop::now()}); }; };
    dispatch_after(in(0.3), main, note("late"));
    dispatch_after(in(0.1), main, [&] {
        log.push_back({"early", runloop::now()});
        // Queued while the clock moves: still runs at its own time inside the same advance.
        dispatch_after(in(0.05), main, note("nested"));
        dispatch_async(main, note("async-in-timer"));
    });
    dispatch_after(in(0.1), main, note("early-second"));
    dispatch_async(main, note("now"));
    EXPECT_NEAR(runloop::nextDueTime(), t0, 1e-9);

    // Reaches 0.2, so the nested timer at 0.1 + 0.05 = 0.15 runs within this call while the one at
    // 0.3 stays queued.
    runloop::advance(0.2);
    EXPECT_NEAR(runloop::now(), t0 + 0.2, 1e-9);
    ASSERT_EQ(log.size(), 5u);
    std::vector<std::string> order;
    for (auto& [tag, at] : log) order.push_back(tag);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "early-second", "async-in-timer", "nested"}));
    EXPECT_NEAR(log[0].second, t0, 1e-9);
    EXPECT_NEAR(log[1].second, t0 + 0.1, 1e-9);
    EXPECT_NEAR(log[3].second, t0 + 0.1, 1e-9);
    EXPECT_NEAR(log[4].second, t0 + 0.15, 1e-9);
    EXPECT_NEAR(runloop::nextDueTime(), t0 + 0.3, 1e-9);

    runloop::settle();  // settling never moves the clock
    EXPECT_EQ(log.size(), 5u);
    runloop::advance(0.1);
    EXPECT_EQ(log.back().first, "late");
    EXPECT_NEAR(log.back().second, t0 + 0.3, 1e-9);
}

TEST(Dispatch, BackgroundRunsOnOtherThreadsAndPostsBackToMain) {
    runloop::settle();
    ASSERT_TRUE(runloop::isMainThread());
    std::atomic<int> onWorker{0}, onMain{0};
    std::mutex m;
    std::vector<int> mainOrder;
    auto background = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0);
    for (int i = 0; i < 40; i++) {
        // The index is copied at both levels, since the loop variable and the worker's block may
        // be gone when the main block runs. The other captures are test locals, which stay valid
        // because settle waits.
        dispatch_async(background, [&, i] {
            if (!runloop::isMainThread()) onWorker++;
            dispatch_async(dispatch_get_main_queue(), [&, i] {
                if (runloop::isMainThread()) onMain++;
                std::lock_guard<std::mutex> lock(m);
                mainOrder.push_back(i);
            });
        });
    }
    runloop::settle();  // waits for the workers, then runs what they queued
    EXPECT_EQ(onWorker.load(), 40);
    EXPECT_EQ(onMain.load(), 40);
    // Only the size is checked, as workers may post back in any order.
    EXPECT_EQ(mainOrder.size(), 40u);

    // A background block queued for later goes to a worker when the clock reaches it.
    std::atomic<bool> ran{false};
    dispatch_after(in(1), background, [&] { ran = true; });
    runloop::advance(0.5);
    EXPECT_FALSE(ran.load());
    runloop::advance(0.5);
    EXPECT_TRUE(ran.load());
}

TEST(Dispatch, BackgroundBlocksRunBesideLaterTurnsAndFinishBeforeTheClockMoves) {
    runloop::settle();
    auto main = dispatch_get_main_queue();
    std::atomic<bool> laterTurnRan{false}, sawLaterTurn{false}, done{false};
    bool doneWhenClockMoved = false;
    dispatch_async(main, [&] {
        // The wait for the flag ends after five seconds, so a main thread that blocks on workers
        // gives a failed check and not a hang.
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [&] {
            // The main thread does not wait for this block before its next turn.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!laterTurnRan && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            sawLaterTurn = laterTurnRan.load();
            // Holds the worker back after the later turn has run, so a clock that moved without
            // waiting would find done still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
        dispatch_async(main, [&] { laterTurnRan = true; });
    });
    // Due at 0.1, this block samples done just as the clock gets there.
    dispatch_after(in(0.1), main, [&] { doneWhenClockMoved = done; });
    runloop::advance(0.1);
    EXPECT_TRUE(sawLaterTurn.load());
    EXPECT_TRUE(doneWhenClockMoved);
}

TEST(Dispatch, TheTurnObserverSeesEveryTurn) {
    runloop::settle();
    int turns = 0;
    runloop::setTurnObserver([&] { turns++; });
    // The outer block runs in one turn and queues the inner one for the next, which makes two.
    dispatch_async(dispatch_get_main_queue(), [] { dispatch_async(dispatch_get_main_queue(), [] {}); });
    runloop::settle();
    // The observer refers to the local counter, so it must be removed before the test returns.
    runloop::setTurnObserver(nullptr);
    EXPECT_EQ(turns, 2);
}
