#include "export.h"
#include "run.h"
#include "timeconv.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

double at(int y, int mo, int d, int h, int mi, double s) {
    return date_to_seconds({static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                            static_cast<int16_t>(h), static_cast<int16_t>(mi), s});
}

station_pick record(double p_time, int16_t p_weight) {
    station_pick pick{};
    fresh_pick(pick);
    pick.p_time = p_time;
    pick.p_weight = p_weight;
    return pick;
}

// A small event: an automatic P with a coda, a manual P with onset and an
// S, a trace without a pick, and a trace whose names need escaping.
export_event sample_event() {
    export_event ev;
    ev.name = "NC_PSM_2007120702123974";
    seed_id z, n, odd;
    make_seed_id(z, "NC", "PSM", "", "EHZ");
    make_seed_id(n, "NC", "PSM", "00", "EHN");
    make_seed_id(odd, "X<", "A&B", "", "");
    station_pick p = record(at(2007, 12, 7, 2, 12, 39.74), 0);
    p.p_first_motion = FM_UP;
    p.coda = 45;
    add_trace_picks(z, 'Z', p, false, ev.picks);
    station_pick m = record(at(2007, 12, 7, 2, 12, 39.8), 2);
    m.p_onset = ONSET_IMPULSIVE;
    m.p_first_motion = FM_POOR_DOWN;
    m.s_time = at(2007, 12, 7, 2, 12, 42.57);
    m.s_weight = 3;
    m.s_onset = ONSET_EMERGENT;
    add_trace_picks(n, 'N', m, false, ev.picks);
    add_trace_picks(n, 'E', record(0.0, NO_PICK_WEIGHT), false, ev.picks);
    add_trace_picks(odd, 'Z', record(at(2007, 12, 7, 2, 13, 0.0), 4), false, ev.picks);
    return ev;
}

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> lines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Children of a node with the given local name.
std::vector<xmlNodePtr> children(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            out.push_back(c);
    return out;
}

std::string text_of(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> c = children(node, name);
    if (c.empty()) return "(none)";
    xmlChar *t = xmlNodeGetContent(c[0]);
    std::string s = t ? reinterpret_cast<const char *>(t) : "";
    xmlFree(t);
    return s;
}

std::string attribute(xmlNodePtr node, const char *name) {
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!v) return "(none)";
    std::string s = reinterpret_cast<const char *>(v);
    xmlFree(v);
    return s;
}

}  // namespace

TEST(PickTimes, IsoTextRoundsAndCarriesIntoTheNextDay) {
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
    for (const char *bad : {"", "2007-12-07", "2007-12-07 02:12:39Z", "2007-13-07T02:12:39Z", "2007-12-07T02:12:3Z",
                            "2007-12-07T02:12:39.7Zx", "2007-12-07T02:12:39.7 "}) {
        EXPECT_FALSE(parse_iso_time(bad, t)) << bad;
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
    EXPECT_EQ(ev.picks[2].coda, 0);

    std::vector<export_pick> all;
    seed_id id;
    make_seed_id(id, "NC", "PSM", "", "EHZ");
    add_trace_picks(id, 'Z', record(at(2007, 12, 7, 2, 12, 39.74), 1), true, all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].manual);
    // A P time with weight 5 (the batch run writes them) is no pick.
    all.clear();
    add_trace_picks(id, 'Z', record(at(2007, 12, 7, 2, 12, 39.74), NO_PICK_WEIGHT), false, all);
    EXPECT_TRUE(all.empty());
}

TEST(PickRecords, UncertaintyGrowsWithTheWeight) {
    for (int w = 1; w <= 4; w++)
        EXPECT_GT(pick_uncertainty(static_cast<int16_t>(w)), pick_uncertainty(static_cast<int16_t>(w - 1)));
    EXPECT_DOUBLE_EQ(pick_uncertainty(0), 0.03);
    EXPECT_DOUBLE_EQ(pick_uncertainty(2), 0.08);
    EXPECT_DOUBLE_EQ(pick_uncertainty(9), PICK_HALF_WIDTH[4]);
}

