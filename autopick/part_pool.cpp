// The pool's threads take a job's parts one at a time from a shared
// counter, as the caller does; the caller returns once no part is left and
// no thread is inside the job. The job is handed out without a lock (the
// threads that see it at once would otherwise queue for it); the lock only
// guards the threads' sleep. A thread costs tens of microseconds to start,
// so they are started once, on first need, and kept (never joined: they
// end with the process).
//
// Waking a sleeping thread costs several microseconds of the waker's time
// and more before the thread runs, a good share of a part's time. So a
// caller that will soon have a job wakes the threads ahead of it (each
// woken thread wakes the next), and they wait for it spinning, for a
// while at most; after a job they sleep, so that they take no core from
// the work between jobs.
//
// A forked child has none of its parent's threads: it forgets the pool it
// inherited (whose lock a thread of the parent may have held) and makes its
// own when it needs one, so that forked workers can pick as their parent.
#include "part_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QK_PAUSE() _mm_pause()
#else
#define QK_PAUSE() ((void)0)
#endif

namespace {

constexpr int32_t MOST_WORKERS = 7;          // besides the caller
constexpr size_t WORKER_STACK = 512 * 1024;  // the parts' loops need a few kB
constexpr int64_t SPIN_NS = 1000000;         // the longest wait, awake, for a job called ahead
constexpr int64_t WAIT_NS = 100000;          // the caller's wait, awake, for the threads inside its job

struct part_job {
    int32_t parts = 0;
    void (*run)(void *, int32_t) = nullptr;
    void *context = nullptr;
    std::atomic<int32_t> next{0};  // the next part to take
};

struct part_pool {
    // The job: handed out without the lock, which only guards the sleep.
    std::atomic<part_job *> job{nullptr};  // null between jobs
    std::atomic<uint64_t> round{0};        // jobs handed out so far
    std::atomic<int32_t> inside{0};        // threads that may be taking parts of the job
    std::atomic<bool> ahead{false};        // a job is called ahead
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER, done = PTHREAD_COND_INITIALIZER;
    int32_t sleeping = 0, waking = 0;  // threads asleep, and those of them still to wake
    bool waiting = false;              // the caller waits, asleep, for the last thread inside
};

// Only the caller that holds `held` makes or uses the pool.
std::atomic<bool> held{false};
part_pool *pool = nullptr;
bool tried = false;               // the pool was made, or could not be
part_pool *forsaken = nullptr;    // the parent's, in a forked child (kept reachable)
std::atomic<int32_t> planned{0};  // part_pool_threads, once known

int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void take_parts(part_job &job) {
    for (int32_t k; (k = job.next.fetch_add(1)) < job.parts;) job.run(job.context, k);
}

// Wakes the sleeping threads, one by one (under lock).
void wake_all(part_pool &p) {
    if (p.sleeping == 0) return;
    p.waking = p.sleeping;
    pthread_cond_signal(&p.wake);
}

void *work(void *arg) {
    part_pool &p = *static_cast<part_pool *>(arg);
    uint64_t seen = 0;
    for (;;) {
        // Awake while a job is called ahead (for a while at most), else
        // asleep until a job or a call ahead of one.
        const int64_t until = now_ns() + SPIN_NS;
        for (int32_t k = 1; p.round.load(std::memory_order_acquire) == seen && p.ahead.load(); k++) {
            QK_PAUSE();
            if (k % 64 == 0 && now_ns() > until) break;
        }
        const uint64_t round = p.round.load(std::memory_order_acquire);
        if (round == seen) {
            pthread_mutex_lock(&p.lock);
            p.sleeping++;
            while (p.waking == 0 && p.round.load(std::memory_order_acquire) == seen)
                pthread_cond_wait(&p.wake, &p.lock);
            p.sleeping--;
            if (p.waking > 0 && --p.waking > 0) pthread_cond_signal(&p.wake);
            pthread_mutex_unlock(&p.lock);
            continue;
        }
        seen = round;
        // Inside before the job is read: the caller, which clears the job
        // before it waits for no thread inside, then either sees this one
        // inside or this one sees no job.
        p.inside.fetch_add(1);
        part_job *job = p.job.load();
        if (job) take_parts(*job);
        if (p.inside.fetch_sub(1) == 1) {
            pthread_mutex_lock(&p.lock);
            if (p.waiting) pthread_cond_signal(&p.done);
            pthread_mutex_unlock(&p.lock);
        }
    }
    return nullptr;
}

void forget_pool_in_child() {
    if (pool) forsaken = pool;
    pool = nullptr;
    tried = false;
    held.store(false);
}

int32_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(online) : 1;
}

