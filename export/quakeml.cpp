// The QuakeML 1.2 document, built as a libxml2 tree and serialised by it.
#include "quakeml.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstdio>

namespace {

const char *const QUAKEML_NS = "http://quakeml.org/xmlns/quakeml/1.2";
const char *const BED_NS = "http://quakeml.org/xmlns/bed/1.2";
const char *const ID_PREFIX = "smi:local/quakekit/";

const xmlChar *X(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

// Resource IDs allow letters, digits and a few marks in their path; the
// event name is brought within them.
std::string id_part(const std::string &name) {
    std::string out;
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_';
        out += plain ? c : '_';
    }
    return out.empty() ? std::string("event") : out;
}

void add_pick(xmlNodePtr event, const std::string &base, int number, const export_pick &p) {
    char text[64];
    std::snprintf(text, sizeof text, "/pick/%d", number);
    xmlNodePtr pick = xmlNewChild(event, nullptr, X("pick"), nullptr);
    xmlNewProp(pick, X("publicID"), X((base + text).c_str()));

    xmlNodePtr time = xmlNewChild(pick, nullptr, X("time"), nullptr);
    xmlNewTextChild(time, nullptr, X("value"), X(iso_time(p.time, 3).c_str()));
    std::snprintf(text, sizeof text, "%.3f", pick_uncertainty(p));
    xmlNewTextChild(time, nullptr, X("uncertainty"), X(text));

    xmlNodePtr wave = xmlNewChild(pick, nullptr, X("waveformID"), nullptr);
    xmlNewProp(wave, X("networkCode"), X(p.id.network));
    xmlNewProp(wave, X("stationCode"), X(p.id.station));
    xmlNewProp(wave, X("locationCode"), X(p.id.location));
    if (p.id.channel[0]) xmlNewProp(wave, X("channelCode"), X(p.id.channel));

    if (const char *onset = onset_word(p.onset)) xmlNewTextChild(pick, nullptr, X("onset"), X(onset));
    const char phase[2] = {p.phase, '\0'};
    xmlNewTextChild(pick, nullptr, X("phaseHint"), X(phase));
    if (const char *polarity = polarity_word(p.first_motion))
        xmlNewTextChild(pick, nullptr, X("polarity"), X(polarity));
    xmlNewTextChild(pick, nullptr, X("evaluationMode"), X(p.manual ? "manual" : "automatic"));
    if (p.coda > 0) {
        std::snprintf(text, sizeof text, "weight %d, coda %d s", p.weight, p.coda);
    } else {
        std::snprintf(text, sizeof text, "weight %d", p.weight);
    }
    xmlNodePtr comment = xmlNewChild(pick, nullptr, X("comment"), nullptr);
    xmlNewTextChild(comment, nullptr, X("text"), X(text));
}

}  // namespace

int quakeml_document(const export_event &event, std::string &xml, std::string &problem) {
    xml.clear();
    problem.clear();
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = doc ? xmlNewNode(nullptr, X("quakeml")) : nullptr;
    if (!root) {
        if (doc) xmlFreeDoc(doc);
        problem = "out of memory for the QuakeML document";
        return EXPORT_FAILED;
    }
    xmlDocSetRootElement(doc, root);
    xmlNsPtr q = xmlNewNs(root, X(QUAKEML_NS), X("q"));
    xmlSetNs(root, q);
    xmlNewNs(root, X(BED_NS), nullptr);

    const std::string base = ID_PREFIX + id_part(event.name);
    // Children of the root are in the default (BED) namespace.
    xmlNodePtr params = xmlNewChild(root, nullptr, X("eventParameters"), nullptr);
    xmlSetNs(params, xmlSearchNsByHref(doc, root, X(BED_NS)));
    xmlNewProp(params, X("publicID"), X((base + "/parameters").c_str()));
    xmlNodePtr ev = xmlNewChild(params, nullptr, X("event"), nullptr);
    xmlNewProp(ev, X("publicID"), X((base + "/event").c_str()));
    for (size_t i = 0; i < event.picks.size(); i++) add_pick(ev, base, static_cast<int>(i + 1), event.picks[i]);

    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
    xmlFreeDoc(doc);
    if (!text) {
        problem = "the QuakeML document could not be serialised";
        return EXPORT_FAILED;
    }
    xml.assign(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    return EXPORT_OK;
}
