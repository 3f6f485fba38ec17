// epifindr as a program: the response file, the input file's faults named
// with file and line and nothing written, the listing as the review and
// the picking screen's panel read it, and the batch chain on a shipped event.
#include <cmath>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "listing.h"
#include "locate.h"
#include "phasefile.h"
#include "platform.h"
#include "run.h"
#include "synthetic.h"
#include "timeconv.h"

namespace {

// Ends in a slash, so copy_event can append a bare file name to it.
std::string calaveras() { return source_dir() + "/data/locate/calaveras/"; }

// Splits at line feeds and drops one carriage return per line, so CR LF and LF texts compare
// alike. Blank lines are kept, and a final line feed adds no empty last line, so size() is the
// true line count that the master catalogue and station table checks rely on.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The summary line of a listing: the line after the one holding "ORIGIN".
std::string summary_of(const std::string &listing) {
    std::vector<std::string> lines = lines_of(listing);
    // Testing i + 1 rather than subtracting 1 from size() keeps the bound from wrapping on an
    // empty listing. A title on the very last line has no summary after it and also ends in the
    // empty string below.
    for (size_t i = 0; i + 1 < lines.size(); i++)
        if (lines[i].find("ORIGIN") != std::string::npos) return lines[i + 1];
    return "";
}

// Columns count from 1, as in a printed format: column(sum, 20, 8) reads characters 19 to 26 of
// the string. A blank field reads as 0. A line shorter than col - 1 makes substr throw, so callers
// assert the length first.
double column(const std::string &line, int col, int width) {
    return atof(line.substr(static_cast<size_t>(col - 1), static_cast<size_t>(width)).c_str());
}

// Besides the event's own input and phase files, the three shared files its input may include are
// copied. A second event in the same folder rewrites those three with the same contents.
void copy_event(const std::string &dir, const std::string &event) {
    for (const std::string &f : {std::string("STATIONS.NLL"), std::string("MODEL.NLL"), std::string("DELAYS.NLL"),
                                 event + ".INP", event + ".PHA"})
        write_file(dir + "/" + f, read_file(calaveras() + f));
}

// The third and fifth numbers are written as zero because epifindr refuses velocity gradients, as
// the bad input test shows.
std::string model_lines() {
    std::string text;
    for (const loc_layer &l : synth_layers()) {
        char line[128];
        snprintf(line, sizeof line, "LAYER %.2f %.3f 0.0 %.4f 0.0 2.7 0.0\n", l.top, l.vp, l.vs);
        text += line;
    }
    return text;
}

// A synthetic event written as the picker writes it: stations as GTSRCE
// lines, the phase file by the phase file writer (times cut to hundredths).
void write_synthetic(const std::string &dir, const loc_input &in, const std::string &extra) {
    // The PHASES line precedes the GTSRCE lines, so the reader has to match picks with stations
    // that are listed further down.
    std::string inp = model_lines() + extra + "PHASES EV.PHA\n";
    for (const loc_station &s : in.stations) {
        char line[160];
        // A station's depth is in km and positive downwards, the last GTSRCE number is an
        // elevation, hence the sign change: a depth of -0.5 is written as 0.5.
        snprintf(line, sizeof line, "GTSRCE %s LATLON %.6f %.6f 0.0 %.4f\n", s.code.c_str(), s.lat, s.lon, -s.depth);
        inp += line;
    }
    write_file(dir + "/EV.INP", inp);
    // Being static, the table keeps the picks of an earlier call, so it is cleared before it is
    // filled.
    static station_table table;
    memset(&table, 0, sizeof table);
    for (size_t i = 0; i < in.phases.size(); i++) {
        table.picks[i] = in.phases[i].pick;
        // The station code is kept beside the pick, not taken from it. It is four characters with
        // no terminator counted, so copy exactly four.
        memcpy(table.picks[i].station, in.phases[i].code, 4);
    }
    // An index, not a count: 15 phases give 14.
    table.last_trace = static_cast<int16_t>(in.phases.size() - 1);
    std::string dmx = dir + "/EV.DMX";
    WRTPHA(table.last_trace, table, dmx.c_str(), 1);
    // Three names in fixed order: input, listing, punch file. epifindr reads this response file
    // when it is run without an argument.
    write_file(dir + "/FEEDLIST.TXT", "EV.INP\r\nEV.PRT\r\nEV.PUN\r\n");
}

TEST(Epifindr, SyntheticEventThroughTheFiles) {
    std::string dir = make_temp_dir("epif-synth");
    // A fixed seed gives the same synthetic event at each run, so the tolerances below do not meet
    // new picks.
    std::mt19937 rng(9);
    loc_input in;
    in.layers = synth_layers();
    in.stations = synth_network(14, 30.0, 3);
    // Latitude and longitude start at zero and are set by synth_offset on the next line. The
    // filled event is later the truth the summary is compared with.
    synth_event e{0, 0, 7.5, SYNTH_ORIGIN};
    synth_offset(3, -2, e.lat, e.lon);
    synth_phases(in, e, true, 0.0, rng);
    in.phases[2].pick.coda = 40;
    in.phases[4].pick.coda = 60;
    // A station the input does not know: named, listed, left out.
    in.phases.push_back(in.phases[0]);
    // The copy keeps the times of the first phase, but no GTSRCE line carries its code. The run
    // must still end with status 0 and count 28 phases, not 30.
    memcpy(in.phases.back().code, "XYZW", 4);
    write_synthetic(dir, in, "");
    run_result r = run_program("epifindr", {}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("STATION XYZW HAS NO COORDINATES"), std::string::npos) << r.out;

    std::string listing = read_file(dir + "/EV.PRT");
    std::string sum = summary_of(listing);
    // The fields read below reach column 54. Asserting the length first turns a missing or cut
    // summary into a test failure instead of an exception from substr.
    ASSERT_GE(sum.size(), 80u) << listing;
    double dist, az;
    loc_distance(e.lat, e.lon, column(sum, 20, 8), column(sum, 29, 9), dist, az);
    EXPECT_LT(dist, 0.1) << sum;
    EXPECT_NEAR(column(sum, 39, 6), e.depth, 0.3) << sum;
    EXPECT_EQ(column(sum, 52, 3), 28) << sum;  // 14 P and 14 S
    EXPECT_EQ(sum.substr(0, 13), "20270101 0317") << sum;
    // The tolerance leaves room for picks that were cut to hundredths of a second before the
    // location.
    EXPECT_NEAR(column(sum, 14, 5), 12.345, 0.03) << sum;
    // Md of the two codas, their median: a + b log10(coda) + c distance.
    double md = column(sum, 46, 4);
    // The lower bound is the shorter coda at zero distance, -0.87 + 2 log10(40) = 2.33. The upper
    // bound is the longer coda at 40 km, 2.69 + 0.14 = 2.83. The median of the two stations has to
    // fall between them.
    EXPECT_GT(md, -0.87 + 2.0 * std::log10(40.0));
    EXPECT_LT(md, -0.87 + 2.0 * std::log10(60.0) + 0.0035 * 40);
    // The punch file: the header and the same summary line.
    EXPECT_EQ(read_file(dir + "/EV.PUN"), std::string(LOC_SUMMARY_TITLES) + "\r\n" + sum + "\r\n");

    // The station table: a line per phase line, in order, at least 130
    // characters; the unknown station with its note and no residual.
    std::vector<std::string> lines = lines_of(listing);
    // The title is sought in the first six characters alone, so the same letters further right do
    // not match. If no line has it, head ends at lines.size() and the next assertion fails.
    size_t head = 0;
    while (head < lines.size() && lines[head].substr(0, 6).find("STN") == std::string::npos) head++;
    // Equivalent to head + phases < lines.size(), so the last station line, at that index, exists
    // before the loop reads it.
    ASSERT_LT(head + in.phases.size() + 1, lines.size() + 1);
    for (size_t i = 0; i < in.phases.size(); i++) {
        const std::string &l = lines[head + 1 + i];
        ASSERT_GE(l.size(), 130u);
        EXPECT_EQ(l.substr(1, 4), std::string(in.phases[i].code, 4));
    }
    // P-SEC and S-SEC count from the summary's minute, as the phase file's
    // times cut to hundredths.
    const double minute = SYNTH_ORIGIN - 12.345;
    const std::string &first = lines[head + 1];
    // Cutting, not rounding, is expected: a pick at 17.238 s must be listed as 17.23. The S time
    // below counts from the same minute as the P time.
    EXPECT_NEAR(column(first, 31, 5), std::floor(in.phases[0].pick.p_time * 100) / 100 - minute, 1e-6) << first;
    EXPECT_NEAR(column(first, 105, 5), std::floor(in.phases[0].pick.s_time * 100) / 100 - minute, 1e-6) << first;
    EXPECT_EQ(first.substr(20, 4), " P 0");
    EXPECT_EQ(column(first, 91, 3), 0);  // no coda on this one
    // Station lines begin at head + 1, so head + 3 is phases[2], the one given a coda of 40. The
    // blank or zero field of the first line reads as 0.
    EXPECT_EQ(column(lines[head + 3], 91, 3), 40);
    const std::string &unknown = lines[head + in.phases.size()];
    EXPECT_NE(unknown.find("no coordinates"), std::string::npos);
    // Columns 55 to 59 hold the P residual, the field the next test compares with p_res. Without
    // coordinates it must be blank, not zero.
    EXPECT_EQ(unknown.substr(54, 5), "     ");
    EXPECT_EQ(lines.back().size() < 130, true);
    // The lines before the titles, the title line, one line per phase and one short closing line
    // add up to head + phases + 2.
    EXPECT_EQ(head + in.phases.size() + 2, lines.size());  // nothing after the short line
}

TEST(Epifindr, ShippedEventThroughTheChain) {
    std::string dir = make_temp_dir("epif-chain");
    copy_event(dir, "E076454");
    copy_event(dir, "E016484");
    // With the event name alone, feedlist writes the response file under the name epifindr looks
    // for by default.
    ASSERT_EQ(run_program("feedlist", {"E076454"}, dir).status, 0);
    run_result r = run_program("epifindr", {}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("STATION JMPZ HAS NO COORDINATES"), std::string::npos) << r.out;
    // Lower-case arguments have to give upper-case names, since SECOND.TXT and E016484.PRT are
    // opened next. This matters where the file system tells case apart.
    ASSERT_EQ(run_program("feedlist", {"e016484", "file=second.txt"}, dir).status, 0);
    ASSERT_EQ(run_program("epifindr", {"SECOND.TXT"}, dir).status, 0);
    std::string listing = read_file(dir + "/E016484.PRT");
    std::string sum = summary_of(listing);

    // The review shows the summary and the table, and returns the answer.
    run_result v = run_program("verdict", {"E016484.PRT"}, dir, "S\n");
    // verdict hands the typed answer back as its exit status: S gives 2 here, Q gives 5 in the
    // next test.
    EXPECT_EQ(v.status, 2);
    EXPECT_NE(v.out.find(sum), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("CCOZ   3."), std::string::npos) << v.out;
    EXPECT_EQ(v.out.find("COULD NOT LOCATE"), std::string::npos) << v.out;

    // The panel's residuals of a station are those of its line.
    listing_station st;
    std::string prt = dir + "/E016484.PRT";
    ASSERT_EQ(listing_residuals(prt.c_str(), "CCOZ", st), LISTING_FOUND);
    for (const std::string &l : lines_of(listing))
        if (l.size() > 65 && l.substr(1, 4) == "CCOZ") {
            // Both sides are compared as text, blanks included. The size test before guarantees
            // that columns 55 to 59 and 61 to 65 exist.
            EXPECT_EQ(std::string(st.p_res), l.substr(54, 5));
            EXPECT_EQ(std::string(st.p_wt), l.substr(60, 5));
        }
    // Two blank fields would also be equal above, so this shows that CCOZ really has a residual.
    EXPECT_NE(std::string(st.p_res), "     ");
    ASSERT_EQ(listing_residuals(prt.c_str(), "CAOZ", st), LISTING_FOUND);
    EXPECT_NE(std::string(st.s_res), "     ");

    // The header stripped, the master catalogue holds both summary lines.
    ASSERT_EQ(run_program("shearer", {"E016484.PUN"}, dir).status, 0);
    ASSERT_EQ(run_program("shearer", {"E076454.PUN"}, dir).status, 0);
    // shearer rewrites the punch file in place, leaving the summary line without its titles.
    EXPECT_EQ(read_file(dir + "/E016484.PUN"), sum + "\r\n");
    ASSERT_EQ(run_program("gatherup", {"OUT=MASTER.DAT"}, dir).status, 0);
    std::vector<std::string> master = lines_of(read_file(dir + "/MASTER.DAT"));
    ASSERT_EQ(master.size(), 2u);
    // E016484 comes first in the master although it was located second.
    EXPECT_EQ(master[0], sum);
}

TEST(Epifindr, PhaseFileOfOneLineIsNotLocated) {
    std::string dir = make_temp_dir("epif-one");
    copy_event(dir, "E016484");
    // Has to follow copy_event, which would otherwise put the shipped phase file back.
    write_file(dir + "/E016484.PHA", "CCOZ P 0 840424212025.21\r\n");
    ASSERT_EQ(run_program("feedlist", {"E016484"}, dir).status, 0);
    run_result r = run_program("epifindr", {}, dir);
    // Status 1 means the input was read but the event not located, as against 2 for faulty input.
    // The listing and the punch file are still written, the latter with its titles alone.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::string listing = read_file(dir + "/E016484.PRT");
    EXPECT_NE(listing.find("NOT LOCATED: FEWER THAN FOUR USABLE PHASES (1)"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("ORIGIN"), std::string::npos);
    EXPECT_EQ(read_file(dir + "/E016484.PUN"), std::string(LOC_SUMMARY_TITLES) + "\r\n");
    run_result v = run_program("verdict", {"E016484.PRT"}, dir, "Q\n");
    EXPECT_EQ(v.status, 5);
    EXPECT_NE(v.out.find("COULD NOT LOCATE"), std::string::npos);
    // Gathered, a punch file of its header only adds nothing.
    ASSERT_EQ(run_program("gatherup", {"OUT=MASTER.DAT"}, dir).status, 0);
    // shearer was not run here, so gatherup itself has to leave out the title line.
    EXPECT_EQ(read_file(dir + "/MASTER.DAT"), "");
}

// Faults of the input: status 2, a message naming the file and the line,
// and the earlier listing and punch file left as they were.
TEST(Epifindr, BadInputNamesFileAndLineAndReplacesNothing) {
    struct {
        const char *inp;
        const char *message;
    } cases[] = {
        {"LAYER 0 5 0 3 0 2.7 0\nLAYER 8 6 0 3.4 0 2.7 0\nLAYER 4 7 0 4 0 2.7 0\nPHASES E.PHA\n",
         "EV.INP line 3: LAYER: depths must increase"},
        {"LAYER 0 5 0.1 3 0 2.7 0\nPHASES E.PHA\n", "EV.INP line 1: LAYER: velocity gradients are not supported"},
        {"# stations\n\nGTSRCE A LATLON north 1 0 0\n", "EV.INP line 3: GTSRCE: LAT LON ZSRCE ELEV must be numbers"},
        {"GTSRCE A XYZ 1 1 0 0\n", "EV.INP line 1: expected GTSRCE CODE LATLON"},
        {"LAYER 0 5 0 3 0 2.7 0\nLOCSEARCH OCT\n", "EV.INP line 2: unknown keyword LOCSEARCH"},
        {"LAYER 0 5 0 3 0 2.7 0\n", "EV.INP: no PHASES line"},
        {"PHASES E.PHA\nLAYER 0 5 0 3 0 2.7 0\nPHASES E.PHA\n", "EV.INP line 3: PHASES given more than once"},
        {"INCLUDE MISSING.NLL\n", "MISSING.NLL: cannot be opened: File not found"},
        {"DISTWEIGHT 50 20\n", "EV.INP line 1: expected DISTWEIGHT XNEAR XFAR"},
        {"LAYER 0 5 0 3 0 2.7 0\nPHASES BAD.PHA\n", "BAD.PHA line 2: a numeric column does not hold a number"},
        // A device would be read without end.
        {"LAYER 0 5 0 3 0 2.7 0\nPHASES /dev/zero\n", "/dev/zero: not a regular file"},
        {"INCLUDE EV.INP\n", "EV.INP line 1: INCLUDE nested too deeply"},
    };
    std::string dir = make_temp_dir("epif-bad");
    // A readable phase file, so that cases naming it fail for their input lines and not for a
    // missing file.
    write_file(dir + "/E.PHA", "CCOZ P 0 840424212025.21\r\n");
    write_file(dir + "/BAD.PHA", "CCOZ P 0 840424212025.21\r\nCSCZ P x 840424212026.55\r\n");
    write_file(dir + "/FEEDLIST.TXT", "EV.INP\r\nEV.PRT\r\nEV.PUN\r\n");
    for (auto c : cases) {
        write_file(dir + "/EV.INP", c.inp);
        // Written anew for each case, so a run that replaces the outputs is caught in its own case
        // and does not spoil the next.
        write_file(dir + "/EV.PRT", "old listing\r\n");
        write_file(dir + "/EV.PUN", "old punch\r\n");
        run_result r = run_program("epifindr", {}, dir);
        EXPECT_EQ(r.status, 2) << c.inp;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir + "/EV.PRT"), "old listing\r\n");
        EXPECT_EQ(read_file(dir + "/EV.PUN"), "old punch\r\n");
    }
    // The response file itself.
    run_result r = run_program("epifindr", {"NONE.TXT"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("NONE.TXT: cannot be opened: File not found"), std::string::npos) << r.err;
    write_file(dir + "/SHORT.TXT", "EV.INP\r\nEV.PRT\r\n");
    r = run_program("epifindr", {"SHORT.TXT"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("SHORT.TXT line 3: no name of the punch file"), std::string::npos) << r.err;
    // A listing that cannot be written: the unhandled-failure status.
    copy_event(dir, "E016484");
    // The event itself is a shipped one, so the missing folder of the listing is what stops the
    // run. The punch file must not appear without its listing.
    write_file(dir + "/NOWHERE.TXT", "E016484.INP\r\nNOFOLDER/E.PRT\r\nE.PUN\r\n");
    r = run_program("epifindr", {"NOWHERE.TXT"}, dir);
    EXPECT_EQ(r.status, UNHANDLED_EXIT) << r.err;
    EXPECT_FALSE(file_exists(dir + "/E.PUN"));
}

// INCLUDE from the including file's folder, VPVS, the station and delay
// codes of a phase line (four characters, else three), fixed depth.
TEST(Epifindr, InputKeywords) {
    std::string dir = make_temp_dir("epif-keys");
    make_folders(dir + "/sub");
    // Lies in sub and is included by its bare name, so it is found from the folder of EV.INP and
    // not from the folder the test runs in. The first layer gives Vs as 0, which leaves it to
    // VPVS: 5.0 / 2.0 = 2.5.
    write_file(dir + "/sub/MODEL.NLL", "LAYER 0 5.0 0 0 0 2.7 0\nLAYER 5 6.0 0 3.0 0 2.7 0\n");
    write_file(dir + "/sub/EV.INP", "INCLUDE MODEL.NLL\nVPVS 2.0\nGTSRCE ABC LATLON 37.1 -121.2 0.0 0.5\n"
                                    "GTSRCE ABCD LATLON 37.2 -121.3 0.0 0.0\nGTSRCE XYZ LATLON 37.3 -121.4 0.0 0.0\n"
                                    "DELAY XYZ 0.25 0.5\nFIXDEPTH 6\nWEIGHTS 1 1 1 1 1\nPHASES EV.PHA\n");
    write_file(dir + "/sub/EV.PHA",
               "ABCZ P 0 840424212025.21\r\nABCD P 0 840424212025.21\r\nXYZ1 P 0 840424212025.21\r\n"
               "QQQZ P 0 840424212025.21\r\n                 10\r\n");
    loc_input in;
    std::string message;
    std::string inp = dir + "/sub/EV.INP";
    ASSERT_EQ(loc_read_input(inp.c_str(), in, message), 0) << message;
    ASSERT_EQ(in.layers.size(), 2u);
    EXPECT_DOUBLE_EQ(in.layers[0].vs, 2.5);
    EXPECT_DOUBLE_EQ(in.layers[1].vs, 3.0);
    // Four phases from five lines: the last line, blank up to its number, is not a pick.
    ASSERT_EQ(in.phases.size(), 4u);
    EXPECT_EQ(in.stations[static_cast<size_t>(in.phases[0].station)].code, "ABC");
    EXPECT_DOUBLE_EQ(in.stations[static_cast<size_t>(in.phases[0].station)].depth, -0.5);
    // ABCD also begins with ABC, which stands first in the input, so the full four-character match
    // has to win over the three-character one.
    EXPECT_EQ(in.stations[static_cast<size_t>(in.phases[1].station)].code, "ABCD");
    EXPECT_EQ(in.stations[static_cast<size_t>(in.phases[2].station)].code, "XYZ");
    // XYZ1 finds its delay by the first three characters, as it finds its station. The first DELAY
    // number is the one for P.
    EXPECT_DOUBLE_EQ(in.phases[2].p_delay, 0.25);
    // An unknown station keeps its phase with index -1, so test the index before using it on
    // stations.
    EXPECT_EQ(in.phases[3].station, -1);
    EXPECT_TRUE(in.options.fix_depth);
    EXPECT_DOUBLE_EQ(in.options.fixed_depth, 6.0);
    EXPECT_DOUBLE_EQ(in.options.weights[4], 1.0);
    // The year of the two-digit column: 84 is 1984.
    int year, month, day, hour, minute;
    double second;
    seconds_to_date(in.phases[0].pick.p_time, year, month, day, hour, minute, second);
    EXPECT_EQ(year, 1984);
}

#ifdef QK_HAVE_XML2
TEST(Epifindr, StationXml) {
    std::string dir = make_temp_dir("epif-xml");
    write_file(dir + "/ST.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<FDSNStationXML xmlns=\"http://www.fdsn.org/xml/station/1\" schemaVersion=\"1.1\">\n"
                                " <Source>test</Source><Created>2027-01-01T00:00:00</Created>\n"
                                " <Network code=\"NC\">\n"
                                "  <Station code=\"CCO\"><Latitude>37.2582</Latitude><Longitude>-121.675</Longitude>\n"
                                "   <Elevation>250.0</Elevation><Site><Name>a</Name></Site></Station>\n"
                                "  <Station code=\"CSC\"><Latitude unit=\"DEGREES\"> 37.1 </Latitude>"
                                "<Longitude>-121.5</Longitude><Elevation>0</Elevation></Station>\n"
                                " </Network>\n"
                                "</FDSNStationXML>\n");
    std::vector<loc_station> list;
    std::string message, text = read_file(dir + "/ST.XML");
    ASSERT_EQ(loc_read_stationxml(text, "ST.XML", list, message), 0) << message;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].code, "CCO");
    EXPECT_DOUBLE_EQ(list[0].lat, 37.2582);
    EXPECT_DOUBLE_EQ(list[0].lon, -121.675);
    // StationXML gives elevations in metres, the station list holds depths in km: 250 m up becomes
    // -0.25.
    EXPECT_DOUBLE_EQ(list[0].depth, -0.25);
    // The second latitude has blanks around its number and a unit attribute, and both must be
    // accepted.
    EXPECT_DOUBLE_EQ(list[1].lat, 37.1);
    // No station is called CCOZ, so the first three characters decide and give index 0.
    EXPECT_EQ(loc_find_station(list, "CCOZ"), 0);

