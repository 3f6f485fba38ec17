/*
 * Checks how picks become export records and then text. The usual path is that make_seed_id cleans
 * the channel codes, add_trace_picks turns one trace's pick into records in an event's list, and
 * the NonLinLoc, CSV and QuakeML writers format that event. Several tests share the event from
 * sample_event(), so their expected rows depend on its four picks and their order. The rest covers
 * time text, uncertainties, the format table and writing files.
 */
#include "export.h"
#include "formats.h"
#include "quakeml.h"
#include "run.h"
#include "sample_event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at runs of white space, so column padding does not matter, but an empty field would
// vanish and shift those after it.
std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// A newline at the end of the text adds no empty line, so the size is the number of written lines.
std::vector<std::string> lines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(PickTimes, IsoTextRoundsAndCarriesIntoTheNextDay) {
    // The second row rounds 59.9996 s to 60.000, which has to carry through minute, hour, day and
    // month into the new year. The third lies before 1970 and is therefore negative, and with 0
    // decimals the point goes too.
    struct {
        double t;
        int decimals;
        const char *text;
    } cases[] = {
        {at(2007, 12, 7, 2, 12, 39.74), 3, "2007-12-07T02:12:39.740Z"},
        {at(2007, 12, 31, 23, 59, 59.9996), 3, "2008-01-01T00:00:00.000Z"},
        {at(1969, 12, 31, 23, 59, 58.5), 1, "1969-12-31T23:59:58.5Z"},
        {at(2024, 2, 29, 12, 0, 7.25), 0, "2024-02-29T12:00:07Z"},
        {at(2000, 1, 1, 0, 0, 1.00005), 4, "2000-01-01T00:00:01.0001Z"},
    };
    for (const auto &c : cases) EXPECT_EQ(iso_time(c.t, c.decimals), c.text) << c.text;
    EXPECT_EQ(iso_time(std::nan(""), 3), "");
}

TEST(PickTimes, IsoTextReadsBackAndOtherTextIsRefused) {
    double t = 0.0;
    ASSERT_TRUE(parse_iso_time("2007-12-07T02:12:39.740Z", t));
    EXPECT_NEAR(t, at(2007, 12, 7, 2, 12, 39.74), 1e-6);
    ASSERT_TRUE(parse_iso_time("1969-12-31T23:59:58", t));
    EXPECT_NEAR(t, -2.0, 1e-9);
    // Refused in turn: no text, no time of day, a blank for the T, month 13, a one-digit second,
    // text after the Z and a blank in its place. The Z itself may be missing, as the 1969 text
    // above shows.
    for (const char *bad : {"", "2007-12-07", "2007-12-07 02:12:39Z", "2007-13-07T02:12:39Z", "2007-12-07T02:12:3Z",
                            "2007-12-07T02:12:39.7Zx", "2007-12-07T02:12:39.7 "}) {
        EXPECT_FALSE(parse_iso_time(bad, t)) << bad;
        // t still holds -2.0 when the loop starts, so the first round shows that a refusal resets
        // it.
        EXPECT_EQ(t, 0.0);
    }
}

TEST(PickRecords, AutomaticAndManualFollowWhatThePickerCanSet) {
    export_event ev = sample_event();
    ASSERT_EQ(ev.picks.size(), 4u);    // the trace without a pick gives none
    EXPECT_FALSE(ev.picks[0].manual);  // P without onset
    EXPECT_EQ(ev.picks[0].coda, 45);
    EXPECT_TRUE(ev.picks[1].manual);  // P with onset
    EXPECT_EQ(ev.picks[2].phase, 'S');
    EXPECT_TRUE(ev.picks[2].manual);
    // A coda of 0 means none: the CSV leaves the field empty and NonLinLoc gets -1.
    EXPECT_EQ(ev.picks[2].coda, 0);

    std::vector<export_pick> all;
    channel_id id;
    make_seed_id(id, "NC", "PSM", "", "EHZ");
    add_trace_picks(id, 'Z', record(at(2007, 12, 7, 2, 12, 39.74), 1), true, all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].manual);
    // A P time with weight 5 (the batch run writes them) is no pick.
    all.clear();
    // The list was emptied first, so anything in it now would come from this call.
    add_trace_picks(id, 'Z', record(at(2007, 12, 7, 2, 12, 39.74), NO_PICK_WEIGHT), false, all);
    EXPECT_TRUE(all.empty());
}

TEST(PickRecords, UncertaintyGrowsWithTheWeightOfEachPhase) {
    export_pick p{};
    for (char phase : {'P', 'S'}) {
        p.phase = phase;
        double before = 0.0;
        for (int16_t w = 0; w <= 4; w++) {
            p.weight = w;
            EXPECT_GE(pick_uncertainty(p), before) << phase << w;
            before = pick_uncertainty(p);
        }
        // A weight beyond the range 0 to 4, here 9, gives 0.20 for either phase.
        p.weight = 9;
        EXPECT_DOUBLE_EQ(pick_uncertainty(p), 0.20) << phase;
    }
    // Each phase by its own table: weight 3 of a P and of an S.
    p.weight = 3;
    p.phase = 'P';
    EXPECT_DOUBLE_EQ(pick_uncertainty(p), 0.10);
    p.phase = 'S';
    EXPECT_DOUBLE_EQ(pick_uncertainty(p), 0.07);
}

