/*
 * Runs the pickexport program on small event files of synthetic noise and checks its exit status,
 * its messages and the files it leaves. A test writes an event into its own temporary folder, puts
 * picks beside it, runs the program with that folder as working directory, and reads the exports
 * back. The earlier tests write the phase file by hand; the later ones go through write_picks,
 * which also leaves a pick record, and compare the parsed exports with a sorted list of expected
 * picks. The event must be on disk before write_picks, which reads it back. QuakeML is checked
 * only where QK_HAVE_QUAKEML is defined.
 */
#include "event_fixture.h"
#include "eventfile.h"
#include "export.h"
#include "formats.h"
#include "locate.h"
#include "phasefile.h"
#include "pickrecord.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

// The hand-written phase lines carry absolute times that must follow this one: 071207021239.74 is
// 9.74 s after it.
const double start = date_to_seconds({2007, 12, 7, 2, 12, 30.0});

// Two stations, so that each phase line belongs to one trace.
void write_two_station_event(const std::string &path) {
    std::vector<fixture_trace> traces(2);
    traces[0].station = "PSM";
    traces[1].station = "KHMB";
    // Channel n is exported as N. The first trace keeps the fixture's default component, which
    // comes out as Z in the expected rows.
    traces[1].component = 'n';
    for (fixture_trace &t : traces) {
        t.start_time = start;
        t.samples = noise_samples(3000, 20, 0, 3);
    }
    // A fatal assertion leaves only the function it stands in, so after a failure here the calling
    // test still runs on with its next line. It also needs the function to return void.
    ASSERT_TRUE(write_event_file(path, traces));
}

