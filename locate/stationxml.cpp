// Stations of an FDSN StationXML document: each Station element's code
// attribute with its Latitude, Longitude and Elevation (metres) children.
// Elements are matched by local name, so the namespace prefix plays no part.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "locate.h"

#ifdef QK_HAVE_XML2

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

// Reads stations out of an XML text with libxml2 and merges them into the caller's list by code.
// The reader parses the text into a tree, walks root, Network and Station elements, and takes each
// coordinate through a helper that tells an absent child from a malformed one. The first bad
// station stops the walk with -1 and a message, and stations merged before it stay in the list.
bool named(const xmlNode *n, const char *name) {
    return n->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char *>(n->name), name) == 0;
}

// Only the first child of that name counts. An absent one returns true with found false and value
// untouched, so the caller decides whether it was required.
bool child_number(const xmlNode *station, const char *name, bool &found, double &value) {
    found = false;
    for (const xmlNode *c = station->children; c; c = c->next) {
        if (!named(c, name)) continue;
        xmlChar *text = xmlNodeGetContent(c);
        const char *s = text ? reinterpret_cast<const char *>(text) : "";
        char *end = nullptr;
        value = strtod(s, &end);
        while (end && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) end++;
        // The whole text must be one finite number: "12.5\n" passes, while "12.5 m" and "nan"
        // fail.
        bool ok = end != s && end && *end == '\0' && std::isfinite(value);
        // Freed only after the test above, since s and end point into this buffer.
        xmlFree(text);
        found = true;
        return ok;
    }
    return true;
}

}  // namespace

int loc_read_stationxml(const std::string &text, const char *file_name, std::vector<loc_station> &list,
                        std::string &message) {
    // xmlReadMemory takes its length as an int, so a larger size would not survive the cast.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        message = std::string(file_name) + ": too large";
        return -1;
    }
    xmlDoc *doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), file_name, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError *e = xmlGetLastError();
        message =
            std::string(file_name) + (e ? " line " + std::to_string(e->line) : std::string()) + ": not well-formed XML";
        return -1;
    }
    const xmlNode *root = xmlDocGetRootElement(doc);
    int status = 0;
    if (!root || !named(root, "FDSNStationXML")) {
        message = std::string(file_name) + ": not an FDSN StationXML document";
        status = -1;
    }
    // After a root failure this starts at null, so control still reaches xmlFreeDoc.
    for (const xmlNode *net = root && status == 0 ? root->children : nullptr; net && status == 0; net = net->next) {
        if (!named(net, "Network")) continue;
        for (const xmlNode *st = net->children; st && status == 0; st = st->next) {
            if (!named(st, "Station")) continue;
            xmlChar *code = xmlGetProp(st, reinterpret_cast<const xmlChar *>("code"));
            loc_station s{code ? reinterpret_cast<const char *>(code) : "", 0, 0, 0};
            xmlFree(code);
            bool has_lat, has_lon, has_elev;
            double elev = 0.0;
            bool ok = child_number(st, "Latitude", has_lat, s.lat) && child_number(st, "Longitude", has_lon, s.lon) &&
                      child_number(st, "Elevation", has_elev, elev);
            // ok must be tested first: a failed read short-circuits the later ones and leaves
            // their has_ flags unset. Longitudes may follow either the -180 to 180 or the 0 to 360
            // convention.
            if (!ok || s.code.empty() || !has_lat || !has_lon || std::fabs(s.lat) > 90.0 || std::fabs(s.lon) > 360.0) {
                message = std::string(file_name) + " line " + std::to_string(xmlGetLineNo(st)) +
                          ": a Station needs a code, and a Latitude and Longitude in range";
                status = -1;
                break;
            }
            // Depth is in kilometres, positive down, so an elevation of 1500 m becomes -1.5.
            s.depth = has_elev ? -elev / 1000.0 : 0.0;
            bool replaced = false;
            // A repeated code overwrites the earlier entry in place, so the last one read wins and
            // list order holds.
            for (loc_station &old : list)
                if (old.code == s.code) {
                    old = s;
                    replaced = true;
                }
            if (!replaced) list.push_back(s);
        }
    }
    xmlFreeDoc(doc);
    return status;
}

#else

// Same signature without libxml2: it leaves the list alone and always fails.
int loc_read_stationxml(const std::string &, const char *file_name, std::vector<loc_station> &, std::string &message) {
    message = std::string(file_name) + ": STATIONXML needs libxml2, which this build of epifindr lacks";
    return -1;
}

#endif
