// The QuakeML 1.2 document, built as a libxml2 tree and serialised by it.
#include "quakeml.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstdio>

namespace {

const char *const QUAKEML_NS = "http://quakeml.org/xmlns/quakeml/1.2";
const char *const BED_NS = "http://quakeml.org/xmlns/bed/1.2";
const char *const ID_PREFIX = "smi:local/quakekit/";

// libxml2 takes its strings as unsigned char; the cast changes the type and leaves the bytes
// alone.
const xmlChar *X(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

// Resource IDs allow letters, digits and a few marks in their path; the
// event name is brought within them.
std::string id_part(const std::string &name) {
    // Works byte by byte, so a UTF-8 letter of two bytes becomes two '_'. Different names can end
    // up the same: "a b" and "a_b" both give "a_b". An empty name becomes "event", so that the ID
    // has no empty part.
    std::string out;
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_';
        out += plain ? c : '_';
    }
    return out.empty() ? std::string("event") : out;
}

// number is the pick's index in event.picks plus one. add_origin builds its pickID texts by the
// same rule, so the two must change together.
void add_pick(xmlNodePtr event, const std::string &base, int number, const export_pick &p) {
    char text[64];
    std::snprintf(text, sizeof text, "/pick/%d", number);
    xmlNodePtr pick = xmlNewChild(event, nullptr, X("pick"), nullptr);
    xmlNewProp(pick, X("publicID"), X((base + text).c_str()));

    xmlNodePtr time = xmlNewChild(pick, nullptr, X("time"), nullptr);
    // xmlNewTextChild escapes '&' and '<' in its text, which xmlNewChild does not do for its
    // content. libxml2 copies the string, so the temporary from iso_time and the reused text
    // buffer may go afterwards.
    xmlNewTextChild(time, nullptr, X("value"), X(iso_time(p.time, p.decimals).c_str()));
    std::snprintf(text, sizeof text, "%.3f", pick_uncertainty(p));
    xmlNewTextChild(time, nullptr, X("uncertainty"), X(text));

    xmlNodePtr wave = xmlNewChild(pick, nullptr, X("waveformID"), nullptr);
    xmlNewProp(wave, X("networkCode"), X(p.id.network));
    xmlNewProp(wave, X("stationCode"), X(p.id.station));
    xmlNewProp(wave, X("locationCode"), X(p.id.location));
    // An empty location code is still written as an empty attribute, whereas an empty channel code
    // leaves the attribute out.
    if (p.id.channel[0]) xmlNewProp(wave, X("channelCode"), X(p.id.channel));

    // A code without a word gives nullptr and the element is left out, as with polarity below.
    if (const char *onset = onset_word(p.onset)) xmlNewTextChild(pick, nullptr, X("onset"), X(onset));
    const char phase[2] = {p.phase, '\0'};
    xmlNewTextChild(pick, nullptr, X("phaseHint"), X(phase));
    if (const char *polarity = polarity_word(p.first_motion))
        xmlNewTextChild(pick, nullptr, X("polarity"), X(polarity));
    xmlNewTextChild(pick, nullptr, X("evaluationMode"), X(p.manual ? "manual" : "automatic"));
    // The weight and the coda go out as readable text in a comment. The coda part is dropped for S
    // picks, whose coda add_trace_picks sets to 0.
    if (p.coda > 0) {
        std::snprintf(text, sizeof text, "weight %d, coda %d s", p.weight, p.coda);
    } else {
        std::snprintf(text, sizeof text, "weight %d", p.weight);
    }
    xmlNodePtr comment = xmlNewChild(pick, nullptr, X("comment"), nullptr);
    xmlNewTextChild(comment, nullptr, X("text"), X(text));
}

// Writes a QuakeML quantity, an element with a value child and perhaps an uncertainty child. The
// default of -1 means no uncertainty; 0 is written as a real one. format must take exactly one
// double and serves both numbers.
void add_value(xmlNodePtr parent, const char *name, const char *format, double value, double uncertainty = -1) {
    char text[64];
    xmlNodePtr q = xmlNewChild(parent, nullptr, X(name), nullptr);
    std::snprintf(text, sizeof text, format, value);
    xmlNewTextChild(q, nullptr, X("value"), X(text));
    if (uncertainty >= 0) {
        std::snprintf(text, sizeof text, format, uncertainty);
        xmlNewTextChild(q, nullptr, X("uncertainty"), X(text));
    }
}

// The plain counterpart of add_value: the number is the element's own text. Integer arguments such
// as used_phases arrive as doubles, hence "%.0f" for counts.
void add_text(xmlNodePtr parent, const char *name, const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    xmlNewTextChild(parent, nullptr, X(name), X(text));
}

// Kilometres along the surface as degrees of a great circle, the unit
// QuakeML gives distances in.
constexpr double KM_PER_DEGREE = 6371.0 * 3.14159265358979323846 / 180.0;

// The origin with its uncertainties, quality and arrivals, and the
// duration magnitude; the event prefers them.
void add_origin(xmlNodePtr ev, const std::string &base, const export_event &event) {
    const export_origin &o = event.origin;
    // This one string serves as the origin's publicID, as the start of the arrival IDs and as the
    // target of originID and preferredOriginID, so that the references match.
    const std::string origin_id = base + "/origin/1";
    xmlNodePtr origin = xmlNewChild(ev, nullptr, X("origin"), nullptr);
    xmlNewProp(origin, X("publicID"), X(origin_id.c_str()));
    xmlNodePtr time = xmlNewChild(origin, nullptr, X("time"), nullptr);
    xmlNewTextChild(time, nullptr, X("value"), X(iso_time(o.time, 2).c_str()));
    add_value(origin, "latitude", "%.4f", o.latitude);
    add_value(origin, "longitude", "%.4f", o.longitude);
    // Depth and its uncertainty in metres.
    add_value(origin, "depth", "%.0f", o.depth_km * 1000.0, o.erz_km * 1000.0);
    xmlNodePtr unc = xmlNewChild(origin, nullptr, X("originUncertainty"), nullptr);
    // The error goes from kilometres to whole metres: 0.8 km is written as 800. The level of 68
    // below belongs to it, as erh_km is a 68 % error.
    add_text(unc, "horizontalUncertainty", "%.0f", o.erh_km * 1000.0);
    xmlNewTextChild(unc, nullptr, X("preferredDescription"), X("horizontal uncertainty"));
    add_text(unc, "confidenceLevel", "%.0f", 68.0);
    xmlNodePtr quality = xmlNewChild(origin, nullptr, X("quality"), nullptr);
    add_text(quality, "usedPhaseCount", "%.0f", o.used_phases);
    add_text(quality, "standardError", "%.2f", o.rms);
    add_text(quality, "azimuthalGap", "%.0f", o.gap);
    // One degree is about 111.19 km, so a nearest station at 25 km gives 0.2248.
    add_text(quality, "minimumDistance", "%.4f", o.dmin_km / KM_PER_DEGREE);
    xmlNewTextChild(origin, nullptr, X("evaluationMode"), X("manual"));
    char text[64];
    std::snprintf(text, sizeof text, "quality %c", o.quality);
    xmlNodePtr comment = xmlNewChild(origin, nullptr, X("comment"), nullptr);
    xmlNewTextChild(comment, nullptr, X("text"), X(text));
    for (size_t i = 0; i < o.arrivals.size(); i++) {
        const export_arrival &a = o.arrivals[i];
        // An arrival whose index lies outside the picks is left out, since its pickID would name a
        // pick that the document does not hold. The others keep their numbers, so a gap in the
        // arrival IDs is possible.
        if (a.pick >= event.picks.size()) continue;
        std::snprintf(text, sizeof text, "/arrival/%zu", i + 1);
        xmlNodePtr arrival = xmlNewChild(origin, nullptr, X("arrival"), nullptr);
        xmlNewProp(arrival, X("publicID"), X((origin_id + text).c_str()));
        // Indices count from 0 and pick IDs from 1: index 2 refers to /pick/3, the ID add_pick
        // wrote for it.
        std::snprintf(text, sizeof text, "/pick/%zu", a.pick + 1);
        xmlNewTextChild(arrival, nullptr, X("pickID"), X((base + text).c_str()));
        const char phase[2] = {event.picks[a.pick].phase, '\0'};
        xmlNewTextChild(arrival, nullptr, X("phase"), X(phase));
        add_text(arrival, "azimuth", "%.0f", a.azimuth);
        add_text(arrival, "distance", "%.4f", a.distance_km / KM_PER_DEGREE);
        add_text(arrival, "timeResidual", "%.2f", a.residual);
        add_text(arrival, "timeWeight", "%.2f", a.weight);
    }
    // The magnitude hangs under the event, beside the origin, and points back to it through
    // originID. Without a magnitude there is no preferredMagnitudeID either, while
    // preferredOriginID is written regardless.
    if (o.has_magnitude) {
        const std::string magnitude_id = base + "/magnitude/1";
        xmlNodePtr mag = xmlNewChild(ev, nullptr, X("magnitude"), nullptr);
        xmlNewProp(mag, X("publicID"), X(magnitude_id.c_str()));
        add_value(mag, "mag", "%.1f", o.magnitude);
        xmlNewTextChild(mag, nullptr, X("type"), X("Md"));
        xmlNewTextChild(mag, nullptr, X("originID"), X(origin_id.c_str()));
        xmlNewTextChild(ev, nullptr, X("preferredMagnitudeID"), X(magnitude_id.c_str()));
    }
    xmlNewTextChild(ev, nullptr, X("preferredOriginID"), X(origin_id.c_str()));
}

}  // namespace

