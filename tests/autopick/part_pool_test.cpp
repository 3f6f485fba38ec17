#include "part_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The programs start the pool's threads only when asked: asked for here, for
// every test of this binary, unless the environment already says.
const bool pool_asked = setenv(PICKER_THREADS_VARIABLE, "8", 0) == 0;

constexpr int32_t PARTS = 500;

struct tally {
    std::atomic<int32_t> runs[PARTS];
};

void count_part(void *context, int32_t k) { static_cast<tally *>(context)->runs[k].fetch_add(1); }

// true when run_parts ran every part exactly once.
bool every_part_once() {
    tally t;
    for (auto &r : t.runs) r.store(0);
    run_parts(PARTS, count_part, &t);
    for (auto &r : t.runs)
        if (r.load() != 1) return false;
    return true;
}

// Every part once, ahead of a job or not, from two callers at once (one of
// them then runs its parts alone), and in a forked child of a process whose
// pool has run: the child has none of its threads and makes its own.
TEST(PartPool, EveryPartOnce) {
    ASSERT_TRUE(pool_asked);
    EXPECT_GE(part_pool_threads(), 1);
    EXPECT_TRUE(every_part_once());
    part_pool_ahead();
    EXPECT_TRUE(every_part_once());
    for (int round = 0; round < 50; round++) ASSERT_TRUE(every_part_once()) << round;

    bool first = false, second = false;
    std::thread other([&] {
        bool all = true;
        for (int round = 0; round < 50; round++) all = every_part_once() && all;
        second = all;
    });
    bool all = true;
    for (int round = 0; round < 50; round++) all = every_part_once() && all;
    first = all;
    other.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);

    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        part_pool_ahead();
        for (int round = 0; round < 20; round++) ok = every_part_once() && ok;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