TEST(NonLinLoc, OneObservationLinePerPick) {
    std::vector<std::string> obs = lines(nonlinloc_observations(sample_event()));
    ASSERT_EQ(obs.size(), 4u);
    // Missing text is written as ? and a missing coda as -1. The last pick falls on a full minute,
    // so it reads 0213 with 0.0000 seconds.
    const char *want[][15] = {
        {"PSM", "?", "EHZ", "?", "P", "U", "20071207", "0212", "39.7400", "GAU", "3.00e-02", "4.50e+01", "-1.00e+00",
         "-1.00e+00", "1.00e+00"},
        {"PSM", "?", "EHN", "i", "P", "-", "20071207", "0212", "39.8000", "GAU", "8.00e-02", "-1.00e+00", "-1.00e+00",
         "-1.00e+00", "1.00e+00"},
        {"PSM", "?", "EHN", "e", "S", "?", "20071207", "0212", "42.5700", "GAU", "7.00e-02", "-1.00e+00", "-1.00e+00",
         "-1.00e+00", "1.00e+00"},
        {"A&B", "?", "Z", "?", "P", "?", "20071207", "0213", "0.0000", "GAU", "2.00e-01", "-1.00e+00", "-1.00e+00",
         "-1.00e+00", "1.00e+00"},
    };
    for (size_t i = 0; i < obs.size(); i++) {
        std::vector<std::string> w = words(obs[i]);
        ASSERT_EQ(w.size(), 15u) << obs[i];
        for (size_t k = 0; k < 15; k++) EXPECT_EQ(w[k], want[i][k]) << obs[i];
    }
}

TEST(PicksCsv, HeaderAndOneRowPerPick) {
    std::vector<std::string> rows = lines(picks_csv(sample_event()));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,"
                       "mode,coda");
    EXPECT_EQ(rows[1], "NC,PSM,,EHZ,Z,P,2007-12-07T02:12:39.740Z,0.030,0,,positive,automatic,45");
    EXPECT_EQ(rows[3], "NC,PSM,00,EHN,N,S,2007-12-07T02:12:42.570Z,0.070,3,emergent,,manual,");
}

// Times to one sample of the trace in every format: milliseconds up to
// 1000 samples per second (0.1 ms in NonLinLoc), more digits above, and
// every format reads back to the pick within half a sample.
TEST(PickTimes, ExportedTimesHoldOneSampleAtEveryRate) {
    // Worked from 39.1234562 s: three decimals give 39.123 and NonLinLoc's four give 39.1235. A
    // sample lasts 0.5 ms at 2000 per second and 25 microseconds at 40000, so the text grows to
    // four and five decimals. A rate of 0 gives the same text as 100.
    const struct {
        double rate;
        const char *iso;  // CSV and QuakeML
        const char *nll;  // NonLinLoc's seconds
    } cases[] = {
        {0.0, "2007-12-07T02:12:39.123Z", "39.1235"},        {100.0, "2007-12-07T02:12:39.123Z", "39.1235"},
        {1000.0, "2007-12-07T02:12:39.123Z", "39.1235"},     {2000.0, "2007-12-07T02:12:39.1235Z", "39.1235"},
        {40000.0, "2007-12-07T02:12:39.12346Z", "39.12346"}, {1e6, "2007-12-07T02:12:39.123456Z", "39.123456"},
    };
    const double t = at(2007, 12, 7, 2, 12, 39.1234562);
    channel_id id{};
    make_seed_id(id, "NC", "PSM", "", "HHZ");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        station_pick pick;
        fresh_pick(pick);
        pick.p_time = t;
        pick.p_weight = 0;
        export_event ev;
        ev.name = "ev";
        add_trace_picks(id, 'Z', pick, false, ev.picks, c.rate);
        ASSERT_EQ(ev.picks.size(), 1u);
        std::vector<std::string> rows = lines(picks_csv(ev));
        ASSERT_EQ(rows.size(), 2u);
        // The commas on both sides make the whole field match, so a surplus digit fails.
        EXPECT_NE(rows[1].find(std::string(",") + c.iso + ","), std::string::npos) << rows[1];
        std::string xml, problem;
        ASSERT_EQ(quakeml_document(ev, xml, problem), 0) << problem;
        EXPECT_NE(xml.find(std::string("<value>") + c.iso + "</value>"), std::string::npos);
        std::vector<std::string> w = words(nonlinloc_observations(ev));
        ASSERT_GE(w.size(), 9u);
        EXPECT_EQ(w[8], c.nll);
        double back = 0.0;
        ASSERT_TRUE(parse_iso_time(c.iso, back));
        // At 2000 samples per second the limit is about 0.25 ms, and the written 39.1235 is about
        // 0.04 ms off.
        const double sample = c.rate > 1000.0 ? 1.0 / c.rate : 0.001;
        EXPECT_LE(std::fabs(back - t), sample / 2 + 1e-7);
    }
}

