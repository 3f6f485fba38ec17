// The whole batch run in process: arbitrary bytes split into a waveform
// file and the event's earlier phase file, TREMOLIX's run driver over
// them, and the phase file it writes read back. A fatal message or a
// library report is an expected end for damaged input; anything else that
// stops the run (a crash, undefined behaviour, a leak, a hang) is a finding.
//
// Input: the waveform file's bytes, then BATCH_SPLIT and the phase file's
// bytes; without BATCH_SPLIT there is no earlier phase file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch_input.h"
#include "driver.h"
#include "event.h"
#include "fatal.h"
#include "fuzz_files.h"
#include "phasefile.h"
#include "platform.h"
#include "stream.h"

namespace {

std::string waveform_path, phase_path, record_path;
std::string program;  // a program path in the scratch folder, beside its QUAKEKIT.INI

struct run_ended {};
[[noreturn]] void ended() { throw run_ended{}; }

// The phase file just written, read back for each of its stations: what
// the writer wrote, the reader must read without a warning.
void read_back(const station_table &table) {
    for (int16_t i = 0; i <= table.last_trace && i < MAX_TRACES; i++) {
        station_pick pick{};
        memcpy(pick.station, table.picks[i].station, sizeof pick.station);
        int32_t p_sample = 0;
        int16_t not_found = 0;
        REDPHA(pick, waveform_path.c_str(), 0.0, p_sample, 100.0f, not_found);
        if (not_found && table.picks[i].p_time != 0.0) abort();  // written, yet not readable
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The run's file names are upper case, as TREMOLIX makes them. The
    // folder is removed last, after the files in it.
    static std::string folder =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/QKFZBATCH" + std::to_string(getpid());
    if (mkdir(folder.c_str(), 0777) != 0) abort();
    fuzz_remove_at_exit(folder);  // first, so that it goes last
    waveform_path = folder + "/EV.DMX";
    phase_path = folder + "/EV.PHA";
    record_path = folder + "/EV.PIK";
    program = folder + "/tremolix";
    std::string ini = folder + "/QUAKEKIT.INI";
    for (const std::string &p : {waveform_path, phase_path, record_path, ini, phase_path + ".LCK"})
        fuzz_remove_at_exit(p);
    // The shipped settings, so that the picker runs as it is tuned.
    std::string settings;
    if (FILE *f = fopen(QK_SETTINGS, "rb")) {
        for (int c; (c = getc(f)) != EOF;) settings += static_cast<char>(c);
        fclose(f);
    }
    if (settings.empty()) abort();
    fuzz_write_file(ini, reinterpret_cast<const uint8_t *>(settings.data()), settings.size());
    program_path = program.c_str();
    set_fatal_hook(ended);
    set_unhandled_failure_hook(ended);
    st_set_fatal_hook(ended);
    st_set_block_limit(1 << 20);
    return 0;
}

// One batch run over the files as they stand; false when it ended early.
bool batch_run() {
    run_options options;
    memset(&options, 0, sizeof options);
    snprintf(options.input_file, sizeof options.input_file, "%s", waveform_path.c_str());
    options.batch_state = 1;
    options.auto_pick = 1;
    stations = station_table{};
    bool complete = false;
    try {
        run_driver(options);
        complete = true;
    } catch (const run_ended &) {}
    st_reset_streams();
    remove_pending_temps();
    return complete;
}

std::string file_bytes(const std::string &path) {
    std::string bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        for (int c; (c = getc(f)) != EOF;) bytes += static_cast<char>(c);
        fclose(f);
    }
    return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    size_t waveform_size, phase_at;
    bool has_phase = batch_input_split(data, size, waveform_size, phase_at);
    fuzz_write_file(waveform_path, data, waveform_size);
    unlink(phase_path.c_str());
    unlink(record_path.c_str());  // an earlier input's record is not this one's
    if (has_phase) fuzz_write_file(phase_path, data + phase_at, size - phase_at);
    if (!batch_run()) return 0;
    try {
        read_back(stations);
    } catch (const run_ended &) {
        abort();  // reading back what was just written must not fail
    }
    // Re-picking runs read the pick record (or the phase file) back instead
    // of picking: after one such round the picks must stand still, run
    // after run.
    if (!batch_run()) abort();
    std::string once = file_bytes(phase_path), record = file_bytes(record_path);
    if (!batch_run()) abort();
    if (file_bytes(phase_path) != once || file_bytes(record_path) != record) abort();
    return 0;
}