    // In order: a latitude that is no number, one beyond 90 degrees, another kind of document, and
    // a text that breaks off.
    struct {
        const char *xml, *message;
    } bad[] = {
        {"<FDSNStationXML><Network code=\"NC\"><Station code=\"A\"><Latitude>x</Latitude>"
         "<Longitude>1</Longitude></Station></Network></FDSNStationXML>",
         "B.XML line 1: a Station needs a code"},
        {"<FDSNStationXML><Network code=\"NC\"><Station code=\"A\"><Latitude>91</Latitude>"
         "<Longitude>1</Longitude></Station></Network></FDSNStationXML>",
         "B.XML line 1: a Station needs"},
        {"<quakeml/>", "B.XML: not an FDSN StationXML document"},
        {"<FDSNStationXML><Network>", "B.XML line 1: not well-formed XML"},
    };
    for (auto b : bad) {
        // The list still holds the two stations of the good document on the first round.
        list.clear();
        EXPECT_EQ(loc_read_stationxml(b.xml, "B.XML", list, message), -1);
        EXPECT_NE(message.find(b.message), std::string::npos) << message;
    }

    // Through the input file.
    write_file(dir + "/EV.INP", "STATIONXML ST.XML\nLAYER 0 5 0 3 0 2.7 0\nPHASES EV.PHA\n");
    write_file(dir + "/EV.PHA", "CCOZ P 0 840424212025.21\r\n");
    loc_input in;
    std::string inp = dir + "/EV.INP";
    ASSERT_EQ(loc_read_input(inp.c_str(), in, message), 0) << message;
    // The phase of CCOZ is tied to the first station of the XML file, with no GTSRCE line in the
    // input.
    EXPECT_EQ(in.phases[0].station, 0);
}
#endif

}  // namespace
