// Dispatch: the main queue, run by one run loop on a virtual clock, and the global background
// queue on real threads. Nothing sleeps: the simulator and the tests move the clock.
#pragma once

#include <cstdint>
#include <functional>

using dispatch_block_t = std::function<void()>;
using dispatch_time_t = uint64_t;  // nanoseconds on the virtual clock

enum class dispatch_queue_kind { main, background };
struct dispatch_queue_s;
using dispatch_queue_t = dispatch_queue_s*;

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr int64_t NSEC_PER_SEC = 1000000000;
inline constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

// The platform's names, with C linkage; a block is a std::function here.
extern "C" {
dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t deltaNanoseconds);

// On the main queue: runs at the next turn of the run loop (async) or when the clock reaches
// `when` (after); blocks due at the same time run in the order they were queued. On the
// background queue: runs on a worker thread at once (after: when the main clock reaches `when`).
// Both are safe to call from any thread. The first thread that uses the run loop (normally the
// one that loads the platform) is the main thread.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);
}

namespace runloop {

double now();                // seconds on the virtual clock since the process booted
dispatch_time_t nowNanos();  // the same, in nanoseconds
bool isMainThread();

// Runs the main queue at the current time until nothing is due, background work included:
// background blocks run beside the turns; when no turn is due it waits for them, then runs
// what they queued, until both are quiet.
void settle();
// Moves the clock forward by `seconds`, running everything that falls due, in time order,
// settling at each step. The clock ends exactly at now() + seconds.
void advance(double seconds);
// Blocks until the background queue is idle.
void waitForBackground();
// Runs one turn: the blocks that were due when the turn began (blocks they queue wait for a
// later turn). False when none was due.
bool runOneTurn();
// The time of the earliest queued block (now() when one is already due), or a negative value
// when none is queued.
double nextDueTime();
// Hooks for the drawing code: called on the main thread after every turn that ran a block.
void setTurnObserver(std::function<void()> observer);

// A number for the turn of the main run loop the caller is in: a new one for every turn, 0 on
// any other thread and on the main thread between turns.
uint64_t currentTurn();
// Marks main-thread work run outside runOneTurn (the home screen's launch) as one turn, as the
// phone runs its launch inside the main run loop's first turn. Does nothing on other threads.
class TurnScope {
public:
    TurnScope();
    ~TurnScope();
    TurnScope(const TurnScope&) = delete;
    TurnScope& operator=(const TurnScope&) = delete;

private:
    uint64_t m_outer = 0;
    bool m_main = false;
};

// Ends all background threads (at process end), after they have run what was queued; blocks
// queued to the background afterwards run on the caller.
void shutdown();

}  // namespace runloop
