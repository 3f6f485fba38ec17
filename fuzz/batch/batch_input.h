// The batch fuzz target's input: a waveform file, then BATCH_SPLIT and the
// earlier phase file. Shared with the test that replays kept findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr char BATCH_SPLIT[] = "\n--EARLIER PHASE FILE--\n";

// waveform_size: bytes of the waveform file; phase_at: where the phase file
// begins. returns whether there is a phase file.
inline bool batch_input_split(const uint8_t *data, size_t size, size_t &waveform_size, size_t &phase_at) {
    const size_t mark = sizeof BATCH_SPLIT - 1;
    for (size_t i = 0; i + mark <= size; i++) {
        if (memcmp(data + i, BATCH_SPLIT, mark) == 0) {
            waveform_size = i;
            phase_at = i + mark;
            return true;
        }
    }
    waveform_size = size;
    phase_at = size;
    return false;
}