int quakeml_document(const export_event &event, std::string &xml, std::string &problem) {
    xml.clear();
    problem.clear();
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    // A failed document leaves root null too, so one test covers both allocations. Until
    // xmlDocSetRootElement the root does not belong to doc; after it, xmlFreeDoc frees the whole
    // tree.
    xmlNodePtr root = doc ? xmlNewNode(nullptr, X("quakeml")) : nullptr;
    if (!root) {
        if (doc) xmlFreeDoc(doc);
        problem = "out of memory for the QuakeML document";
        return EXPORT_FAILED;
    }
    xmlDocSetRootElement(doc, root);
    // The root alone carries the prefix q. The BED namespace is declared on it without a prefix,
    // but not applied to it.
    xmlNsPtr q = xmlNewNs(root, X(QUAKEML_NS), X("q"));
    xmlSetNs(root, q);
    xmlNewNs(root, X(BED_NS), nullptr);

    const std::string base = ID_PREFIX + id_part(event.name);
    // Children of the root are in the default (BED) namespace.
    xmlNodePtr params = xmlNewChild(root, nullptr, X("eventParameters"), nullptr);
    // A child made with a null namespace inherits its parent's, so params starts out in q. It must
    // be moved to BED before its own children are made: they copy the namespace at creation, and
    // through them so does the rest of the tree.
    xmlSetNs(params, xmlSearchNsByHref(doc, root, X(BED_NS)));
    xmlNewProp(params, X("publicID"), X((base + "/parameters").c_str()));
    xmlNodePtr ev = xmlNewChild(params, nullptr, X("event"), nullptr);
    xmlNewProp(ev, X("publicID"), X((base + "/event").c_str()));
    for (size_t i = 0; i < event.picks.size(); i++) add_pick(ev, base, static_cast<int>(i + 1), event.picks[i]);
    if (event.located) add_origin(ev, base, event);

    xmlChar *text = nullptr;
    int size = 0;
    // text stays null when serialising fails, which is the test below. The result is a buffer of
    // its own, so the tree can be freed before it is read.
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
    xmlFreeDoc(doc);
    if (!text) {
        problem = "the QuakeML document could not be serialised";
        return EXPORT_FAILED;
    }
    // The bytes are copied by their size before the buffer goes back through xmlFree, libxml2's
    // own release function.
    xml.assign(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    return EXPORT_OK;
}
