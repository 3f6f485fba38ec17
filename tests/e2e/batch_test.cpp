/*
 * Drives the tremolix program from outside as a child process and checks its exit status, its
 * console text and the phase file it leaves on disk. Small builders make synthetic traces around
 * one fixed start time, the fixture writes them as an event file into a temporary directory, and
 * text helpers cut the results into lines that are compared column by column. The directory is the
 * shared state: a phase file left by one run changes what the next run does. Tests that run the
 * program twice therefore either rely on that file or remove it first. The later tests also run
 * pickexport on the same event, or compare interleaved stations with runs of each station alone.
 */
#include "event_fixture.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

// Literals further down depend on this time: the console shows it as 03/14/126 02:17, its year
// counted from 1900 (2026 - 1900 = 126), and the phase lines as 2603140217. Change them together.
const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});

struct station_case {
    const char *station;
    double onset;
};
// Onsets are seconds after the start time. Added to its 5.0 s they give 15.37, 17.81 and 19.06, so
// every P stays inside minute 02:17, which the expected strings take for granted. The codes have
// three, four and five letters to cover each way of filling a four-column field.
const station_case event_stations[] = {{"AVN", 10.37}, {"BRSK", 12.81}, {"CLMTE", 14.06}};

fixture_trace event_trace(const char *station, double onset, unsigned seed) {
    fixture_trace t;
    t.station = station;
    t.start_time = start;
    t.average_noise = 50.0f;
    t.samples = event_samples(8000, t.rate, onset, 5000, 50, seed);
    return t;
}

fixture_trace quiet_trace(const std::string &station, int32_t count = 500) {
    fixture_trace t;
    t.station = station;
    t.start_time = start;
    t.samples = noise_samples(count, 20, 0, 7);
    return t;
}

// The time code goes in at index 1, between the first and second station, and not at the end. A
// program that counted it as a station, or matched picks to traces by a wrong index, would then
// upset the stations after it.
std::vector<fixture_trace> three_stations_and_a_time_code() {
    std::vector<fixture_trace> traces;
    unsigned seed = 1;
    for (const station_case &s : event_stations) traces.push_back(event_trace(s.station, s.onset, seed++));
    fixture_trace irig = quiet_trace("IRIGB", 8000);
    irig.component = 't';
    traces.insert(traces.begin() + 1, irig);
    return traces;
}

