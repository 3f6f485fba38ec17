// Arbitrary bytes as one of the location program's inputs, chosen by the
// first byte: 'I' the input file (in a folder that also holds a station
// file, a model and a phase file it may include or name), 'P' the phase
// file of a sound input file, 'X' a StationXML file the input names. What
// reads without fault is located and its listing and punch text made.
// A reader's fault is a message, never a stop; anything that stops the
// run is a finding.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "locate.h"

namespace {

std::string folder;

void put(const char *name, const std::string &text) {
    std::string path = folder + "/" + name;
    fuzz_write_file(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    folder = fuzz_scratch_name("QKFZLOCATE", "");
    if (mkdir(folder.c_str(), 0700) != 0) abort();
    put("STATIONS.NLL", "GTSRCE ABCZ LATLON 37.10 -121.60 0.0 0.1\nGTSRCE DEF LATLON 37.25 -121.45 0.0 0.0\n"
                        "GTSRCE GHIZ LATLON 37.30 -121.75 0.0 0.0\nGTSRCE JKLZ LATLON 37.05 -121.80 0.0 0.2\n"
                        "GTSRCE MNOZ LATLON 37.40 -121.55 0.0 0.0\n");
    put("MODEL.NLL", "LAYER 0 4.5 0 0 0 2.7 0\nLAYER 3 5.5 0 3.2 0 2.7 0\nLAYER 12 6.3 0 3.6 0 2.7 0\n");
    put("GOOD.PHA", "ABCZ IPU0 840424212025.21       27.10ES 2                              00045\r\n"
                    "DEFZ P 1 840424212026.05\r\nGHIZ EPD0 840424212025.90       28.00 S 1\r\n"
                    "JKLZ P 2 840424212026.40\r\nMNOZ P 0 840424212026.70\r\n                 10\r\n");
    put("PHASE.INP", "INCLUDE STATIONS.NLL\nINCLUDE MODEL.NLL\nPHASES FUZZ.PHA\n");
    put("XML.INP", "STATIONXML FUZZ.XML\nINCLUDE MODEL.NLL\nPHASES GOOD.PHA\n");
    // The folder goes after its files when the run ends.
    for (const char *name :
         {"STATIONS.NLL", "MODEL.NLL", "GOOD.PHA", "PHASE.INP", "XML.INP", "FUZZ.INP", "FUZZ.PHA", "FUZZ.XML"})
        fuzz_remove_at_exit(folder + "/" + name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const char *input = nullptr;
    switch (data[0]) {
    case 'I': input = "FUZZ.INP"; break;
    case 'P': input = "PHASE.INP"; break;
    case 'X': input = "XML.INP"; break;
    default: return 0;
    }
    std::string kept(reinterpret_cast<const char *>(data + 1), size - 1);
    put(data[0] == 'I' ? "FUZZ.INP" : data[0] == 'P' ? "FUZZ.PHA" : "FUZZ.XML", kept);
    std::string name = folder + "/" + input, message;
    loc_input in;
    if (loc_read_input(name.c_str(), in, message) != 0) {
        if (message.empty()) abort();  // a fault always says what it is
        return 0;
    }
    loc_model model;
    loc_prepare_model(in.layers, model);
    loc_tables tables;
    loc_solution sol;
    loc_locate(in, model, tables, sol);
    if (sol.status == LOC_OK && !(std::isfinite(sol.lat) && std::isfinite(sol.lon) && std::isfinite(sol.depth)))
        abort();
    std::string listing, punch;
    loc_listing_text(in, sol, listing);
    loc_punch_text(sol, punch);
    return 0;
}
