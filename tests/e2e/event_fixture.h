// Small waveform files for runs of the built programs, written through the
// library's writing side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct fixture_trace {
    std::string station;  // up to 5 characters
    char component = 'z';
    double start_time = 0.0;  // seconds since 1970
    float rate = 100.0f;
    float average_noise = 0.0f;  // the descriptor's mean level
    std::vector<int16_t> samples;
    int32_t announced = -1;  // the descriptor's number of samples; -1 = samples.size()
};

// Noise of about +-amplitude counts around `level`, the same for the same
// seed.
std::vector<int16_t> noise_samples(int32_t count, int amplitude, int level, unsigned seed);

// Noise with a local event in it: from `onset` seconds on, a 5 Hz wave that
// starts upwards and decays over some tens of seconds, strong enough for the
// shipped picker parameters to pick at the onset.
std::vector<int16_t> event_samples(int32_t count, float rate, double onset, int amplitude, int level, unsigned seed);

// Writes the traces as trace descriptors with their samples, in order,
// followed by one bare structure of each type in trailing_types.
//   returns true when the file was written.
bool write_event_file(const std::string &path, const std::vector<fixture_trace> &traces,
                      const std::vector<int16_t> &trailing_types = {});
