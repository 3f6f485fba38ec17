// The run driver: settings, the event file's traces into the station table,
// the first pass over every trace (earlier picks or automatic ones), in an
// interactive run the picking pass, and the phase file.
#include "driver.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autopick.h"
#include "eventfile.h"
#include "fatal.h"
#include "locset.h"
#include "phasefile.h"
#include "pickrecord.h"
#include "platform.h"
#include "plot.h"
#include "screen.h"
#include "spick.h"
#include "wavelib.h"

// Fills the station table with the event file's traces in file order and
// makes every record fresh; the traces left out are named on standard
// error. A file without traces, or in multiplexed form, ends the run.
static void load_stations(const char *input_file, event_file &event) {
    // A FIFO or a device would be waited on for ever, and is read twice.
    if (dos_special_file(input_file)) fatal("\nERROR: Waveform file is not a regular file: %s\n", input_file);
    int status = read_event_file(input_file, EVENT_NAME_LEFT, event);
    if (status == EVENT_MULTIPLEXED)
        fatal("\nERROR: Data in multiplexed form: %s\n         Run UNWEAVE and try again.\n", input_file);
    if (status != EVENT_OK) fatal("\nERROR: File contains no data: %s\n", input_file);
    for (station_pick &pick : stations.picks) fresh_pick(pick);
    for (size_t t = 0; t < event.traces.size(); t++) stations.picks[t] = event.traces[t].pick;
    stations.last_trace = static_cast<int16_t>(event.traces.size() - 1);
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

// Neither a file nor a folder: a device, a pipe or a socket.
static bool special_kind(int kind) { return kind != HOST_MISSING && kind != HOST_FILE && kind != HOST_FOLDER; }

// One run at a time on an event: the lock beside the phase file is held to
// the end of the program, and a second run gives up before it reads
// anything. A lock that cannot be taken for any reason (a link under its
// name, a folder where no file can be made) stops the run before any work:
// it never goes on unlocked, and the phase file could not be written. A
// waveform file that would be its own phase file is refused, and so is a
// phase file that is a device or a pipe: reading it may never end, and it
// would be replaced by a file. Claimed once the waveform file is known to
// hold traces, so that a failed start leaves no lock file behind.
static void claim_phase_file(const char *input_file) {
    std::string phase = phase_file_name(input_file);
    // A phase file not there yet is neither; the waveform file is a file.
    const int phase_kind = dos_kind(phase.c_str());
    if (phase_kind == HOST_FILE && dos_same_file(input_file, phase.c_str()))
        fatal("\nERROR: Waveform file and phase file are one file: %s\n", input_file);
    if (special_kind(phase_kind)) fatal("\nERROR: Phase file is not a regular file: %s\n", phase.c_str());
    std::string record = pick_record_name(input_file);
    if (special_kind(dos_kind(record.c_str())))
        fatal("\nERROR: Pick record is not a regular file: %s\n", record.c_str());
    std::string lock = phase + ".LCK";
    int status = dos_lock(lock.c_str(), LOCK_WAIT_SECONDS);
    if (status == FAIL_IN_USE) fatal("\nERROR: Phase file in use by another run: %s\n", phase.c_str());
    if (status != 0)
        fatal("\nERROR: Cannot lock the phase file: %s: %s\n", failure_name(status, lock.c_str()), lock.c_str());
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

// What the visits share: the settings and the stream opened again for them.
struct visit_run {
    run_options &options;
    picker_params params;
    location_setting location;
    FILE *stream;
    bool interactive;
    event_file event;  // the traces as the scan found them, without samples
};

// The picks the event holds (its pick record, else its phase file), once
// the phase file is claimed.
static void read_picks(visit_run &run) {
    read_event_picks(run.event);
    for (size_t t = 0; t < run.event.traces.size(); t++) stations.picks[t] = run.event.traces[t].pick;
}

// The phase file, then the pick record stamped with it. The rows are taken
// first: the phase file's writer gives three-letter names their "Z".
static void write_picks(const visit_run &run) {
    std::vector<pick_record_row> rows;
    event_record_rows(run.event, stations.picks, rows);
    bool written[MAX_TRACES] = {};
    std::string text;  // the phase file's bytes, which stamp the record
    WRTPHA(stations.last_trace, stations, run.options.input_file, run.options.batch_state, written, &text);
    for (size_t t = 0; t < rows.size(); t++) rows[t].phase_line = written[t];
    const phase_stamp phase = stamp_of_bytes(text);
    write_pick_record(run.options.input_file, rows, &phase);
}

// One trace read again: its block and the view of it.
struct visit {
    char *block;
    int32_t got;
    int32_t len_struct;
    trace_view view;
};

// Ends the visits before a fatal end: the block released, the stream
// closed, the plot ended in an interactive run.
static void stop_visits(visit_run &run, char *block) {
    st_free(block);
    st_close(run.stream);
    if (run.interactive) PLTPEN(0.0f, 0.0f, PEN_CLOSE);
}

// A trace that can no longer be read as the scan found it: the file
// changed under the run. The structure is the trace's index in the file.
[[noreturn]] static void changed_under_the_run(const visit_run &run, const station_pick &pick) {
    fatal("\nERROR: Waveform file changed during the run, structure %d is no longer a trace: %s\n",
          pick.file_position - 1, run.options.input_file);
}

// Reads trace i again at the position the scan noted.
//   returns false, nothing held, when the file changed since the scan.
static bool read_visit(visit_run &run, int16_t i, visit &v) {
    const station_pick &pick = stations.picks[i];
    int16_t type = 0;
    v.block = nullptr;
    if (st_seek(run.stream, pick.file_position - 1, 0) != 0) return false;
    v.got = st_get(v.block, type, v.len_struct, run.stream);
    if (v.got == -1 || !v.block) return false;
    if (type != ST_DESCRIPTRACE) {
        st_free(v.block);
        v.block = nullptr;
        return false;
    }
    v.view = view_of(v.block, v.got, v.len_struct);
    return true;
}

// The automatic picker on the trace on visit, always, so that the samples
// lose their mean level; it picks only when wanted. A new P goes into the
// record unless it holds one already.
//   returns the pick offset (0 = none).
static int32_t auto_pick_visit(visit_run &run, visit &v, station_pick &pick, int16_t wanted, int16_t &weight) {
    int32_t offset = 0;
    int16_t first_motion = 0, coda = 0;
    weight = NO_PICK_WEIGHT;
    pick_prepared_trace(v.view.sample_count, offset, v.view.samples, run.params, weight, v.view.rate, first_motion,
                        coda, v.view.mean_level, wanted);
    if (offset == -1) {
        stop_visits(run, v.block);
        fatal("Not enough memory!\n");
    }
    if (offset != 0 && pick.p_time == 0.0) {
        pick.p_time = offset_time(v.view, offset);
        pick.p_weight = weight;
        pick.p_first_motion = first_motion;
        pick.coda = coda;
    }
    return offset;
}

// One station for the station stage: the same name and rate, as
// pick_station_phases groups the traces.
static bool same_station(const char *a, float a_rate, const char *b, float b_rate) {
    for (int k = 0; k < 6; k++) {
        if (a[k] != b[k]) return false;
        if (a[k] == '\0') break;
    }
    return a_rate == b_rate;
}

// The traces of the first pass held for the station stage, in file order.
struct held_traces {
    std::vector<visit> visits;
    std::vector<int16_t> index;  // each one's trace
};

static void release_held(held_traces &held) {
    for (visit &v : held.visits) st_free(v.block);
    held.visits.clear();
    held.index.clear();
}

// The station stage over the held traces of trace i's station, their
// samples prepared: S and the horizontals' P from the station's vertical.
// Stations share nothing in it, so each runs on its own traces in file
// order, once the last of them is picked; then they are released.
static void station_stage(visit_run &run, held_traces &held, int16_t i, const std::vector<bool> &picked) {
    const event_trace &last = run.event.traces[static_cast<size_t>(i)];
    std::vector<station_trace> traces;
    std::vector<bool> taken(held.visits.size(), false);
    for (size_t k = 0; k < held.visits.size(); k++) {
        const event_trace &t = run.event.traces[static_cast<size_t>(held.index[k])];
        if (held.index[k] != i && !same_station(t.station, t.rate, last.station, last.rate)) continue;
        taken[k] = true;
        traces.push_back({&held.visits[k].view, &stations.picks[held.index[k]], picked[held.index[k]]});
    }
    if (pick_station_phases(traces.data(), static_cast<int>(traces.size()), run.params) != 0) {
        release_held(held);
        stop_visits(run, nullptr);
        fatal("Not enough memory!\n");
    }
    size_t kept = 0;
    for (size_t k = 0; k < held.visits.size(); k++) {
        if (taken[k]) {
            st_free(held.visits[k].block);
            continue;
        }
        held.visits[kept] = held.visits[k];
        held.index[kept++] = held.index[k];
    }
    held.visits.resize(kept);
    held.index.resize(kept);
}

// A batch run's report of the first pass: the first trace's start time,
// then each automatic pick.
static void batch_report(visit_run &run, const std::vector<trace_view> &views, const std::vector<bool> &picked) {
    if (views.empty()) return;
    if (run.options.batch_state == 1) {
        printf("Initial Sample Time = %s\n\n", time_string(views[0].start_time, 4));
        run.options.batch_state = 2;
    }
    for (size_t t = 0; t < views.size(); t++)
        if (picked[t] && stations.picks[t].p_time != 0.0)
            printf("Station: %s, Component: %c, P arrival: %s, Weight: %d\n", views[t].station, views[t].component,
                   time_string(stations.picks[t].p_time, 4), stations.picks[t].p_weight);
}

// Every trace once: its picks from the earlier phase file, else picked
// automatically unless that is switched off; then, when it is on, the
// station stage, which sees every trace of a station at once; in a batch
// run the report. A trace's samples are held only until its station's
// last trace is picked (the scan knows where that is), so the pass holds
// one station's traces, or the few interleaved with it in the file.
static void first_pass(visit_run &run) {
    const bool stage = station_stage_on(run.params);
    const int16_t count = static_cast<int16_t>(stations.last_trace + 1);
    // Each trace's station's last trace.
    std::vector<int16_t> station_last(static_cast<size_t>(count));
    for (int16_t i = 0; i < count; i++) {
        const event_trace &t = run.event.traces[static_cast<size_t>(i)];
        station_last[static_cast<size_t>(i)] = i;
        for (int16_t j = static_cast<int16_t>(i + 1); j < count; j++) {
            const event_trace &u = run.event.traces[static_cast<size_t>(j)];
            if (same_station(t.station, t.rate, u.station, u.rate)) station_last[static_cast<size_t>(i)] = j;
        }
    }
    held_traces held;
    std::vector<trace_view> views;  // for the report, without their samples
    std::vector<bool> picked;
    for (int16_t i = 0; i <= stations.last_trace; i++) {
        station_pick &pick = stations.picks[i];
        const event_trace &scanned = run.event.traces[static_cast<size_t>(i)];
        visit v;
        bool read = read_visit(run, i, v);
        // The stage's stations are those of the scan: a trace that is no
        // longer of its station is a file changed under the run.
        if (read && stage && !same_station(v.view.station, v.view.rate, scanned.station, scanned.rate)) {
            st_free(v.block);
            read = false;
        }
        if (!read) {
            release_held(held);
            stop_visits(run, nullptr);
            changed_under_the_run(run, pick);
        }
        const int found = scanned.found;
        int16_t wanted = run.options.auto_pick == 1 && (found == PHASE_NO_FILE || found == PHASE_LINE_DAMAGED);
        int16_t weight = NO_PICK_WEIGHT;
        auto_pick_visit(run, v, pick, wanted, weight);
        screen_note_component(i, v.view.component);
        picked.push_back(wanted != 0);
        views.push_back(v.view);
        views.back().samples = nullptr;
        if (!stage) {
            st_free(v.block);
            continue;
        }
        held.visits.push_back(v);
        held.index.push_back(i);
        if (station_last[static_cast<size_t>(i)] == i) station_stage(run, held, i, picked);
    }
    release_held(held);  // none left: every station ends at its last trace
    // What the automatic pickers set is theirs.
    for (int16_t i = 0; i <= stations.last_trace; i++) {
        station_pick &pick = stations.picks[i];
        if (pick.p_time != 0.0 && pick.p_by == PICK_BY_NONE) pick.p_by = PICK_BY_PICKER;
        if (pick.s_time != 0.0 && pick.s_by == PICK_BY_NONE) pick.s_by = PICK_BY_PICKER;
    }
    if (!run.interactive) batch_report(run, views, picked);
}

// A pick the picking screen changed is the analyst's; the screen gives the
// time back from its own offset, so a shift below a microsecond is none.
static void mark_analyst_picks(const station_pick &before, station_pick &after) {
    auto moved = [](double a, double b) { return std::fabs(a - b) > 1e-6; };
    if (moved(before.p_time, after.p_time) || before.p_weight != after.p_weight || before.p_onset != after.p_onset ||
        before.p_first_motion != after.p_first_motion || before.coda != after.coda)
        after.p_by = after.p_time == 0.0 ? PICK_BY_NONE : PICK_BY_ANALYST;
    if (moved(before.s_time, after.s_time) || before.s_weight != after.s_weight || before.s_onset != after.s_onset ||
        before.s_first_motion != after.s_first_motion)
        after.s_by = after.s_time == 0.0 ? PICK_BY_NONE : PICK_BY_ANALYST;
}

// The trace the picking pass shows after the picking screen's request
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

// The traces on the picking screen in the order the analyst chooses, until
// EXIT, a closed window or a signal. The picks so far are complete for
// every trace, so a file that changed under the pass has them written
// before the run ends with the error.
static void picking_pass(visit_run &run) {
    // From here on a closed window or a signal ends the pass as EXIT does,
    // so the picks made on the screen are written.
    stop_watch();
    int16_t i = 0;
    bool leaving = false;
    while (!leaving && i <= stations.last_trace) {
        station_pick &pick = stations.picks[i];
        visit v;
        if (!read_visit(run, i, v)) {
            stop_visits(run, nullptr);
            write_picks(run);
            changed_under_the_run(run, pick);
        }
        int16_t weight = NO_PICK_WEIGHT;
        auto_pick_visit(run, v, pick, 0, weight);
        const station_pick before = pick;
        int16_t request = picking_screen(run.location.text, pick, v.view.peak, v.view.start_time, v.view.rate,
                                         v.view.component, run.options.input_file, v.view.samples, v.view.sample_count);
        mark_analyst_picks(before, pick);
        if (request != NAV_EXIT && stop_requested() == STOP_NONE) i = next_trace(request, i);
        leaving = request == NAV_EXIT || stop_requested() != STOP_NONE;
        st_free(v.block);
    }
}

void run_driver(run_options &options) {
    printf("Waveform file: %s\n\n", options.input_file);
    fputs(options.batch_state == 1 ? "Batch Mode!\n" : "Interactive Mode!\n", stdout);
    if (options.auto_pick == 0) fputs("Auto picking is DISABLED!\n", stdout);
    fputs("\n", stdout);

    std::string ini_path = program_directory(program_path) + "QUAKEKIT.INI";
    visit_run run{options, {}, {}, nullptr, options.batch_state == 0, {}};
    default_picker_params(run.params);
    if (read_picker_params(ini_path.c_str(), run.params) != 0)
        fatal("\nERROR: Reading initialization file: %s\n", ini_path.c_str());
    RDLOC(run.location);

    load_stations(options.input_file, run.event);
    claim_phase_file(options.input_file);
    read_picks(run);
    run.stream = st_open(options.input_file, "rb");
    if (run.interactive) open_display(ini_path, options, run.stream);
    screen_set_high_pass(picker_param(run.params, P_HIGH_PASS));

    first_pass(run);
    if (run.interactive) picking_pass(run);

    st_close(run.stream);
    if (run.interactive) {
        PLTPEN(0.0f, 0.0f, PEN_CLOSE);
        if (stop_requested() != STOP_NONE)
            printf("Picking ended early (%s); the picks made so far are written.\n",
                   stop_reason_text(stop_requested()));
    }
    write_picks(run);
}