// The threads the user asked for with QK_PICKER_THREADS; 1, the program's
// own only, when it is not set or is no number from 2 on: the programs are
// single-threaded unless asked otherwise, so that several runs side by side
// take a core each.
int32_t asked_threads() {
    const char *text = getenv(PICKER_THREADS_VARIABLE);
    if (!text || !*text) return 1;
    char *end = nullptr;
    const long n = strtol(text, &end, 10);
    return *end == '\0' && n >= 2 ? static_cast<int32_t>(n < 1000 ? n : 1000) : 1;
}

// The pool, started on first call; null when it has no threads.
part_pool *the_pool() {
    if (tried) return pool;
    tried = true;
    const int32_t workers = part_pool_threads() - 1;
    if (workers < 1) return nullptr;
    static bool registered = false;  // a child inherits the handler with the flag
    if (!registered && pthread_atfork(nullptr, nullptr, forget_pool_in_child) != 0) return nullptr;
    registered = true;
    part_pool *p = new (std::nothrow) part_pool;
    if (!p) return nullptr;
    // The threads take no signals: handlers run on the program's own thread.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WORKER_STACK);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int32_t started = 0;
    for (int32_t k = 0; k < workers; k++) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, work, p) == 0) started++;
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started == 0) {
        delete p;
        return nullptr;
    }
    pool = p;
    return pool;
}

// The pool, held; null when there is none or another caller holds it.
part_pool *hold_pool() {
    if (held.exchange(true, std::memory_order_acquire)) return nullptr;
    part_pool *p = the_pool();
    if (!p) held.store(false, std::memory_order_release);
    return p;
}

}  // namespace

int32_t part_pool_threads() {
    int32_t threads = planned.load(std::memory_order_relaxed);
    if (threads == 0) {
        threads = asked_threads();
        const int32_t cores = usable_cores();
        if (threads > cores) threads = cores > 1 ? cores : 1;
        if (threads > MOST_WORKERS + 1) threads = MOST_WORKERS + 1;
        planned.store(threads, std::memory_order_relaxed);
    }
    return threads;
}

void part_pool_ahead() {
    part_pool *p = hold_pool();
    if (!p) return;
    p->ahead.store(true);
    pthread_mutex_lock(&p->lock);
    wake_all(*p);
    pthread_mutex_unlock(&p->lock);
    held.store(false, std::memory_order_release);
}

void run_parts(int32_t parts, void (*run)(void *context, int32_t part), void *context) {
    part_job job;
    job.parts = parts;
    job.run = run;
    job.context = context;
    part_pool *p = parts > 1 ? hold_pool() : nullptr;
    if (!p) {
        take_parts(job);
        return;
    }
    p->job.store(&job);
    p->round.fetch_add(1);
    pthread_mutex_lock(&p->lock);
    wake_all(*p);
    pthread_mutex_unlock(&p->lock);
    take_parts(job);
    // No part is left to take; those taken end within about a part's
    // time, unless their thread lost its core.
    p->job.store(nullptr);
    p->ahead.store(false);
    const int64_t until = now_ns() + WAIT_NS;
    for (int32_t k = 1; p->inside.load() > 0; k++) {
        QK_PAUSE();
        if (k % 64 == 0 && now_ns() > until) {
            pthread_mutex_lock(&p->lock);
            p->waiting = true;
            while (p->inside.load() > 0) pthread_cond_wait(&p->done, &p->lock);
            p->waiting = false;
            pthread_mutex_unlock(&p->lock);
        }
    }
    held.store(false, std::memory_order_release);
}
