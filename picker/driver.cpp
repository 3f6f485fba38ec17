// The run driver: settings, the scan of the waveform file into the station
// table, one visit per trace with the automatic picker, the phase file.
#include "driver.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autopick.h"
#include "fatal.h"
#include "locset.h"
#include "phasefile.h"
#include "platform.h"
#include "plot.h"
#include "screen.h"
#include "wavelib.h"

// Results of the file scan besides the index of the last trace.
constexpr int16_t SCAN_NO_DATA = -1;
constexpr int16_t SCAN_MULTIPLEXED = -3;

// Reads every structure once, its data passed over, and fills the station
// table with the trace descriptors in file order; time-code traces are
// left out, and traces with damaged timing, beyond structure 32767 or
// beyond the table's 128 records are named on standard error and ignored.
//   returns the index of the last trace, SCAN_NO_DATA when there is none,
//   SCAN_MULTIPLEXED at the first multiplexed-data structure.
static int16_t scan_file(const char *input_file, station_table &table) {
    FILE *stream = st_open(input_file, "rb");  // read only: nothing is written to it
    int16_t last = SCAN_NO_DATA;
    for (;;) {
        char *block = nullptr;
        int16_t type = 0;
        int32_t len_struct = 0;
        int32_t got = st_get_structure(block, type, len_struct, stream);
        if (got == -1 || !block) break;
        if (type == ST_MUXDATA) {
            st_free(block);
            st_close(stream);
            return SCAN_MULTIPLEXED;
        }
        if (type == ST_DESCRIPTRACE) {
            descriptrace d = st_descriptor(block, len_struct);
            if (!st_time_code(d)) {
                char name[6];
                st_station_name(d, name);
                const int32_t position = st_tell(stream);
                if (st_timing_damaged(d)) {
                    fflush(stdout);
                    fprintf(stderr, "\nWARNING: Damaged time or rate, trace of station %s %c ignored: %s\n", name,
                            d.sta.component, input_file);
                } else if (position > INT16_MAX) {
                    // The record holds the position in 16 bits; wrapped, it
                    // would name another structure.
                    fflush(stdout);
                    fprintf(stderr, "\nWARNING: Trace of station %s beyond structure %d ignored: %s\n", name, INT16_MAX,
                            input_file);
                } else if (last + 1 < MAX_TRACES) {
                    station_pick &pick = table.picks[++last];
                    pick.struct_kind = ST_DESCRIPTRACE;
                    pick.file_position = static_cast<int16_t>(position);
                    memcpy(pick.station, name, sizeof pick.station);
                } else {
                    fflush(stdout);  // the warning after what was shown before it
                    fprintf(stderr, "\nWARNING: More than %d traces, trace of station %s ignored: %s\n", MAX_TRACES,
                            name, input_file);
                }
            }
        }
        st_free(block);
    }
    st_close(stream);
    for (station_pick &pick : table.picks) fresh_pick(pick);
    return last;
}

// The trace on visit, from the block of its descriptor (its samples as far
// as the block holds them).
static trace_view view_of(char *block, int32_t got, int32_t len_struct) {
    descriptrace d = st_descriptor(block, len_struct);
    trace_view view;
    view.samples = reinterpret_cast<int16_t *>(block + st_data_offset(len_struct));
    view.sample_count = st_sample_count(d, got, len_struct);
    view.rate = d.samples_per_second + d.rate_correction;
    view.start_time = d.initial_sample_time + d.time_correction;
    view.component = static_cast<char>(toupper(static_cast<unsigned char>(d.sta.component)));
    st_station_name(d, view.station);
    view.mean_level = truncated16(d.average_noise);
    view.peak = truncated16(d.maximum_data_value - d.average_noise);
    return view;
}

// One run at a time on an event: the lock beside the phase file is held to
// the end of the program, and a second run gives up before it reads
// anything. A folder where no lock file can be made gets no lock (the
// phase file cannot be written there either, which WRTPHA reports). A
// waveform file that would be its own phase file is refused, and so is a
// phase file that is a device or a pipe: reading it may never end, and it
// would be replaced by a file. Claimed once the waveform file is known to
// hold traces, so that a failed start leaves no lock file behind.
static void claim_phase_file(const char *input_file) {
    std::string phase = phase_file_name(input_file);
    if (dos_same_file(input_file, phase.c_str()))
        fatal("\nERROR: Waveform file and phase file are one file: %s\n", input_file);
    if (dos_special_file(phase.c_str())) fatal("\nERROR: Phase file is not a regular file: %s\n", phase.c_str());
    if (dos_lock((phase + ".LCK").c_str(), LOCK_WAIT_SECONDS) == FAIL_IN_USE)
        fatal("\nERROR: Phase file in use by another run: %s\n", phase.c_str());
}

// The display for an interactive run: the plot set up from the [GRAFOX]
// settings of the same QUAKEKIT.INI and opened on the screen only. Their
// failures report and end the program inside.
static void open_display(const std::string &ini_path, const run_options &options, FILE *stream) {
    if (INIPLT(ini_path.c_str(), options.display_mode, options.chipset, options.font_file, 0) != 0 ||
        OPNPLT(PLOT_SCREEN) != 0) {
        st_close(stream);
        fatal_reported();
    }
}