// Changes only the letters a to z, whatever the locale. It builds the paths the program is
// expected to print, not paths to open: on a case-sensitive file system the directory keeps its
// own spelling.
std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Splits at each end marker and drops the marker; blank lines in between are kept. The marker must
// not be empty, or the search would find the same place forever.
std::vector<std::string> lines_of(const std::string &text, const std::string &end = "\n") {
    std::vector<std::string> lines;
    size_t at = 0, next;
    while ((next = text.find(end, at)) != std::string::npos) {
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    // Text after the last marker counts as a line, but a closing marker adds no empty one:
    // "a\r\nb\r\n" gives two lines, and empty text gives none.
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

std::vector<std::string> starting_with(const std::string &text, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : lines_of(text))
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

class BatchRun : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("batch");
        // Two spellings on purpose: input is the fully upper-cased path as it appears in messages,
        // while phase is the real path on disk, with only the file name in capitals.
        input = upper(dir + "/EV.DMX");
        phase = dir + "/EV.PHA";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Returns void because ASSERT_TRUE requires it. A failed write ends this helper, not the
    // calling test.
    void write_event(const std::vector<fixture_trace> &traces, const std::vector<int16_t> &trailing = {}) {
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", traces, trailing));
    }
    run_result run(const std::vector<std::string> &args) { return run_program("tremolix", args, dir); }

    std::string dir, input, phase;
};

TEST_F(BatchRun, ThreeStationsArePickedAndWritten) {
    write_event(three_stations_and_a_time_code());
    run_result r = run({"/b", "ev"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out.rfind("TREMOLIX Version 1.23\n\nWaveform file: " + input + "\n\nBatch Mode!\n\nInitialization file: ", 0),
        0u)
        << r.out;
    EXPECT_EQ(starting_with(r.out, "Initial Sample Time"),
              std::vector<std::string>{"Initial Sample Time = 03/14/126 02:17 05.000"});
    EXPECT_NE(r.out.find("Initial Sample Time = 03/14/126 02:17 05.000\n\nStation: AVN, Component: Z, P arrival: "),
              std::string::npos)
        << r.out;
    std::vector<std::string> reports = starting_with(r.out, "Station: ");
    ASSERT_EQ(reports.size(), 3u) << r.out;
    // Cuts the three letters DMX and keeps the dot.
    std::string pha_name = input.substr(0, input.size() - 3) + "PHA";
    // The 25 is the 24 characters before the name plus the newline after it, so this must be the
    // very end of the output.
    EXPECT_EQ(r.out.substr(r.out.size() - pha_name.size() - 25), "  3 pick(s) written to: " + pha_name + "\n");

    std::vector<std::string> lines = lines_of(read_file(phase), "\r\n");
    ASSERT_EQ(lines.size(), 4u);
    // A three-letter code is followed by its component in the fourth column (AVN gives AVNZ), four
    // letters fill the field, and a fifth is cut (CLMTE gives CLMT).
    const char *codes[] = {"AVNZ", "BRSK", "CLMT"};
    for (int i = 0; i < 3; i++) {
        const std::string &line = lines[static_cast<size_t>(i)];
        std::string station = event_stations[i].station;
        EXPECT_EQ(reports[static_cast<size_t>(i)].rfind(
                      "Station: " + station + ", Component: Z, P arrival: 03/14/126 02:17 ", 0),
                  0u)
            << reports[static_cast<size_t>(i)];
        EXPECT_EQ(line.substr(0, 4), codes[i]);
        EXPECT_EQ(line.substr(5, 1), "P");
        EXPECT_EQ(line.substr(8, 11), " 2603140217");  // date, reference hour, minute
        // The P seconds fill columns 19 to 23, right after the minute. For AVN that is 5.0 + 10.37
        // = 15.37, give or take the 0.1 allowed below.
        double seconds = atof(line.substr(19, 5).c_str());
        EXPECT_NEAR(seconds, 5.0 + event_stations[i].onset, 0.1) << line;
        // The report shows the same P time and weight as the line.
        std::string report = reports[static_cast<size_t>(i)];
        // The 6 skips "02:17 " itself. The report has three decimals and the phase line two, so
        // 0.011 leaves room for one hundredth lost in rounding or cutting.
        EXPECT_NEAR(atof(report.substr(report.find("02:17 ") + 6, 6).c_str()), seconds, 0.011) << report;
        EXPECT_EQ(report.substr(report.size() - 1), line.substr(7, 1));
    }
    EXPECT_EQ(lines[3], std::string(17, ' ') + "10");
}

TEST_F(BatchRun, AnEarlierPhaseFileIsKeptInsteadOfPicking) {
    write_event(three_stations_and_a_time_code());
    // The P here is at 18.12 s, while the synthetic BRSK onset falls at 17.81 s, so a fresh pick
    // would show up as a different time. Only BRSK has a line; the test expects the other two
    // stations to stay unpicked as well.
    const std::string earlier = "BRSKIPD2 260314021718.12       25.40ES 3                              00031";
    write_file(phase, earlier + "\r\n" + std::string(17, ' ') + "10\r\n");
    // The later switch wins: /b after /n gives a batch run without the notice that picking is
    // disabled. The refusal test below uses the opposite order.
    run_result r = run({"/n", "/b", "EV.DMX"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Auto picking is DISABLED!"), std::string::npos);
    EXPECT_EQ(starting_with(r.out, "Station: ").size(), 0u) << r.out;
    EXPECT_EQ(starting_with(r.out, "Initial Sample Time").size(), 1u);
    EXPECT_EQ(read_file(phase), earlier + "\r\n" + std::string(17, ' ') + "10\r\n");
}

// The shipped three-component event: its E, N and Z traces share the code
// PSMZ. The horizontals get an S near the analyst's (42.57 s), the vertical
// none. A second run reads each trace's own line back and writes the same
// phase file.
TEST_F(BatchRun, ASecondRunKeepsEveryComponentsPick) {
    const std::string name = "NC_PSM_2007120702123974";
    // Works on a copy, so that the phase file lands in the temporary directory and not beside the
    // source data.
    write_file(dir + "/" + name + ".DMX", read_file(source_dir() + "/data/" + name + ".DMX"));
    run_result first = run({"/B", name + ".DMX"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string picked = read_file(dir + "/" + name + ".PHA");
    std::vector<std::string> lines = lines_of(picked, "\r\n");
    ASSERT_EQ(lines.size(), 4u) << picked;
    EXPECT_NE(lines[0], lines[1]);
    EXPECT_NE(lines[1], lines[2]);
    for (int k = 0; k < 2; k++) {
        // Guards the fixed columns read next: S seconds in 31 to 35 and the letter S in 37.
        ASSERT_GE(lines[k].size(), 40u) << lines[k];
        EXPECT_EQ(lines[k][37], 'S');
        EXPECT_NEAR(std::stod(lines[k].substr(31, 5)), 42.57, 0.2) << lines[k];
    }
    // Shorter than 32 means that the line ends before column 31, where S seconds would begin.
    EXPECT_LT(lines[2].size(), 32u) << lines[2];
    EXPECT_EQ(starting_with(first.out, "Station: ").size(), 3u) << first.out;
    run_result second = run({"/B", name + ".DMX"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(read_file(dir + "/" + name + ".PHA"), picked);
}

TEST_F(BatchRun, ThePhaseFileSitsBesideTheWaveformFile) {
    // The dot in the directory name is the point: taking the extension from the first dot of the
    // path would turn run.1/ev into RUN.PHA.
    std::string sub = dir + "/run.1";
    ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
    ASSERT_TRUE(write_event_file(sub + "/ev.dmx", {event_trace("AVN", 10.37, 1)}));
    run_result r = run({"/B", "run.1/ev"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  1 pick(s) written to: " + upper(sub) + "/EV.PHA\n"), std::string::npos) << r.out;
    EXPECT_TRUE(file_exists(sub + "/EV.PHA"));
    EXPECT_FALSE(file_exists(sub + "/RUN.PHA"));
}

TEST_F(BatchRun, RefusalsEndWithTheirMessageAndWriteNothing) {
    struct Case {
        const char *name;
        std::vector<fixture_trace> traces;
        std::vector<int16_t> trailing;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"multiplexed after descriptors",
         three_stations_and_a_time_code(),
         {ST_MUXDATA},
         {"/B", "ev"},
         "\nERROR: Data in multiplexed form: " + input + "\n         Run UNWEAVE and try again.\n"},
        {"time codes only", {quiet_trace("IRIG")}, {}, {"/B", "ev"}, "\nERROR: File contains no data: " + input + "\n"},
        {"no structure", {}, {}, {"/B", "ev"}, "\nERROR: File contains no data: " + input + "\n"},
    };
    // Each round overwrites the same event file. No round may create the phase file, so its
    // absence can be checked after each one.
    for (const Case &c : cases) {
        write_event(c.traces, c.trailing);
        run_result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(file_exists(phase)) << c.name;
    }
    // A /N after /B makes the run interactive again; with neither a window
    // nor an input script it cannot be answered and ends waiting for input.
    write_event(three_stations_and_a_time_code());
    run_result r = run({"/b", "/n", "ev"});
    EXPECT_NE(r.out.find("Interactive Mode!\nAuto picking is DISABLED!\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, "\nERROR: Waiting for input without a window or an input script (QK_INPUT_SCRIPT)\n");
    EXPECT_FALSE(file_exists(phase));
}

TEST_F(BatchRun, AMissingFileIsReportedByTheLibrary) {
    // The name has no extension and is in lower case; the message must show it completed and
    // upper-cased as NONE.DMX.
    run_result r = run({"/B", "none"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to open " + upper(dir) + "/NONE.DMX with access=rb"), std::string::npos) << r.err;
}

TEST_F(BatchRun, TracesBeyondTheTableAreNamedAndIgnored) {
    std::vector<fixture_trace> traces;
    for (int i = 1; i <= 130; i++) {
        // T and three digits need five bytes with the terminator. The buffer is reused each round,
        // which works because quiet_trace takes a std::string and so gets its own copy.
        char name[8];
        snprintf(name, sizeof name, "T%03d", i);
        traces.push_back(quiet_trace(name, 300));
    }
    write_event(traces);
    run_result r = run({"/B", "ev"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "\nWARNING: More than 128 traces, trace of station T129 ignored: " + input + "\n" +
                         "\nWARNING: More than 128 traces, trace of station T130 ignored: " + input + "\n");
    // Quiet traces get no pick: the phase file is empty, nothing is shown.
    EXPECT_EQ(starting_with(r.out, "Station: ").size(), 0u);
    EXPECT_EQ(r.out.find("pick(s) written"), std::string::npos);
    // Existence is checked apart from the content: the file must be created, yet hold not even the
    // closing line with 10.
    EXPECT_TRUE(file_exists(phase));
    EXPECT_EQ(read_file(phase), "");
}

TEST_F(BatchRun, SettingsComeFromTheProgramsOwnDirectory) {
    // A copy of the program in a folder without QUAKEKIT.INI.
    std::string alone = make_temp_dir("alone");
    write_file(alone + "/tremolix", read_file(bin_path("tremolix")));
    // The copy was written as plain data and needs execute permission before it can be started.
    chmod((alone + "/tremolix").c_str(), 0755);
    write_event(three_stations_and_a_time_code());
    run_result r = run_program(alone + "/tremolix", {"/B", "ev"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nERROR: Reading initialization file: " + alone + "/QUAKEKIT.INI\n");
    EXPECT_FALSE(file_exists(phase));

    // With a settings file beside it, the copy runs.
    write_file(alone + "/QUAKEKIT.INI", read_file(bin_path("QUAKEKIT.INI")));
    r = run_program(alone + "/tremolix", {"/B", "ev"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Initialization file: " + alone + "/QUAKEKIT.INI\n"), std::string::npos) << r.out;
    // TearDown removes only the fixture's own directory, so this second one is removed here.
    std::filesystem::remove_all(alone);
}

}  // namespace

namespace {

// The rows of a CSV export that belong to a component.
int csv_rows_of(const std::string &csv, const std::string &component) {
    int rows = 0;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        size_t at = 0;
        // Steps to the fourth comma, so the fifth field is compared, together with the comma
        // behind it. In "a,b,c,d,Z,1" that comma is at index 7 and the compare starts at 8. A row
        // with fewer commas ends at npos and is not counted. The search starts at index 1, so the
        // first field must not be empty.
        for (int comma = 0; comma < 4 && at != std::string::npos; comma++) at = line.find(',', at + 1);
        if (at != std::string::npos && line.compare(at + 1, component.size() + 1, component + ",") == 0) rows++;
    }
    return rows;
}

}  // namespace

// A three-component station with a dead channel: the batch run and the
// export after it, and again after a second run, give that channel no
// pick and each live one its own.
TEST_F(BatchRun, ADeadChannelExportsNoPick) {
    std::vector<fixture_trace> traces;
    for (char c : {'z', 'n', 'e'}) {
        fixture_trace t = event_trace("ABC", 10.37, c == 'z' ? 1 : c == 'n' ? 2 : 3);
        t.component = c;
        // A constant value has no onset to find, while the trace keeps the same station, start
        // time and length as the live ones.
        if (c == 'e') std::fill(t.samples.begin(), t.samples.end(), int16_t{50});
        traces.push_back(t);
    }
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", traces));
    // The second round starts with the files of the first still in place, so it tests reading
    // picks back as well as making them.
    for (int run_number = 0; run_number < 2; run_number++) {
        SCOPED_TRACE(run_number);
        run_result r = run({"/B", "ev.dmx"});
        ASSERT_EQ(r.status, 0) << r.err;
        run_result e = run_program("pickexport", {"-q", "-f", "csv", "ev.dmx"}, dir);
        ASSERT_EQ(e.status, 0) << e.err;
        const std::string csv = read_file(dir + "/ev.csv");
        EXPECT_GE(csv_rows_of(csv, "Z"), 1) << csv;
        EXPECT_GE(csv_rows_of(csv, "N"), 1) << csv;
        EXPECT_EQ(csv_rows_of(csv, "E"), 0) << csv << read_file(dir + "/EV.PIK");
        EXPECT_EQ(r.out.find("Component: E"), std::string::npos) << r.out;
    }
}

namespace {

// A three-component station whose horizontals start late and weakly, so
// that the station stage gives them the vertical's P.
std::vector<fixture_trace> three_components(const char *station, double onset, unsigned seed) {
    std::vector<fixture_trace> traces;
    for (char c : {'z', 'n', 'e'}) {
        // For an onset of 10.37 the horizontals start at 11.87, far enough from the vertical for
        // the test to tell a P taken over from one picked on the trace itself. The seed rises with
        // each trace, so a caller building a second station should start three higher.
        fixture_trace t = event_trace(station, c == 'z' ? onset : onset + 1.5, seed++);
        t.component = c;
        traces.push_back(t);
    }
    return traces;
}

// The phase lines of one station, in file order.
std::vector<std::string> lines_of_station(const std::string &phase_text, const std::string &code) {
    std::vector<std::string> found;
    // Matches by prefix, so one station's code must not begin another's. The closing line starts
    // with blanks and drops out.
    for (const std::string &line : lines_of(phase_text, "\r\n"))
        if (line.rfind(code, 0) == 0) found.push_back(line);
    return found;
}

}  // namespace

// Stations interleaved in the file get from the station stage what each
// gets alone: the stage sees every trace of a station, whatever lies
// between them.
TEST_F(BatchRun, InterleavedStationsPickAsEachAlone) {
    const std::vector<fixture_trace> a = three_components("ABC", 10.37, 1), b = three_components("DEFG", 12.81, 4);
    std::vector<std::string> alone[2];
    const std::vector<fixture_trace> *both[2] = {&a, &b};
    const char *codes[2] = {"ABC", "DEFG"};
    for (int s = 0; s < 2; s++) {
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", *both[s]));
        // Without this the second station's run would find the first one's phase file and keep it
        // instead of picking. Removing a file that does not exist is no error, as in the first
        // round.
        std::filesystem::remove(phase);
        run_result r = run({"/B", "ev.dmx"});
        ASSERT_EQ(r.status, 0) << r.err;
        alone[s] = lines_of_station(read_file(phase), codes[s]);
        // Three lines must exist before they are indexed below. The 16 characters compared from
        // column 8 are the blank, ten digits of date, hour and minute, and five of seconds: the
        // whole P time.
        ASSERT_EQ(alone[s].size(), 3u) << read_file(phase);
        // The horizontals took the vertical's P.
        for (int c = 1; c < 3; c++)
            EXPECT_EQ(alone[s][static_cast<size_t>(c)].substr(8, 16), alone[s][0].substr(8, 16)) << read_file(phase);
    }
    // Each station keeps its own order z, n, e, so its lines can be compared one to one with those
    // from its run alone. The ABC traces are all separated, while two of DEFG lie side by side.
    std::vector<fixture_trace> mixed = {a[0], b[0], a[1], b[1], b[2], a[2]};
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", mixed));
    std::filesystem::remove(phase);
    std::filesystem::remove(dir + "/EV.PIK");
    run_result r = run({"/B", "ev.dmx"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read_file(phase);
    for (int s = 0; s < 2; s++) EXPECT_EQ(lines_of_station(text, codes[s]), alone[s]) << text;
    // The report in file order.
    std::vector<std::string> reports = starting_with(r.out, "Station: ");
    ASSERT_EQ(reports.size(), 6u) << r.out;
    // Mirrors the order of the mixed vector above; change both together.
    const char *order[6] = {"ABC, Component: Z",  "DEFG, Component: Z", "ABC, Component: N",
                            "DEFG, Component: N", "DEFG, Component: E", "ABC, Component: E"};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(reports[static_cast<size_t>(k)].rfind("Station: " + std::string(order[k]), 0), 0u);
}