// Every test gets a new folder, so event names may recur between tests without one seeing the
// other's files. TearDown runs after a failed ASSERT too, so the folder goes either way.
class PickExport : public testing::Test {
  protected:
    void SetUp() override { dir = make_temp_dir("pickexport"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

}  // namespace

TEST_F(PickExport, WritesThePhaseFilePicksInThreeFormats) {
    // In the first line below, I, U and 1 give the P an impulsive onset, positive polarity and
    // weight 1; 42.57 and ES 2 give an emergent S of weight 2. A filled onset column is what makes
    // the P manual; KHMB's blank one makes it automatic. The 46 blanks after KHMB's 24 characters
    // put the coda, 00012, at column 71. The last line holds no pick.
    write_two_station_event(dir + "/EV01.DMX");
    // An analyst's P with onset and S on PSM, an automatic P with coda on KHMB.
    write_file(dir + "/EV01.PHA", std::string("PSMZIPU1 071207021239.74       42.57ES 2\r\n"
                                              "KHMB P-3 071207021240.10" +
                                              std::string(46, ' ') +
                                              "00012\r\n"
                                              "                 10\r\n"));
    run_result r = run_program("pickexport", {"EV01.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The five counts stand for the weights 0 to 4: PSM's P has weight 1 and KHMB's weight 3,
    // hence 0 1 0 1 0. The S is counted apart and its weight does not show.
    EXPECT_EQ(r.out, "EV01: 2 traces, P picks by weight 0-4: 0 1 0 1 0, 1 S picks\n");
    // The whole file is compared, so the order of rows counts too: traces as in the event, P
    // before S. A value the phase line does not give, such as PSM's coda, stays an empty field
    // instead of a zero.
    EXPECT_EQ(read_file(dir + "/EV01.csv"),
              "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,mode,coda\n"
              "unk,PSM,,Z,Z,P,2007-12-07T02:12:39.740Z,0.040,1,impulsive,positive,manual,\n"
              "unk,PSM,,Z,Z,S,2007-12-07T02:12:42.570Z,0.070,2,emergent,,manual,\n"
              "unk,KHMB,,N,N,P,2007-12-07T02:12:40.100Z,0.100,3,,negative,automatic,12\n");
#ifdef QK_HAVE_QUAKEML
    std::string xml = read_file(dir + "/EV01.xml");
    EXPECT_NE(xml.find("<evaluationMode>manual</evaluationMode>"), std::string::npos);
    EXPECT_NE(xml.find("stationCode=\"KHMB\""), std::string::npos);
#endif
    EXPECT_NE(read_file(dir + "/EV01.obs").find("KHMB   ?    N    ? P      - 20071207 0212 40.1000 GAU"),
              std::string::npos);

    // One format, another base name, every pick manual.
    r = run_program("pickexport", {"-f", "csv", "-m", "-q", "-o", "out/picks", "EV01.DMX"}, dir);
    EXPECT_EQ(r.status, 1);  // the folder out/ is not there
    // No line of success when every write failed; a full disk named so.
    r = run_program("pickexport", {"-o", "out/picks", "EV01.DMX"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The error text of this one run must name every format, so a failed write must not keep the
    // later formats from being tried.
    for (const export_format &f : EXPORT_FORMATS)
        EXPECT_NE(r.err.find(std::string("cannot create out/picks") + f.extension + ": Path not found"),
                  std::string::npos)
            << r.err;
    // This device opens normally and then refuses the data with "no space left", which tests an
    // error that appears only on writing or closing. Not every platform has it, hence the
    // condition. The link gives it the name that -o full leads to.
    if (file_exists("/dev/full")) {
        ASSERT_EQ(symlink("/dev/full", (dir + "/full.csv").c_str()), 0);
        r = run_program("pickexport", {"-f", "csv", "-o", "full", "EV01.DMX"}, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("could not write full.csv: Disk full"), std::string::npos) << r.err;
    }
    std::filesystem::create_directory(dir + "/out");
    // The same command as the one that failed above; only the folder is new. KHMB's pick was
    // automatic in the first export, so the absence of that word below shows -m at work.
    r = run_program("pickexport", {"-f", "csv", "-m", "-q", "-o", "out/picks", "EV01.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(file_exists(dir + "/out/picks.csv"));
    EXPECT_FALSE(file_exists(dir + "/out/picks.xml"));
    EXPECT_EQ(read_file(dir + "/out/picks.csv").find(",automatic,"), std::string::npos);
}

// -f takes every name of the format table: each writes its own file alone,
// the bytes it has among all of them; the usage text names each file.
TEST_F(PickExport, EachFormatOfTheTableIsWrittenAloneUnderItsExtension) {
    write_two_station_event(dir + "/EV05.DMX");
    write_file(dir + "/EV05.PHA", "PSMZIPU1 071207021239.74       42.57ES 2\r\n                 10\r\n");
    // Without -f the run writes all formats under one base name. These files are the reference for
    // the single runs below.
    run_result r = run_program("pickexport", {"-q", "-o", "all", "EV05.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string usage = run_program("pickexport", {"--help"}, dir).out;
    std::replace(usage.begin(), usage.end(), '\n', ' ');  // a name may be wrapped
    for (const export_format &f : EXPORT_FORMATS) {
        SCOPED_TRACE(f.name);
        // A base name of its own for each format keeps files of an earlier pass from being taken
        // for output of this one.
        const std::string base = std::string("one_") + f.name;
        r = run_program("pickexport", {"-q", "-f", f.name, "-o", base, "EV05.DMX"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        // Both loops walk the same table by reference, so the addresses are equal for exactly one
        // g: the file of the chosen format must exist and the others must not.
        for (const export_format &g : EXPORT_FORMATS)
            EXPECT_EQ(file_exists(dir + "/" + base + g.extension), &g == &f) << g.extension;
        // Without this check two empty files would pass the comparison that follows.
        EXPECT_FALSE(read_file(dir + "/all" + f.extension).empty());
        EXPECT_EQ(read_file(dir + "/" + base + f.extension), read_file(dir + "/all" + f.extension));
        EXPECT_NE(usage.find(std::string(f.full_title) + " (BASE" + f.extension + ")"), std::string::npos) << usage;
    }
}

// A command line that cannot be used ends with 2, an input that cannot be read or is lacking with
// 1, and help with 0. The table holds the arguments, the status and a part of the error text.
TEST_F(PickExport, StatusTellsUsageFromMissingInput) {
    write_two_station_event(dir + "/EV02.DMX");
    struct {
        std::vector<std::string> args;
        int status;
        // An empty message is found in any text, so the --help row tests the status alone.
        const char *message;
    } cases[] = {
        {{"--help"}, 0, ""},
        {{}, 2, "no event file given"},
        {{"-f", "kml", "EV02.DMX"}, 2, "unknown format 'kml'"},
        {{"EV02.DMX", "EV03.DMX"}, 2, "more than one event file"},
        {{"MISSING.DMX"}, 1, "cannot read MISSING.DMX"},
        {{"EV02.DMX"}, 1, "no phase file"},
        {{"--", "-EV.DMX"}, 1, "cannot read -EV.DMX"},  // a name, not an option
    };
    // EV02.DMX exists but has no phase file beside it, so its row gets past reading the event and
    // fails on the picks.
    for (const auto &c : cases) {
        run_result r = run_program("pickexport", c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_NE(run_program("pickexport", {"-h"}, dir).out.find("Usage: pickexport"), std::string::npos);
    EXPECT_FALSE(file_exists(dir + "/EV02.xml"));
}

// A trace whose timing cannot be true gets no phase line from the batch run;
// read back, it takes no line either, nor a place among its station's traces.
TEST_F(PickExport, ATraceWithDamagedTimingTakesNoPick) {
    std::vector<fixture_trace> traces(2);
    traces[0].station = traces[1].station = "PSM";
    traces[1].component = 'n';
    for (fixture_trace &t : traces) {
        t.start_time = start;
        t.samples = noise_samples(3000, 20, 0, 3);
    }
    // With a rate of zero no sample after the first can be given a time.
    traces[0].rate = 0.0f;
    ASSERT_TRUE(write_event_file(dir + "/EV04.DMX", traces));
    // Both traces are of station PSM and the single line reads PSMZ. Its Z does not tie it to the
    // Z component: with the first trace out of the count, the pick must land on the N trace, as
    // the expected row shows.
    write_file(dir + "/EV04.PHA", "PSMZ PU1 071207021239.74\r\n                 10\r\n");
    run_result r = run_program("pickexport", {"-f", "csv", "EV04.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "EV04: 1 traces, P picks by weight 0-4: 0 1 0 0 0, 0 S picks\n");
    EXPECT_EQ(read_file(dir + "/EV04.csv"),
              "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,mode,coda\n"
              "unk,PSM,,N,N,P,2007-12-07T02:12:39.740Z,0.040,1,,positive,automatic,\n");
}

// A phase line that cannot be read costs only its own trace: it is named,
// and every other line is exported, whichever line it is.
TEST_F(PickExport, ADamagedPhaseLineCostsOnlyItsTrace) {
    const std::string psm = "PSMZIPU1 071207021239.74       42.57ES 2";
    const std::string khmb = "KHMB P-3 071207021240.10";
    const std::string header =
        "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,mode,coda\n";
    // Each case spoils the weight digit of one line and leaves the other line whole. Output is
    // compared in full, so a pick that slipped through from the spoiled line, or one lost from the
    // good line, would show.
    struct {
        const char *name;
        std::string lines;
        const char *warning;
        const char *summary;
        std::string csv;
    } cases[] = {
        {"line 1", "PSMZIPUx 071207021239.74\r\n" + khmb + "\r\n", "Phase line 1 cannot be read",
         "EV05: 2 traces, P picks by weight 0-4: 0 0 0 1 0, 0 S picks\n",
         header + "unk,KHMB,,N,N,P,2007-12-07T02:12:40.100Z,0.100,3,,negative,automatic,\n"},
        {"line 2", psm + "\r\nKHMB P-x 071207021240.10\r\n", "Phase line 2 cannot be read",
         "EV05: 2 traces, P picks by weight 0-4: 0 1 0 0 0, 1 S picks\n",
         header + "unk,PSM,,Z,Z,P,2007-12-07T02:12:39.740Z,0.040,1,impulsive,positive,manual,\n"
                  "unk,PSM,,Z,Z,S,2007-12-07T02:12:42.570Z,0.070,2,emergent,,manual,\n"},
    };
    write_two_station_event(dir + "/EV05.DMX");
    for (const auto &c : cases) {
        // The event stays as it is; only the phase file is replaced for each case, with the
        // closing line added here.
        write_file(dir + "/EV05.PHA", c.lines + std::string(17, ' ') + "10\r\n");
        run_result r = run_program("pickexport", {"-f", "csv", "EV05.DMX"}, dir);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.name << r.err;
        // Even with its first line spoiled the file still counts as a phase file: the program
        // warns, exports the rest and ends with 0.
        EXPECT_EQ(r.err.find("no phase file"), std::string::npos) << c.name << r.err;
        EXPECT_EQ(r.out, c.summary) << c.name;
        EXPECT_EQ(read_file(dir + "/EV05.csv"), c.csv) << c.name;
    }
}

// The record keeps a trace's position in 16 bits, so the picker leaves out
// a trace beyond structure 32767 and writes it no line; read back, it is
// left out too and takes no place among its station's traces.
TEST_F(PickExport, ATraceBeyondThe16BitPositionsIsLeftOutAsThePickerLeavesIt) {
    std::vector<fixture_trace> traces(1);
    traces[0].station = "PSM";
    traces[0].start_time = start;
    traces[0].samples = noise_samples(3000, 20, 0, 3);
    fixture_trace far = traces[0];
    far.component = 'n';
    // The parentheses matter: they make 32767 elements of value 21, where braces would make a list
    // of just two numbers. These extra structures use up the positions a 16-bit number can hold.
    ASSERT_TRUE(write_event_file(dir + "/a.dmx", traces, std::vector<int16_t>(32767, 21)));
    ASSERT_TRUE(write_event_file(dir + "/b.dmx", {far}));
    // Joined end to end, the two files read as one event in which the second trace comes after all
    // the extra structures. Both traces belong to PSM, so a reader that kept the far one would
    // report 2 traces.
    write_file(dir + "/EV06.DMX", read_file(dir + "/a.dmx") + read_file(dir + "/b.dmx"));
    write_file(dir + "/EV06.PHA", "PSMZ PU1 071207021239.74\r\n                 10\r\n");
    run_result r = run_program("pickexport", {"-f", "csv", "EV06.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "EV06: 1 traces, P picks by weight 0-4: 0 1 0 0 0, 0 S picks\n");
    EXPECT_EQ(read_file(dir + "/EV06.csv"),
              "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,mode,coda\n"
              "unk,PSM,,Z,Z,P,2007-12-07T02:12:39.740Z,0.040,1,,positive,automatic,\n");
}

// A listing of the location program beside the event: the QuakeML holds
// the origin, its uncertainties and quality, the magnitude and an arrival
// per pick the listing gives a residual, and still validates.
TEST_F(PickExport, TheLocationBesideTheEventJoinsTheQuakeML) {
#ifndef QK_HAVE_QUAKEML
    // The skip returns from the test here, so in such a build the code below is compiled but not
    // run.
    GTEST_SKIP() << "built without libxml2: no QuakeML";
#endif
    write_two_station_event(dir + "/EV07.DMX");
    write_file(dir + "/EV07.PHA", std::string("PSMZIPU1 071207021239.74       42.57ES 2\r\n"
                                              "KHMB P-3 071207021240.10" +
                                              std::string(46, ' ') +
                                              "00012\r\n"
                                              "                 10\r\n"));
    // The listing as the location program's writer makes it.
    loc_input in;
    in.stations = {{"PSM", 37.2, -122.4, 0.0}, {"KHMB", 37.4, -122.3, 0.0}};
    const char *codes[] = {"PSMZ", "KHMB"};
    // These phases repeat the hand-written lines above, PSM first and KHMB second, so that the
    // listing and the phase file speak of the same picks. The index also serves as the position in
    // in.stations.
    for (int i = 0; i < 2; i++) {
        loc_phase ph{};
        // Five bytes are the four characters of the code and the closing zero.
        memcpy(ph.code, codes[i], 5);
        memcpy(ph.p_remark, i ? " P-3" : "IPU1", 5);
        memcpy(ph.s_remark, i ? "    " : "ES 2", 5);
        // This sets the pick to its unpicked state, so it has to come before the times are filled
        // in.
        fresh_pick(ph.pick);
        ph.pick.p_time = date_to_seconds({2007, 12, 7, 2, 12, i ? 40.10 : 39.74});
        if (i == 0) ph.pick.s_time = date_to_seconds({2007, 12, 7, 2, 12, 42.57});
        ph.station = i;
        in.phases.push_back(ph);
    }
    loc_solution sol;
    sol.status = LOC_OK;
    sol.reference = date_to_seconds({2007, 12, 7, 2, 12, 0.0});
    // Seconds after the reference minute: 02:12:00 plus 36.25 s is the 02:12:36.25Z looked for in
    // the QuakeML.
    sol.origin = 36.25;
    sol.lat = 37.3;
    sol.lon = -122.35;
    sol.depth = 7.5;
    sol.used = 3;
    sol.gap = 200;
    sol.dmin = 12.3;
    sol.rms = 0.05;
    sol.erh = 1.2;
    sol.erz = 2.5;
    sol.quality = 'C';
    sol.has_magnitude = true;
    sol.magnitude = 1.9;
    // Each entry is an index into in.phases, a wave and a residual. PSM appears twice, for its P
    // and its S, so two phases make the three arrivals the summary must name.
    for (auto [phase, wave, res] : {std::tuple{0, LOC_P, -0.04}, {0, LOC_S, 0.06}, {1, LOC_P, 0.02}}) {
        loc_obs o{};
        o.phase = phase;
        o.wave = wave;
        o.dist = phase ? 14.0 : 12.3;
        o.azimuth = phase ? 20 : 250;
        o.residual = res;
        o.weight = 1.0;
        sol.obs.push_back(o);
    }
    std::string listing;
    loc_listing_text(in, sol, listing);
    // The listing is found by its name: the base name of the event with the ending PRT.
    write_file(dir + "/EV07.PRT", listing);

    run_result r = run_program("pickexport", {"-f", "quakeml", "EV07.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("EV07: located in EV07.PRT: quality C, 3 arrivals"), std::string::npos) << r.out;
#ifdef QK_HAVE_QUAKEML
    std::string xml = read_file(dir + "/EV07.xml");
    // The listing's kilometres appear as metres here: depth 7.5 becomes 7500, its error 2.5
    // becomes 2500 and the horizontal error 1.2 becomes 1200.
    for (const char *part :
         {"<time>\n          <value>2007-12-07T02:12:36.25Z</value>", "<value>37.3000</value>",
          "<value>-122.3500</value>", "<value>7500</value>\n          <uncertainty>2500</uncertainty>",
          "<horizontalUncertainty>1200</horizontalUncertainty>", "<usedPhaseCount>3</usedPhaseCount>",
          "<azimuthalGap>200</azimuthalGap>", "<standardError>0.05</standardError>", "<text>quality C</text>",
          "<pickID>smi:local/quakekit/EV07/pick/2</pickID>", "<timeResidual>0.06</timeResidual>", "<type>Md</type>",
          "<value>1.9</value>", "<preferredOriginID>smi:local/quakekit/EV07/origin/1</preferredOriginID>"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
    const std::string schema = source_dir() + "/../shared/schemas/QuakeML-1.2.xsd";
    // Validation needs both the schema and the xmllint tool; where one is absent, the text checks
    // above stand alone.
    if (file_exists(schema) && std::system("xmllint --version >/dev/null 2>&1") == 0) {
        std::string command = "xmllint --noout --schema '" + schema + "' '" + dir + "/EV07.xml' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the QuakeML with the origin does not validate";
    }
    // A listing without a solution (not located) adds nothing.
    write_file(dir + "/EV07.PRT", "  NOT LOCATED: FEWER THAN FOUR USABLE PHASES (3)\r\n");
    // The new listing replaced the one with the solution, and the event is exported again over the
    // old file. The bracket in "<origin" matters, as it ties the search to the start of an
    // element.
    r = run_program("pickexport", {"-f", "quakeml", "EV07.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/EV07.xml").find("<origin"), std::string::npos);
#endif
}

// ---------------------------------------------------------------- picks from the pick record

namespace {

// A three-component station ABC and a station ABCZ, whose phase lines all
// share the code ABCZ, at 200 Hz.
void write_shared_code_event(const std::string &path) {
    std::vector<fixture_trace> traces;
    // The last letter is the component and the rest the station, so ABCz is station ABC, component
    // z, and ABCZz is station ABCZ, component z. The order here is the trace order on which the
    // indices of the picks rely.
    for (const char *name : {"ABCz", "ABCn", "ABCe", "ABCZz"}) {
        fixture_trace t;
        t.station = std::string(name, strlen(name) - 1);
        t.component = name[strlen(name) - 1];
        t.start_time = start;
        // One sample lasts 5 ms at this rate, and 6000 of them give 30 s, enough to hold the picks
        // 9 to 12 s after the start.
        t.rate = 200.0f;
        t.samples = noise_samples(6000, 20, 0, 3);
        traces.push_back(t);
    }
    ASSERT_TRUE(write_event_file(path, traces));
}

// Ends a run as the picker does: the phase file, then the record.
void write_picks(const std::string &zeko, const std::vector<station_pick> &picks) {
    event_file event;
    ASSERT_EQ(read_event_file(zeko.c_str(), 0, event), EVENT_OK);
    // The caller gives one pick for each trace, in file order, with a fresh one where nothing was
    // picked. The next call gets only a bare pointer, so the sizes must be known to agree before
    // it.
    ASSERT_EQ(event.traces.size(), picks.size());
    std::vector<pick_record_row> rows;
    event_record_rows(event, picks.data(), rows);
    station_table table{};
    for (size_t i = 0; i < picks.size(); i++) {
        table.picks[i] = picks[i];
        // The caller's picks carry no station name, so it is taken from the trace at the same
        // index.
        memcpy(table.picks[i].station, event.traces[i].station, sizeof table.picks[i].station);
    }
    // What the writer prints is caught and dropped, to keep it out of the test's own output.
    testing::internal::CaptureStdout();
    bool written[MAX_TRACES] = {};
    // The first argument is the index of the last pick, 3 for four traces, and not their number.
    // The call marks in written which picks got a phase line.
    WRTPHA(static_cast<int16_t>(picks.size() - 1), table, zeko.c_str(), 1, written);
    testing::internal::GetCapturedStdout();
    // The rows are made before the phase file but can be completed only after it, which is why the
    // record is written last.
    for (size_t i = 0; i < rows.size(); i++) rows[i].phase_line = written[i];
    write_pick_record(zeko.c_str(), rows);
}

// One pick as read from an export, whatever its format. Time and mode are left out of the order: a
// trace has at most one P and one S, so station, component and phase already tell the picks apart.
struct exported {
    std::string station, component;
    char phase;
    double time;
    std::string mode;
    bool operator<(const exported &o) const {
        return std::tie(station, component, phase) < std::tie(o.station, o.component, o.phase);
    }
};

// Empty fields are kept, so column numbers hold: "a,,b" gives three parts. Text that ends with the
// separator gives an empty last part.
std::vector<std::string> split(const std::string &line, char at) {
    std::vector<std::string> parts;
    size_t from = 0, next;
    while ((next = line.find(at, from)) != std::string::npos) {
        parts.push_back(line.substr(from, next - from));
        from = next + 1;
    }
    parts.push_back(line.substr(from));
    return parts;
}

std::vector<exported> csv_picks(const std::string &csv) {
    std::vector<exported> picks;
    std::vector<std::string> lines = split(csv, '\n');
    // Starts at 1 to pass over the header. The columns used, counted from 0, are station 1,
    // component 4, phase 5, time 6 and mode 11.
    for (size_t i = 1; i < lines.size(); i++) {
        if (lines[i].empty()) continue;
        std::vector<std::string> f = split(lines[i], ',');
        exported e{f[1], f[4], f[5][0], 0.0, f[11]};
        EXPECT_TRUE(parse_iso_time(f[6], e.time)) << lines[i];
        picks.push_back(e);
    }
    std::sort(picks.begin(), picks.end());
    return picks;
}

#ifdef QK_HAVE_QUAKEML
// The picks of a QuakeML document, by its elements' text.
std::vector<exported> quakeml_picks(const std::string &xml) {
    std::vector<exported> picks;
    // Gives the text between the first a and the next b, or an empty string where a does not
    // occur.
    auto between = [](const std::string &text, const std::string &a, const std::string &b) {
        size_t from = text.find(a);
        if (from == std::string::npos) return std::string();
        from += a.size();
        return text.substr(from, text.find(b, from) - from);
    };
    size_t at = 0;
    // The blank after the word keeps out other elements that begin the same way, such as pickID.
    while ((at = xml.find("<pick ", at)) != std::string::npos) {
        size_t end = xml.find("</pick>", at);
        // Each pick is cut out first, so a search for a value it lacks cannot run on into the next
        // pick.
        std::string pick = xml.substr(at, end - at);
        exported e{between(pick, "stationCode=\"", "\""), between(pick, "channelCode=\"", "\""),
                   between(pick, "<phaseHint>", "<")[0], 0.0, between(pick, "<evaluationMode>", "<")};
        EXPECT_TRUE(parse_iso_time(between(pick, "<value>", "<"), e.time)) << pick;
        picks.push_back(e);
        at = end;
    }
    std::sort(picks.begin(), picks.end());
    return picks;
}
#endif

void expect_picks(const std::vector<exported> &got, const std::vector<exported> &want) {
    // Ends the function when the counts differ, as the loop indexes both lists by the size of one.
    // Both must come sorted the same way.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(got[i].station + " " + got[i].component + " " + got[i].phase);
        EXPECT_EQ(got[i].station, want[i].station);
        EXPECT_EQ(got[i].component, want[i].component);
        EXPECT_EQ(got[i].phase, want[i].phase);
        EXPECT_NEAR(got[i].time, want[i].time, 0.0005);  // to the millisecond
        EXPECT_EQ(got[i].mode, want[i].mode);
    }
}

}  // namespace

// Every subset of ABC's three components picked (an S on each picked
// horizontal), ABCZ always: each pick is exported on the trace it was made
// on, to the millisecond of the picker's time, and an unpicked trace
// exports nothing, though the phase file cannot tell the four traces apart.
TEST_F(PickExport, EveryPickOnTheTraceItWasMadeOnForEverySubsetOfComponents) {
    write_shared_code_event(dir + "/EV07.DMX");
#ifdef QK_HAVE_QUAKEML
    const std::string schema = source_dir() + "/../shared/schemas/QuakeML-1.2.xsd";
    const bool validate = file_exists(schema) && std::system("xmllint --version >/dev/null 2>&1") == 0;
#endif
    const char components[] = "ZNE";
    // Bit k of the mask picks component k of "ZNE": mask 5 picks Z and E. Mask 0 leaves only the
    // pick on ABCZ.
    for (int mask = 0; mask < 8; mask++) {
        SCOPED_TRACE(mask);
        std::vector<station_pick> picks(4);
        std::vector<exported> want;
        for (station_pick &p : picks) fresh_pick(p);
        for (int k = 0; k < 3; k++) {
            if (!(mask & (1 << k))) continue;
            station_pick &p = picks[static_cast<size_t>(k)];
            // For k of 0, 1 and 2 this gives 9.005, 9.020 and 9.035 s after the start. The times
            // differ from trace to trace, so a pick exported on the wrong trace is caught; the two
            // decimals of a phase line could not hold the first and the last.
            p.p_time = start + 9.0 + 0.005 * (3 * k + 1);  // samples, off the hundredths
            p.p_weight = static_cast<int16_t>(k);
            p.p_by = PICK_BY_PICKER;
            want.push_back({"ABC", std::string(1, components[k]), 'P', p.p_time, "automatic"});
            if (k == 0) continue;
            p.s_time = start + 12.0 + 0.005 * k;
            p.s_weight = 2;
            p.s_by = PICK_BY_ANALYST;
            want.push_back({"ABC", std::string(1, components[k]), 'S', p.s_time, "manual"});
        }
        picks[3].p_time = start + 9.5 + 0.005;
        picks[3].p_weight = 1;
        picks[3].p_onset = ONSET_IMPULSIVE;
        picks[3].p_by = PICK_BY_ANALYST;
        want.push_back({"ABCZ", "Z", 'P', picks[3].p_time, "manual"});
        std::sort(want.begin(), want.end());
        // Replaces the phase file and the record of the pass before, so each mask starts from its
        // own picks.
        write_picks(dir + "/EV07.DMX", picks);

        run_result r = run_program("pickexport", {"-q", "EV07.DMX"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expect_picks(csv_picks(read_file(dir + "/EV07.csv")), want);
#ifdef QK_HAVE_QUAKEML
        expect_picks(quakeml_picks(read_file(dir + "/EV07.xml")), want);
        if (validate) {
            std::string command = "xmllint --noout --schema '" + schema + "' '" + dir + "/EV07.xml' 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
#endif
        // NonLinLoc: one observation line per pick.
        EXPECT_EQ(split(read_file(dir + "/EV07.obs"), '\n').size() - 1, want.size());
    }
}

// What the phase file's columns cannot hold (a P 100 minutes after the
// reference hour began, here across a midnight) is dropped from it, by
// name, and still exported from the record.
TEST_F(PickExport, APickThePhaseFileCannotHoldIsExportedFromTheRecord) {
    const double eve = date_to_seconds({2026, 12, 31, 23, 59, 50.0});
    std::vector<fixture_trace> traces(2);
    traces[0].station = "AAAA";
    traces[1].station = "BBBB";
    for (fixture_trace &t : traces) {
        t.start_time = eve;
        t.rate = 200.0f;
        t.samples = noise_samples(2000, 20, 0, 3);
    }
    ASSERT_TRUE(write_event_file(dir + "/EV08.DMX", traces));
    std::vector<station_pick> picks(2);
    // Neither pick is given an author afterwards, and the export is expected to call both
    // automatic.
    for (station_pick &p : picks) fresh_pick(p);
    picks[0].p_time = eve + 9.905;  // 23:59:59.905
    picks[0].p_weight = 0;
    // Ten seconds lead to midnight and 40 minutes more to 00:40. Counted from the hour 23:00 that
    // is minute 100, one digit too many for the two of the minute column.
    picks[1].p_time = eve + 10.0 + 40 * 60.0 + 0.255;  // 00:40:00.255 of the new year: minute 100
    picks[1].p_weight = 2;
    write_picks(dir + "/EV08.DMX", picks);
    EXPECT_EQ(read_file(dir + "/EV08.PHA").find("BBBB"), std::string::npos);
    run_result r = run_program("pickexport", {"-q", "-f", "csv", "EV08.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_picks(csv_picks(read_file(dir + "/EV08.csv")),
                 {{"AAAA", "Z", 'P', picks[0].p_time, "automatic"}, {"BBBB", "Z", 'P', picks[1].p_time, "automatic"}});
    // The reader above compares seconds; this looks at the text itself, where day, month and year
    // must all have turned over.
    EXPECT_NE(read_file(dir + "/EV08.csv").find("2027-01-01T00:40:00.255Z"), std::string::npos);
}
