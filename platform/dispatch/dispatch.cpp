#include "platform/dispatch/dispatch.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct dispatch_queue_s {
    dispatch_queue_kind kind;
};

namespace {

thread_local bool tlsIsWorker = false;

// The main queue: blocks keyed by (due time, queueing order). A block never sorts before the
// present, so everything due at one time keeps the order it was queued in.
class MainQueue {
public:
    void push(dispatch_time_t due, dispatch_block_t block) {
        std::lock_guard<std::mutex> lock(m_mutex);
        dispatch_time_t now = m_clock.load(std::memory_order_relaxed);
        if (due < now) due = now;
        m_blocks.emplace(Key{due, m_nextSeq++}, std::move(block));
    }

    // The blocks due when the turn began, in order; blocks they queue wait for a later turn.
    bool runOneTurn() {
        runloop::TurnScope turn;
        uint64_t limit;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            limit = m_nextSeq;
        }
        bool ran = false;
        for (;;) {
            dispatch_block_t block;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                auto it = m_blocks.begin();
                if (it == m_blocks.end() || it->first.due > m_clock.load(std::memory_order_relaxed) ||
                    it->first.seq >= limit)
                    break;
                block = std::move(it->second);
                m_blocks.erase(it);
            }
            ran = true;
            if (block) block();
        }
        if (ran) {
            std::function<void()> observer;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                observer = m_observer;
            }
            if (observer) observer();
        }
        return ran;
    }

    bool anyDue() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_blocks.empty() && m_blocks.begin()->first.due <= m_clock.load(std::memory_order_relaxed);
    }

    // Nanoseconds of the earliest block, or false when none is queued.
    bool earliest(dispatch_time_t* due) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_blocks.empty()) return false;
        *due = m_blocks.begin()->first.due;
        return true;
    }

    void setObserver(std::function<void()> observer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observer = std::move(observer);
    }

    dispatch_time_t clock() const { return m_clock.load(std::memory_order_acquire); }
    void setClock(dispatch_time_t t) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (t > m_clock.load(std::memory_order_relaxed)) m_clock.store(t, std::memory_order_release);
    }

private:
    struct Key {
        dispatch_time_t due;
        uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };
    std::mutex m_mutex;
    std::map<Key, dispatch_block_t> m_blocks;
    uint64_t m_nextSeq = 0;
    std::atomic<dispatch_time_t> m_clock{0};
    std::function<void()> m_observer;
};

// The background queue: real worker threads taking blocks in the order they were queued. A
// worker is started only when a block finds no free one, up to a few: a process that queues
// nothing starts none, and one whose blocks come one at a time runs them all on one. Idle workers
// and a main thread waiting for the queue to drain sleep on condition variables until there is
// something for them: nothing spins. Each worker allocates from a heap of its own: sharing the
// main thread's spares the first worker that heap's set-up, but a worker running beside the main
// thread then waits for its lock.
class WorkerPool {
public:
    void push(dispatch_block_t block) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_stopped) {
                m_pending++;
                m_jobs.push_back(std::move(block));
                // A free worker (asleep, or about to look for a block) takes it; otherwise one more
                // starts while there is room.
                if (m_jobs.size() > m_free && roomForWorker()) {
                    m_free++;
                    m_threads.emplace_back([this] { work(); });
                } else if (m_asleep > 0) {
                    m_wake.notify_one();
                }
                return;
            }
        }
        // After shutdown nothing is lost: the block runs on the caller.
        if (block) block();
    }

    void waitIdle() {
        if (tlsIsWorker) return;  // a worker waiting for itself would never return
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
    }

    void shutdown() {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
            threads.swap(m_threads);
            m_wake.notify_all();
        }
        for (auto& t : threads)
            if (t.joinable() && t.get_id() != std::this_thread::get_id())
                t.join();
            else if (t.joinable())
                t.detach();
    }

private:
    // At least two workers, and up to one per processor, at most four. The processors are
    // counted (a read of a system file) only when a third would start: below that the count does
    // not change the answer.
    bool roomForWorker() const { return m_threads.size() < kMinWorkers || m_threads.size() < maxWorkers(); }
    static constexpr size_t kMinWorkers = 2;
    static size_t maxWorkers() {
        static const size_t n = std::max<size_t>(kMinWorkers, std::min(4u, std::thread::hardware_concurrency()));
        return n;
    }

    void work() {
        tlsIsWorker = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_jobs.empty() && !m_stopped) {
                m_asleep++;
                m_wake.wait(lock, [&] { return m_stopped || !m_jobs.empty(); });
                m_asleep--;
            }
            if (m_jobs.empty()) return;  // stopped, and nothing left to run
            dispatch_block_t block = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_free--;
            lock.unlock();
            if (block) block();
            block = nullptr;  // captured objects go before the queue counts the block done
            lock.lock();
            m_free++;
            if (--m_pending == 0) m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<dispatch_block_t> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_pending = 0;  // queued or running
    size_t m_free = 0;     // workers not running a block: asleep, or about to look for one
    size_t m_asleep = 0;   // workers waiting for a block
    bool m_stopped = false;
};

