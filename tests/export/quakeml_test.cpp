/*
 * Checks the QuakeML text that quakeml_document builds from an export_event, first by its content,
 * then against the schema. The content test parses the text with libxml2 and walks from the root
 * down to the picks, comparing each with a row of expected strings. Its helpers return "(none)"
 * for an absent element or attribute, so a row can demand absence too. The schema test hands the
 * text to the external xmllint program and is skipped where that or the schema is missing.
 */
#include "quakeml.h"
#include "run.h"
#include "sample_event.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Children of a node with the given local name.
std::vector<xmlNodePtr> children(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> out;
    // A null node gives an empty list. Only direct children count, and the namespace is ignored.
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, reinterpret_cast<const xmlChar *>(name)) == 0)
            out.push_back(c);
    return out;
}

std::string text_of(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> c = children(node, name);
    // An element that is present but empty gives "" instead, so the two cases stay distinct.
    if (c.empty()) return "(none)";
    xmlChar *t = xmlNodeGetContent(c[0]);
    std::string s = t ? reinterpret_cast<const char *>(t) : "";
    xmlFree(t);
    return s;
}

std::string attribute(xmlNodePtr node, const char *name) {
    // xmlGetProp returns a copy that the caller must free, hence the std::string made before
    // xmlFree.
    xmlChar *v = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!v) return "(none)";
    std::string s = reinterpret_cast<const char *>(v);
    xmlFree(v);
    return s;
}

}  // namespace

TEST(QuakeML, DocumentHoldsOnePickPerPhaseWithItsStreamAndQuality) {
    export_event ev = sample_event();
    std::string xml, problem;
    ASSERT_EQ(quakeml_document(ev, xml, problem), EXPORT_OK) << problem;

    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "picks.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << xml;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // libxml2 keeps a prefix apart from the name, so this holds with or without one; the namespace
    // is compared separately.
    ASSERT_STREQ(reinterpret_cast<const char *>(root->name), "quakeml");
    EXPECT_STREQ(reinterpret_cast<const char *>(root->ns->href), "http://quakeml.org/xmlns/quakeml/1.2");
    std::vector<xmlNodePtr> params = children(root, "eventParameters");
    ASSERT_EQ(params.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(params[0]->ns->href), "http://quakeml.org/xmlns/bed/1.2");
    std::vector<xmlNodePtr> events = children(params[0], "event");
    ASSERT_EQ(events.size(), 1u);
    std::vector<xmlNodePtr> picks = children(events[0], "pick");
    // The sample's four traces give 1 + 2 + 0 + 1 picks: the second has P and S, the third none.
    // The loop below indexes the table by this size, so a mismatch must end the test here.
    ASSERT_EQ(picks.size(), 4u);

    // Rows follow the order in which the sample adds its traces. An empty location is expected as
    // an empty attribute, an empty channel as none at all. "X<" and "A&B" come back intact only if
    // the writer escaped them.
    struct {
        const char *time, *uncertainty, *network, *station, *location, *channel, *onset, *phase, *polarity, *mode;
    } want[] = {
        {"2007-12-07T02:12:39.740Z", "0.030", "NC", "PSM", "", "EHZ", "(none)", "P", "positive", "automatic"},
        {"2007-12-07T02:12:39.800Z", "0.080", "NC", "PSM", "00", "EHN", "impulsive", "P", "negative", "manual"},
        {"2007-12-07T02:12:42.570Z", "0.070", "NC", "PSM", "00", "EHN", "emergent", "S", "(none)", "manual"},
        {"2007-12-07T02:13:00.000Z", "0.200", "X<", "A&B", "", "(none)", "(none)", "P", "(none)", "automatic"},
    };
    for (size_t i = 0; i < picks.size(); i++) {
        SCOPED_TRACE(i);
        // at(0) throws when the element is missing, which fails the test instead of reading past
        // the vector.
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
    // An event without picks, its name holding blanks and a slash, must still give a valid
    // document.
    export_event empty;
    empty.name = "no picks / odd name";
    for (const export_event *e : {&ev, &empty}) {
        std::string xml, problem;
        ASSERT_EQ(quakeml_document(*e, xml, problem), EXPORT_OK);
        write_file(dir + "/picks.xml", xml);
        // The single quotes keep paths with blanks whole in the shell; xmllint exits with 0 only
        // if the file validates.
        std::string command = "xmllint --noout --schema '" + schema + "' '" + dir + "/picks.xml' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << xml;
    }
    std::filesystem::remove_all(dir);
}
