// Within the picker's folder: a few threads kept for the whole process that
// take independent parts of one job beside the caller, for the loops that a
// long trace makes too long for one core.
#pragma once

#include <cstdint>

// The environment variable that lets a long trace's copy use more threads
// than the program's own: QK_PICKER_THREADS=N, at most 8 and the cores the
// process may use.
constexpr const char *PICKER_THREADS_VARIABLE = "QK_PICKER_THREADS";

// Threads that would run a job's parts: the caller and the pool's, which
// are started on the first call that needs them; 1, none of the pool's,
// unless QK_PICKER_THREADS asks for more (and when the process may use one
// core only, or they cannot be started).
int32_t part_pool_threads();

// Wakes the pool's threads ahead of a job to come soon, so that they are
// awake when it comes.
void part_pool_ahead();

// run(context, k) for every k from 0 to parts - 1, each once, in any order
// and on any of the threads; returns when all are done. The caller runs
// them all itself when the pool has no threads or another caller holds it.
void run_parts(int32_t parts, void (*run)(void *context, int32_t part), void *context);