// Both live for the whole process: blocks still queued at exit are dropped, never destroyed
// after the objects they refer to.
MainQueue& mainQueue() {
    static MainQueue* q = new MainQueue;
    return *q;
}
WorkerPool& pool() {
    static WorkerPool* p = new WorkerPool;
    return *p;
}

std::atomic<std::thread::id> mainThread{};
// The turn the main thread is in (0 between turns), and the last turn number handed out.
std::atomic<uint64_t> runningTurn{0};
std::atomic<uint64_t> lastTurn{0};

// The first thread to use the run loop (normally the one that loads the platform) is main.
void claimMainThread() {
    if (mainThread.load(std::memory_order_relaxed) != std::thread::id{}) return;  // the common case
    if (tlsIsWorker) return;
    std::thread::id none{};
    mainThread.compare_exchange_strong(none, std::this_thread::get_id());
}

dispatch_queue_s mainQueueObject{dispatch_queue_kind::main};
dispatch_queue_s backgroundQueueObject{dispatch_queue_kind::background};

[[maybe_unused]] const int kClaimed = (claimMainThread(), 0);

// A block that queues itself again at once would keep the clock from ever moving on.
constexpr int kMaxTurnsPerSettle = 1000000;

}  // namespace

dispatch_queue_t dispatch_get_main_queue() {
    claimMainThread();
    return &mainQueueObject;
}

dispatch_queue_t dispatch_get_global_queue(long, unsigned long) { return &backgroundQueueObject; }

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
    dispatch_time_t base = when == DISPATCH_TIME_NOW ? mainQueue().clock() : when;
    if (delta < 0) {
        auto d = static_cast<dispatch_time_t>(-(delta + 1)) + 1;
        return d >= base ? 0 : base - d;
    }
    return base + static_cast<dispatch_time_t>(delta);
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
    if (!queue || !block) return;
    if (queue->kind == dispatch_queue_kind::main) {
        claimMainThread();
        mainQueue().push(mainQueue().clock(), std::move(block));
    } else {
        pool().push(std::move(block));
    }
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block) {
    if (!queue || !block) return;
    if (when == DISPATCH_TIME_NOW) when = mainQueue().clock();
    if (queue->kind == dispatch_queue_kind::main) {
        claimMainThread();
        mainQueue().push(when, std::move(block));
    } else {
        // The background queue has no clock of its own: the block goes to a worker when the
        // main clock reaches its time.
        mainQueue().push(when, [b = std::move(block)]() mutable { pool().push(std::move(b)); });
    }
}

namespace runloop {

double now() { return static_cast<double>(mainQueue().clock()) / NSEC_PER_SEC; }
dispatch_time_t nowNanos() { return mainQueue().clock(); }

bool isMainThread() {
    claimMainThread();
    return mainThread.load() == std::this_thread::get_id();
}

void settle() {
    claimMainThread();
    for (int turns = 0;; turns++) {
        if (turns >= kMaxTurnsPerSettle) {
            std::fprintf(stderr, "runloop: the main queue is still busy after %d turns at %.3f s; stopping\n", turns,
                         now());
            return;
        }
        // Background blocks run beside the turns, as on the phone; the clock moves on only
        // once they are done.
        if (mainQueue().runOneTurn()) continue;
        // Nothing was due: done once the background is quiet and queued nothing new.
        pool().waitIdle();
        if (!mainQueue().anyDue()) return;
    }
}

void advance(double seconds) {
    claimMainThread();
    dispatch_time_t start = mainQueue().clock();
    double delta = seconds > 0 ? seconds * NSEC_PER_SEC : 0;
    dispatch_time_t target = start + static_cast<dispatch_time_t>(delta + 0.5);
    settle();
    for (;;) {
        dispatch_time_t due = 0;
        if (!mainQueue().earliest(&due) || due > target) break;
        if (due <= mainQueue().clock()) break;  // settle gave up on a queue that never empties
        mainQueue().setClock(due);
        settle();
    }
    mainQueue().setClock(target);
    settle();
}

void waitForBackground() { pool().waitIdle(); }

bool runOneTurn() {
    claimMainThread();
    return mainQueue().runOneTurn();
}

double nextDueTime() {
    dispatch_time_t due = 0;
    dispatch_time_t now = mainQueue().clock();
    if (!mainQueue().earliest(&due)) return -1;
    // A block already due counts as due now.
    return static_cast<double>(due > now ? due : now) / NSEC_PER_SEC;
}

void setTurnObserver(std::function<void()> observer) { mainQueue().setObserver(std::move(observer)); }

uint64_t currentTurn() {
    // Between turns (the usual case off the main thread too) one load answers.
    uint64_t turn = runningTurn.load(std::memory_order_relaxed);
    if (turn == 0) return 0;
    return mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id() ? turn : 0;
}

TurnScope::TurnScope() : m_main(isMainThread()) {
    if (!m_main) return;
    m_outer = runningTurn.load(std::memory_order_relaxed);
    runningTurn.store(lastTurn.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A nested turn (a block that settles the run loop) gives back to its caller's, as a new number:
// what the caller reads next is read afresh.
TurnScope::~TurnScope() {
    if (!m_main) return;
    runningTurn.store(m_outer ? lastTurn.fetch_add(1, std::memory_order_relaxed) + 1 : 0, std::memory_order_relaxed);
}

void shutdown() { pool().shutdown(); }

}  // namespace runloop