TEST(QuakeML, DocumentHoldsOnePickPerPhaseWithItsStreamAndQuality) {
    export_event ev = sample_event();
    std::string xml, problem;
    ASSERT_EQ(quakeml_document(ev, xml, problem), EXPORT_OK) << problem;

    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "picks.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << xml;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_STREQ(reinterpret_cast<const char *>(root->name), "quakeml");
    EXPECT_STREQ(reinterpret_cast<const char *>(root->ns->href), "http://quakeml.org/xmlns/quakeml/1.2");
    std::vector<xmlNodePtr> params = children(root, "eventParameters");
    ASSERT_EQ(params.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(params[0]->ns->href), "http://quakeml.org/xmlns/bed/1.2");
    std::vector<xmlNodePtr> events = children(params[0], "event");
    ASSERT_EQ(events.size(), 1u);
    std::vector<xmlNodePtr> picks = children(events[0], "pick");
    ASSERT_EQ(picks.size(), 4u);

    struct {
        const char *time, *uncertainty, *network, *station, *location, *channel, *onset, *phase, *polarity, *mode;
    } want[] = {
        {"2007-12-07T02:12:39.740Z", "0.030", "NC", "PSM", "", "EHZ", "(none)", "P", "positive", "automatic"},
        {"2007-12-07T02:12:39.800Z", "0.080", "NC", "PSM", "00", "EHN", "impulsive", "P", "negative", "manual"},
        {"2007-12-07T02:12:42.570Z", "0.100", "NC", "PSM", "00", "EHN", "emergent", "S", "(none)", "manual"},
        {"2007-12-07T02:13:00.000Z", "0.200", "X<", "A&B", "", "(none)", "(none)", "P", "(none)", "automatic"},
    };
    for (size_t i = 0; i < picks.size(); i++) {
        SCOPED_TRACE(i);
        xmlNodePtr time = children(picks[i], "time").at(0);
        EXPECT_EQ(text_of(time, "value"), want[i].time);
        EXPECT_EQ(text_of(time, "uncertainty"), want[i].uncertainty);
        xmlNodePtr wave = children(picks[i], "waveformID").at(0);
        EXPECT_EQ(attribute(wave, "networkCode"), want[i].network);
        EXPECT_EQ(attribute(wave, "stationCode"), want[i].station);
        EXPECT_EQ(attribute(wave, "locationCode"), want[i].location);
        EXPECT_EQ(attribute(wave, "channelCode"), want[i].channel);
        EXPECT_EQ(text_of(picks[i], "onset"), want[i].onset);
        EXPECT_EQ(text_of(picks[i], "phaseHint"), want[i].phase);
        EXPECT_EQ(text_of(picks[i], "polarity"), want[i].polarity);
        EXPECT_EQ(text_of(picks[i], "evaluationMode"), want[i].mode);
    }
    // Resource IDs are unique.
    EXPECT_NE(attribute(picks[0], "publicID"), attribute(picks[1], "publicID"));
    xmlFreeDoc(doc);
}

TEST(QuakeML, DocumentValidatesAgainstTheSchema) {
    const std::string schema = source_dir() + "/../shared/schemas/QuakeML-1.2.xsd";
    if (!file_exists(schema)) GTEST_SKIP() << "no QuakeML schema beside the project";
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    std::string dir = make_temp_dir("quakeml");
    export_event ev = sample_event();
    export_event empty;
    empty.name = "no picks / odd name";
    for (const export_event *e : {&ev, &empty}) {
        std::string xml, problem;
        ASSERT_EQ(quakeml_document(*e, xml, problem), EXPORT_OK);
        write_file(dir + "/picks.xml", xml);
        std::string command = "xmllint --noout --schema '" + schema + "' '" + dir + "/picks.xml' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << xml;
    }
    std::filesystem::remove_all(dir);
}

TEST(NonLinLoc, OneObservationLinePerPick) {
    std::vector<std::string> obs = lines(nonlinloc_observations(sample_event()));
    ASSERT_EQ(obs.size(), 4u);
    const char *want[][15] = {
        {"PSM", "?", "EHZ", "?", "P", "U", "20071207", "0212", "39.7400", "GAU", "3.00e-02", "4.50e+01", "-1.00e+00",
         "-1.00e+00", "1.00e+00"},
        {"PSM", "?", "EHN", "i", "P", "-", "20071207", "0212", "39.8000", "GAU", "8.00e-02", "-1.00e+00", "-1.00e+00",
         "-1.00e+00", "1.00e+00"},
        {"PSM", "?", "EHN", "e", "S", "?", "20071207", "0212", "42.5700", "GAU", "1.00e-01", "-1.00e+00", "-1.00e+00",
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
    EXPECT_EQ(rows[3], "NC,PSM,00,EHN,N,S,2007-12-07T02:12:42.570Z,0.100,3,emergent,,manual,");
}

TEST(SeedIds, CodesKeepToPrintableCharactersWithoutSeparators) {
    seed_id id;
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
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}