// The trace the interactive pass shows after the picking screen's request
// (EXIT is the caller's); JUMP lets the analyst choose it.
static int16_t next_trace(int16_t request, int16_t i) {
    switch (request) {
    case NAV_FIRST: return 0;
    case NAV_PREV: return i > 0 ? static_cast<int16_t>(i - 1) : 0;
    case NAV_NEXT: return i < stations.last_trace ? static_cast<int16_t>(i + 1) : stations.last_trace;
    case NAV_LAST: return stations.last_trace;
    case NAV_JUMP: return CHOSTA(stations.last_trace, stations);
    default: return i;
    }
}

void run_driver(run_options &options) {
    printf("Waveform file: %s\n\n", options.input_file);
    fputs(options.batch_state == 1 ? "Batch Mode!\n" : "Interactive Mode!\n", stdout);
    if (options.auto_pick == 0) fputs("Auto picking is DISABLED!\n", stdout);
    fputs("\n", stdout);

    std::string ini_path = program_directory(program_path) + "QUAKEKIT.INI";
    picker_params params;
    default_picker_params(params);
    if (read_picker_params(ini_path.c_str(), params) != 0)
        fatal("\nERROR: Reading initialization file: %s\n", ini_path.c_str());

    location_setting location;
    RDLOC(location);

    stations.last_trace = scan_file(options.input_file, stations);
    if (stations.last_trace == SCAN_MULTIPLEXED) {
        fatal("\nERROR: Data in multiplexed form: %s\n         Run UNWEAVE and try again.\n", options.input_file);
    }
    if (stations.last_trace < 0) fatal("\nERROR: File contains no data: %s\n", options.input_file);

    claim_phase_file(options.input_file);
    FILE *stream = st_open(options.input_file, "rb");

    const bool interactive = options.batch_state == 0;
    if (interactive) open_display(ini_path, options, stream);

    char start_text[64] = "";
    char p_text[64] = "";
    std::vector<const station_pick *> picks;
    for (int16_t t = 0; t <= stations.last_trace; t++) picks.push_back(&stations.picks[t]);
    int16_t i = 0;
    int16_t pass = 0;  // 0 every trace once, 1 the interactive pass
    bool leaving = false;
    while (!leaving && i <= stations.last_trace) {
        station_pick &pick = stations.picks[i];
        char *block = nullptr;
        int16_t type = 0;
        int32_t len_struct = 0;
        if (st_seek(stream, pick.file_position - 1, 0) != 0) break;
        int32_t got = st_get(block, type, len_struct, stream);
        if (got == -1 || !block) break;
        if (type != ST_DESCRIPTRACE) {  // the file changed since the scan
            st_free(block);
            break;
        }
        trace_view view = view_of(block, got, len_struct);
        snprintf(start_text, sizeof start_text, "%s", time_string(view.start_time, 4));

        int32_t offset = 0;
        int32_t p_sample = 0;
        int16_t not_found = 0, occurrence = 0, sharing = 1;
        if (pass == 0) {
            shared_code_place(picks, static_cast<size_t>(i), occurrence, sharing);
            REDPHA(pick, options.input_file, view.start_time, p_sample, view.rate, not_found, occurrence, sharing);
        }
        // The picker always runs, for the mean level; it picks only when asked.
        int16_t wanted = pass == 0 && options.auto_pick == 1 && not_found == 1;

        int16_t weight = NO_PICK_WEIGHT, first_motion = 0, coda = 0;
        pick_prepared_trace(view.sample_count, offset, view.samples, params, weight, view.rate, first_motion, coda,
                            view.mean_level, wanted);
        if (offset == -1) {
            st_free(block);
            st_close(stream);
            if (interactive) PLTPEN(0.0f, 0.0f, PEN_CLOSE);
            fatal("Not enough memory!\n");
        }
        if (offset != 0 && pick.p_time == 0.0) {
            pick.p_time = offset_time(view, offset);
            pick.p_weight = weight;
            pick.p_first_motion = first_motion;
            pick.coda = coda;
            snprintf(p_text, sizeof p_text, "%s", time_string(pick.p_time, 4));
        }

        if (!interactive) {
            if (options.batch_state == 1) {
                printf("Initial Sample Time = %s\n\n", start_text);
                options.batch_state = 2;
            }
            if (offset != 0)
                printf("Station: %s, Component: %c, P arrival: %s, Weight: %d\n", view.station, view.component, p_text,
                       weight);
            i++;
        } else if (pass == 0) {
            if (++i > stations.last_trace) {
                i = 0;
                pass = 1;
                // From here on a closed window or a signal ends the pass as
                // EXIT does, so the picks made on the screen are written.
                stop_watch();
            }
        } else {
            int16_t request = picking_screen(location.text, pick, view.peak, view.start_time, view.rate, view.component,
                                             options.input_file, view.samples, view.sample_count);
            if (request != NAV_EXIT && stop_requested() == STOP_NONE) i = next_trace(request, i);
            leaving = request == NAV_EXIT || stop_requested() != STOP_NONE;
        }
        st_free(block);
    }

    st_close(stream);
    if (interactive) {
        PLTPEN(0.0f, 0.0f, PEN_CLOSE);
        if (stop_requested() != STOP_NONE)
            printf("Picking ended early (%s); the picks made so far are written.\n",
                   stop_reason_text(stop_requested()));
    }
    WRTPHA(stations.last_trace, stations, options.input_file, options.batch_state);
}