// Codes from a hostile recording: none may start a spreadsheet formula or
// a NonLinLoc comment, and each stays whole.
TEST(ExportCodes, FormulaAndCommentCodesAreWrittenInert) {
    // A leading =, +, - or @ gets an apostrophe in the CSV only; NonLinLoc keeps the station as it
    // is. Commas and quotes become underscores in both.
    struct {
        const char *network, *station, *csv_row, *nll_station;
    } cases[] = {
        {"=1", "+SUM", "'=1,'+SUM,,EHZ,Z,P,", "+SUM"}, {"-2", "@A1", "'-2,'@A1,,EHZ,Z,P,", "@A1"},
        {"N,", "A\"B", "N_,A_B,,EHZ,Z,P,", "A_B"},     {"NC", "#AB", "NC,#AB,,EHZ,Z,P,", "#AB"},
        {"NC", "PSM", "NC,PSM,,EHZ,Z,P,", "PSM"},
    };
    for (const auto &c : cases) {
        export_event ev;
        channel_id id;
        make_seed_id(id, c.network, c.station, "", "EHZ");
        add_trace_picks(id, 'Z', record(at(2007, 12, 7, 2, 12, 39.74), 1), true, ev.picks);
        ASSERT_EQ(ev.picks.size(), 1u);
        std::vector<std::string> rows = lines(picks_csv(ev));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].find(c.csv_row), 0u) << rows[1];
        std::string obs = nonlinloc_observations(ev);
        // The station must still read #AB as the first word, so that row can pass only if white
        // space comes before the #.
        EXPECT_NE(obs[0], '#') << obs;
        EXPECT_EQ(words(obs)[0], c.nll_station) << obs;
        EXPECT_EQ(words(obs).size(), 15u) << obs;
    }
}

// Each entry of the format table writes its own format: a writer paired
// with another's name or extension shows in the document's first bytes.
TEST(ExportFormats, EachEntryWritesItsOwnFormat) {
    struct {
        const char *name, *extension, *begins;
        bool needs_libxml2;
    } known[] = {
        {"quakeml", ".xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<q:quakeml", true},
        {"nll", ".obs", "PSM    ?    EHZ  ? P      U 20071207 0212 39.7400 GAU", false},
        {"csv", ".csv", "network,station,location,channel,", false},
    };
    const export_event ev = sample_event();
    int found = 0;
    for (const auto &k : known) {
        SCOPED_TRACE(k.name);
        int f = find_export_format(k.name);
#ifndef QK_HAVE_QUAKEML
        // Skipping before found++ keeps the final count right: without QuakeML two entries are
        // found, with it three.
        if (k.needs_libxml2) {
            EXPECT_EQ(f, -1);  // not built: not in the table
            continue;
        }
#endif
        ASSERT_GE(f, 0);
        found++;
        EXPECT_STREQ(EXPORT_FORMATS[f].extension, k.extension);
        EXPECT_EQ(EXPORT_FORMATS[f].needs_libxml2, k.needs_libxml2);
        std::string bytes, problem;
        ASSERT_EQ(export_document(f, ev, bytes, problem), EXPORT_OK) << problem;
        EXPECT_EQ(bytes.compare(0, std::string(k.begins).size(), k.begins), 0) << bytes;
    }
    EXPECT_EQ(found, EXPORT_FORMAT_COUNT);  // no entry this test does not know
    EXPECT_EQ(find_export_format("kml"), -1);
    EXPECT_EQ(find_export_format(""), -1);
    std::string bytes, problem;
    // The count is one past the last valid index and must be refused rather than looked up.
    EXPECT_EQ(export_document(EXPORT_FORMAT_COUNT, ev, bytes, problem), EXPORT_FAILED);
}

TEST(SeedIds, CodesKeepToPrintableCharactersWithoutSeparators) {
    channel_id id;
    // Comma, blank, control character and quote each become one underscore, so the length is kept,
    // and the channel is cut to eight characters.
    make_seed_id(id, "N,", "ST A\x01", "0\"", "TOOLONGCHANNEL");
    EXPECT_STREQ(id.network, "N_");
    EXPECT_STREQ(id.station, "ST_A_");
    EXPECT_STREQ(id.location, "0_");
    EXPECT_STREQ(id.channel, "TOOLONGC");
}

TEST(WholeFiles, WrittenWholeOrNotAtAll) {
    std::string dir = make_temp_dir("whole");
    std::string problem;
    ASSERT_EQ(write_whole_file((dir + "/a.csv").c_str(), "new\n", problem), EXPORT_OK) << problem;
    EXPECT_EQ(read_file(dir + "/a.csv"), "new\n");
    EXPECT_EQ(write_whole_file((dir + "/missing/a.csv").c_str(), "x", problem), EXPORT_FAILED);
    EXPECT_NE(problem.find("missing"), std::string::npos);
    // One entry in the directory means that neither the write that worked nor the one that failed
    // left a second file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}
