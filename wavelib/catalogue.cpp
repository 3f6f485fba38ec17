// The structure catalogue: one entry per field of every structure type, the
// type lengths, and the code tables of the coded fields.
#include "catalogue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Characters a form accepts for a field, by what the field holds.
static const char REAL_IN[] = "0-9. NODATA";  // reals, characters, texts
static const char INTEGER_IN[] = "0-9 NODATA";
static const char TIME_IN[] = "0-9.NOTIME";
static const char NAME_IN[] = "a-z A-Z";  // network and station names
static const char COMPONENT_IN[] = "vneVNE";
static const char NO_INPUT[] = "";  // nested structures have their own forms

// ---------------------------------------------------------------- code tables
// Every table ends with a row whose text is nullptr. Code 0 says that nothing
// is given, except in the machine table, whose codes are characters.

const code_entry instrument_codes[] = {
    {0, "not specified"},
    {1, "sp regional network a"},
    {2, "sp wwssn"},
    {3, "lp wwssn"},
    {4, "sp dwwssn"},
    {5, "lp dwwssn"},
    {6, "hglp global network b"},
    {7, "lp hglp global network b"},
    {8, "sp sro"},
    {9, "lp sro"},
    {10, "sp asro"},
    {11, "lp asro"},
    {12, "sp rstn"},
    {13, "lp rstn"},
    {14, "sp local network c"},
    {201, "acceleration sensor"},
    {202, "velocity sensor"},
    {203, "displacement sensor"},
    {204, "strain sensor"},
    {205, "temperature sensor"},
    {206, "pressure sensor"},
    {207, "tilt sensor"},
    {208, "gravity sensor"},
    {209, "magnetic sensor"},
    {210, "radon sensor"},
    {300, "amplifier"},
    {301, "amp/vco"},
    {302, "filter"},
    {303, "summing amp"},
    {304, "transmitter"},
    {305, "receiver"},
    {306, "antenna"},
    {307, "battery"},
    {308, "solar cell"},
    {309, "discriminator"},
    {310, "discr. rack"},
    {311, "paper recorder"},
    {312, "film recorder"},
    {313, "smoked glass recorder"},
    {314, "atod converter"},
    {315, "computer"},
    {316, "clock"},
    {317, "time receiver"},
    {318, "magnetic tape"},
    {319, "magnetic disk"},
    {320, "optical disk"},
    {0, nullptr},
};

const code_entry machine_codes[] = {
    {'_', "not given"}, {'3', "sun 3"}, {'4', "sun 4"}, {'6', "80x86"},
    {'i', "ibm"},       {'v', "vax"},   {'x', "xdr"},   {0, nullptr},
};

// Designation, equipment kind and maker in columns. Designations and makers
// are placeholders of this library, lower case so that st_code_of finds them.
const code_entry model_codes[] = {
    {0, "none given"},
    {1, "gp-1      geophone             maker a"},
    {2, "gp-2      geophone             maker a"},
    {3, "gp-3      geophone             maker b"},
    {100, "av-100    amplifier/vco        maker c"},
    {101, "av-101    amplifier/vco        maker c"},
    {102, "av-102    amplifier/vco        maker c"},
    {103, "av-103    amplifier/vco        maker c"},
    {104, "av-104    amplifier/vco        maker d"},
    {105, "av-105    amplifier/vco        maker d"},
    {106, "av-106    amplifier/vco        maker d"},
    {107, "av-107    amplifier/vco        maker e"},
    {108, "av-108    amplifier/vco        maker e"},
    {200, "sa-200    summing amplifier    maker c"},
    {201, "sa-201    summing amplifier    maker d"},
    {300, "rt-300    radio transmitter    maker f"},
    {301, "rr-301    radio receiver       maker f"},
    {302, "rt-302    radio transmitter    maker f"},
    {303, "rr-303    radio receiver       maker f"},
    {304, "rt-304    radio transmitter    maker g"},
    {305, "rr-305    radio receiver       maker g"},
    {400, "an-400    antenna              maker h"},
    {401, "an-401    antenna              maker h"},
    {402, "an-402    antenna              maker h"},
    {403, "an-403    antenna              maker h"},
    {404, "an-404    antenna              maker j"},
    {405, "an-405    antenna              maker j"},
    {406, "an-406    antenna              maker j"},
    {407, "an-407    antenna              maker k"},
    {408, "an-408    antenna              maker k"},
    {500, "sp-500    solar panel          maker l"},
    {501, "sp-501    solar panel          maker l"},
    {0, nullptr},
};

const code_entry repair_codes[] = {
    {0, "none given"},
    {1, "initial installation"},
    {2, "routine site visit"},
    {3, "battery change needed"},
    {4, "vandalism"},
    {5, "flooding"},
    {6, "landslide"},
    {7, "seismic noise"},
    {8, "electronic noise"},
    {9, "seismically dead"},
    {10, "signal not zeroed"},
    {11, "signal too high"},
    {12, "signal too weak"},
    {13, "unit replacement"},
    {14, "reinstall after repair"},
    {15, "configuration change"},
    {0, nullptr},
};

const code_entry comment_codes[] = {
    {0, "no comment"},
    {0, nullptr},
};

const code_entry rock_codes[] = {
    {0, "none given"},
    {1, "soil"},
    {0, nullptr},
};

const code_entry status_codes[] = {
    {0, "none"},
    {1, "dc offset removed"},
    {2, "corrected for instr. resp."},
    {3, "dc offset removed and corrected for instr. resp."},
    {4, "filtered"},
    {5, "filtered and dc offset removed"},
    {6, "filtered and corrected for instr. resp."},
    {7, "filtered, dc offset removed and corrected for instr. resp."},
    {0, nullptr},
};

// Lower-case texts, so some stand twice under different codes; st_code_of
// finds the first.
const code_entry phase_codes[] = {
    {0, "not given"},
    {1, "window"},
    {2, "f finis"},
    {3, "x maximum amplitude"},
    {50, "p first arrival"},
    {51, "p"},
    {52, "p*"},
    {53, "pp"},
    {54, "ppp"},
    {55, "pppp"},
    {56, "pps"},
    {57, "pg"},
    {58, "pn"},
    {59, "pdiffracted"},
    {60, "pcp"},
    {61, "pcppkp"},
    {62, "pcs"},
    {63, "pp"},
    {64, "ppp"},
    {65, "pkp"},
    {66, "pkppkp"},
    {67, "pkppks"},
    {68, "pkpsks"},
    {69, "pks"},
    {70, "ppks"},
    {71, "pkkp"},
    {72, "pkks"},
    {73, "pcppkp"},
    {74, "pcspkp"},
    {100, "s first s wave"},
    {101, "s"},
    {102, "s*"},
    {103, "ss"},
    {104, "sss"},
    {105, "ssss"},
    {106, "sg"},
    {107, "sn"},
    {108, "scs"},
    {109, "spcs"},
    {110, "ss"},
    {111, "sss"},
    {112, "ssss"},
    {113, "sscs"},
    {114, "scspkp"},
    {115, "scp"},
    {116, "sks"},
    {117, "skks"},
    {118, "skkks"},
    {119, "skssks"},
    {120, "skp"},
    {121, "skkp"},
    {122, "skkkp"},
    {201, "lg"},
    {202, "lr"},
    {203, "lr2"},
    {204, "lr3"},
    {205, "lr4"},
    {206, "lq"},
    {207, "lq2"},
    {208, "lq3"},
    {209, "lq4"},
    {301, "t"},
    {0, nullptr},
};

// Network, operating institution and its town in columns; placeholders of
// this library.
const code_entry organisation_codes[] = {
    {0, "not given"},
    {101, "network a     seismological institute a    town a"},
    {102, "network b     geophysical observatory b    town b"},
    {103, "network c     university department c      town c"},
    {104, "network d     geological survey d          town d"},
    {120, "network e     earth sciences institute e   town e"},
    {0, nullptr},
};

const code_entry struct_names[] = {
    {0, "no struct"},       {1, "station ident"}, {2, "structure tag"}, {3, "terminator"},    {4, "equipment"},
    {5, "stationcomp"},     {6, "muxdata"},       {7, "descriptrace"},  {8, "loctrace"},      {9, "calibration"},
    {10, "feature"},        {11, "residual"},     {12, "event"},        {13, "ev_descript"},  {14, "origin"},
    {15, "error"},          {16, "focalmech"},    {17, "moment"},       {18, "velmodel"},     {19, "layers"},
    {20, "comment"},        {21, "profile"},      {22, "shotgather"},   {23, "calib/points"}, {24, "complex number"},
    {25, "triggers"},       {26, "trigsetting"},  {27, "eventsetting"}, {28, "detector"},     {29, "atodinfo"},
    {30, "timecorrection"}, {31, "instrument"},   {0, nullptr},
};

// ---------------------------------------------------------------- catalogue
// {type, name, kind, count, offset, codes, default, format, nested type,
//  form row, form column, allowed input}
// Form rows run 3, 5, 7 ... (3, 4, 5 ... in "origin"); fields that would fall
// below row 23 go to column 55 beside the earlier ones.

const field_descr field_catalogue[ST_FIELD_ENTRIES] = {
    // 0 "no struct", 0 bytes
    {0, "junk", KIND_TEXT, 1, 0, nullptr, "", "%s", 0, 3, 25, REAL_IN},

    // 1 "station ident", 12 bytes
    {1, "network", KIND_TEXT, 4, 0, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN},
    {1, "station name", KIND_TEXT, 5, 4, nullptr, "", "%-5.5s", 0, 5, 25, NAME_IN},
    {1, "component", KIND_CHAR, 1, 9, nullptr, "_", "%c", 0, 7, 25, COMPONENT_IN},
    {1, "instrument type", KIND_INT16, 1, 10, instrument_codes, "0", "%d", 0, 9, 25, INTEGER_IN},

    // 2 "structure tag", 12 bytes
    {2, "sync char", KIND_CHAR, 1, 0, nullptr, "S", "%c", 0, 3, 25, REAL_IN},
    {2, "machine type", KIND_CHAR, 1, 1, machine_codes, "6", "%c", 0, 5, 25, REAL_IN},
    {2, "struct number", KIND_INT16, 1, 2, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {2, "struct length", KIND_INT32, 1, 4, nullptr, "-32767.", "%ld", 0, 9, 25, INTEGER_IN},
    {2, "data length", KIND_INT32, 1, 8, nullptr, "-32767.", "%ld", 0, 11, 25, INTEGER_IN},

    // 3 "terminator", 4 bytes
    {3, "beginning struct", KIND_INT16, 1, 0, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN},
    {3, "unused", KIND_INT16, 1, 2, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN},

    // 4 "equipment", 60 bytes
    {4, "this station/comp", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {4, "last station/comp", KIND_NESTED, 1, 12, nullptr, "", "", 1, 5, 10, NO_INPUT},
    {4, "next station/comp", KIND_NESTED, 1, 24, nullptr, "", "", 1, 7, 10, NO_INPUT},
    {4, "serial number", KIND_TEXT, 8, 36, nullptr, "", "%-8.8s", 0, 9, 25, REAL_IN},
    {4, "model", KIND_INT16, 1, 44, model_codes, "0", "%d", 0, 11, 25, INTEGER_IN},
    {4, "knob 1 setting", KIND_INT16, 1, 46, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN},
    {4, "knob 2 setting", KIND_INT16, 1, 48, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN},
    {4, "repair reason", KIND_INT16, 1, 50, repair_codes, "0", "%d", 0, 17, 25, INTEGER_IN},
    {4, "frequency", KIND_REAL32, 1, 52, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN},
    {4, "date effective", KIND_TIME32, 1, 56, nullptr, "-2147472000", "%ld", 0, 21, 25, TIME_IN},

    // 5 "stationcomp", 76 bytes
    {5, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {5, "component azimuth", KIND_INT16, 1, 12, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN},
    {5, "component incidence", KIND_INT16, 1, 14, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {5, "latitude", KIND_DEGREES, 1, 16, nullptr, "-32767.", "%lf", 0, 9, 25, REAL_IN},
    {5, "longitude", KIND_DEGREES, 1, 24, nullptr, "-32767.", "%lf", 0, 11, 25, REAL_IN},
    {5, "elevation, meters", KIND_REAL32, 1, 32, nullptr, "-32767.", "%f", 0, 13, 25, REAL_IN},
    {5, "enclosure", KIND_CHAR, 1, 36, nullptr, "_", "%c", 0, 15, 25, REAL_IN},
    {5, "annotated comment", KIND_CODE8, 1, 37, comment_codes, "0", "%d", 0, 17, 25, INTEGER_IN},
    {5, "recorder type", KIND_CHAR, 1, 38, nullptr, "_", "%c", 0, 19, 25, REAL_IN},
    {5, "rock class", KIND_CHAR, 1, 39, nullptr, "_", "%c", 0, 21, 25, REAL_IN},
    {5, "rock type", KIND_INT16, 1, 40, rock_codes, "0", "%d", 0, 23, 25, INTEGER_IN},
    {5, "site condition", KIND_CHAR, 1, 42, nullptr, "_", "%c", 0, 3, 55, REAL_IN},
    {5, "sensor type", KIND_CHAR, 1, 43, nullptr, "_", "%c", 0, 5, 55, REAL_IN},
    {5, "data type", KIND_CHAR, 1, 44, nullptr, "_", "%c", 0, 7, 55, REAL_IN},
    {5, "data units", KIND_CHAR, 1, 45, nullptr, "_", "%c", 0, 9, 55, REAL_IN},
    {5, "polarity", KIND_CHAR, 1, 46, nullptr, "_", "%c", 0, 11, 55, REAL_IN},
    {5, "status", KIND_CODE8, 1, 47, status_codes, "0", "%d", 0, 13, 55, INTEGER_IN},
    {5, "maximum gain", KIND_REAL32, 1, 48, nullptr, "-32767.", "%f", 0, 15, 55, REAL_IN},
    {5, "clipping value", KIND_REAL32, 1, 52, nullptr, "-32767.", "%f", 0, 17, 55, REAL_IN},
    {5, "conversion to mvolts", KIND_REAL32, 1, 56, nullptr, "-32767.", "%f", 0, 19, 55, REAL_IN},
    {5, "channel", KIND_INT16, 1, 60, nullptr, "-32767.", "%d", 0, 21, 55, INTEGER_IN},
    {5, "atod gain", KIND_INT16, 1, 62, nullptr, "-32767.", "%d", 0, 23, 55, INTEGER_IN},
    {5, "effective date", KIND_TIME32, 1, 64, nullptr, "-2147472000", "%ld", 0, 3, 55, TIME_IN},
    {5, "clock correction", KIND_REAL32, 1, 68, nullptr, "-32767.", "%+f", 0, 5, 55, REAL_IN},
    {5, "station delay", KIND_REAL32, 1, 72, nullptr, "-32767.", "%f", 0, 7, 55, REAL_IN},

    // 6 "muxdata", 32 bytes
    {6, "network", KIND_TEXT, 4, 0, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN},
    {6, "beginning time", KIND_TIME64, 1, 4, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN},
    {6, "minutes west of GMT", KIND_INT16, 1, 12, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {6, "number of channels", KIND_INT16, 1, 14, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {6, "samples per second", KIND_REAL32, 1, 16, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN},
    {6, "type of data", KIND_CHAR, 1, 20, nullptr, "_", "%c", 0, 13, 25, REAL_IN},
    {6, "data descriptor", KIND_CHAR, 1, 21, nullptr, "_", "%c", 0, 15, 25, REAL_IN},
    {6, "spareG", KIND_INT16, 1, 22, nullptr, "-32767.", "%d", 0, 17, 25, INTEGER_IN},
    {6, "number of samples", KIND_INT32, 1, 24, nullptr, "-32767.", "%ld", 0, 19, 25, INTEGER_IN},
    {6, "demultiplexed samples", KIND_INT32, 1, 28, nullptr, "-32767.", "%ld", 0, 21, 25, INTEGER_IN},

    // 7 "descriptrace", 64 bytes
    {7, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {7, "initial sample time", KIND_TIME64, 1, 12, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN},
    {7, "local time diff", KIND_INT16, 1, 20, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {7, "data type", KIND_CHAR, 1, 22, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {7, "data descriptor", KIND_CHAR, 1, 23, nullptr, "_", "%c", 0, 11, 25, REAL_IN},
    {7, "digitized by", KIND_INT16, 1, 24, organisation_codes, "0", "%d", 0, 13, 25, INTEGER_IN},
    {7, "processed by", KIND_INT16, 1, 26, organisation_codes, "0", "%d", 0, 15, 25, INTEGER_IN},
    {7, "number of samples", KIND_INT32, 1, 28, nullptr, "-32767.", "%ld", 0, 17, 25, INTEGER_IN},
    {7, "samples per second", KIND_REAL32, 1, 32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN},
    {7, "minimum data value", KIND_REAL32, 1, 36, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN},
    {7, "maximum data value", KIND_REAL32, 1, 40, nullptr, "-32767.", "%f", 0, 23, 25, REAL_IN},
    {7, "average noise", KIND_REAL32, 1, 44, nullptr, "-32767.", "%f", 0, 3, 55, REAL_IN},
    {7, "num clipped samples", KIND_INT32, 1, 48, nullptr, "-32767.", "%ld", 0, 5, 55, INTEGER_IN},
    {7, "time correction", KIND_REAL64, 1, 52, nullptr, "-2147472000", "%+lf", 0, 7, 55, TIME_IN},
    {7, "rate correction", KIND_REAL32, 1, 60, nullptr, "-32767.", "%+f", 0, 9, 55, REAL_IN},

    // 8 "loctrace", 24 bytes
    {8, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {8, "pathname", KIND_INT32, 1, 12, nullptr, "-32767.", "%ld", 0, 5, 25, INTEGER_IN},
    {8, "tape name", KIND_INT32, 1, 16, nullptr, "-32767.", "%ld", 0, 7, 25, INTEGER_IN},
    {8, "offset", KIND_INT32, 1, 20, nullptr, "-32767.", "%ld", 0, 9, 25, INTEGER_IN},

    // 9 "calibration", 508 bytes
    {9, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {9, "normalization factor", KIND_REAL32, 1, 12, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN},
    {9, "calibration", KIND_ARRAY, 30, 16, nullptr, "", "", 23, 7, 25, NO_INPUT},
    {9, "beginning time", KIND_TIME32, 1, 496, nullptr, "-2147472000", "%ld", 0, 9, 25, TIME_IN},
    {9, "ending time", KIND_TIME32, 1, 500, nullptr, "-2147472000", "%ld", 0, 11, 25, TIME_IN},

    // 10 "feature", 48 bytes
    {10, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {10, "observed phase", KIND_INT16, 1, 12, phase_codes, "0", "%d", 0, 5, 25, INTEGER_IN},
    {10, "onset descriptor", KIND_CHAR, 1, 14, nullptr, "_", "%c", 0, 7, 25, REAL_IN},
    {10, "first motion", KIND_CHAR, 1, 15, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {10, "signal/noise", KIND_INT16, 1, 16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN},
    {10, "data source", KIND_CHAR, 1, 18, nullptr, "_", "%c", 0, 13, 25, REAL_IN},
    {10, "timing quality", KIND_CHAR, 1, 19, nullptr, "_", "%c", 0, 15, 25, REAL_IN},
    {10, "amplitude quality", KIND_CHAR, 1, 20, nullptr, "_", "%c", 0, 17, 25, REAL_IN},
    {10, "amplitude units", KIND_CHAR, 1, 21, nullptr, "_", "%c", 0, 19, 25, REAL_IN},
    {10, "gain range factor", KIND_INT16, 1, 22, nullptr, "-32767.", "%d", 0, 21, 25, INTEGER_IN},
    {10, "phase time", KIND_TIME64, 1, 24, nullptr, "-2147472000", "%lf", 0, 23, 25, TIME_IN},
    {10, "phase amplitude", KIND_REAL32, 1, 32, nullptr, "-32767.", "%f", 0, 3, 55, REAL_IN},
    {10, "phase period", KIND_REAL32, 1, 36, nullptr, "-32767.", "%f", 0, 5, 55, REAL_IN},
    {10, "time of pick", KIND_TIME32, 1, 40, nullptr, "-2147472000", "%ld", 0, 7, 55, TIME_IN},
    {10, "pick authority", KIND_INT16, 1, 44, organisation_codes, "0", "%d", 0, 9, 55, INTEGER_IN},
    {10, "pick reader", KIND_INT16, 1, 46, nullptr, "-32767.", "%d", 0, 11, 55, INTEGER_IN},

    // 11 "residual", 44 bytes
    {11, "event number", KIND_INT32, 1, 0, nullptr, "-32767.", "%ld", 0, 3, 25, INTEGER_IN},
    {11, "station/component", KIND_NESTED, 1, 4, nullptr, "", "", 1, 5, 10, NO_INPUT},
    {11, "phase code", KIND_INT16, 1, 16, phase_codes, "0", "%d", 0, 7, 25, INTEGER_IN},
    {11, "timing quality", KIND_CHAR, 1, 18, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {11, "amplitude quality", KIND_CHAR, 1, 19, nullptr, "_", "%c", 0, 11, 25, REAL_IN},
    {11, "traveltime residual", KIND_REAL32, 1, 20, nullptr, "-32767.", "%f", 0, 13, 25, REAL_IN},
    {11, "solution weight", KIND_REAL32, 1, 24, nullptr, "-32767.", "%f", 0, 15, 25, REAL_IN},
    {11, "delay time", KIND_REAL32, 1, 28, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN},
    {11, "azimuth to station", KIND_REAL32, 1, 32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN},
    {11, "distance to station", KIND_REAL32, 1, 36, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN},
    {11, "angle of emergence", KIND_REAL32, 1, 40, nullptr, "-32767.", "%f", 0, 23, 25, REAL_IN},

    // 12 "event", 18 bytes
    {12, "organization", KIND_INT16, 1, 0, organisation_codes, "0", "%d", 0, 3, 25, INTEGER_IN},
    {12, "event number", KIND_INT32, 1, 2, nullptr, "-32767.", "%ld", 0, 5, 25, INTEGER_IN},
    {12, "number felt reports", KIND_INT16, 1, 6, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {12, "MM intensity", KIND_CHAR, 1, 8, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {12, "event type", KIND_CHAR, 1, 9, nullptr, "_", "%c", 0, 11, 25, REAL_IN},
    {12, "tectonism", KIND_CHAR, 1, 10, nullptr, "_", "%c", 0, 13, 25, REAL_IN},
    {12, "waterwaves", KIND_CHAR, 1, 11, nullptr, "_", "%c", 0, 15, 25, REAL_IN},
    {12, "mechanism type", KIND_CHAR, 1, 12, nullptr, "_", "%c", 0, 17, 25, REAL_IN},
    {12, "explosive medium", KIND_CHAR, 1, 13, nullptr, "_", "%c", 0, 19, 25, REAL_IN},
    {12, "magnitude or lbs TNT", KIND_REAL32, 1, 14, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN},

    // 13 "ev_descript", 56 bytes
    {13, "earthquake name", KIND_TEXT, 20, 0, nullptr, "", "%-20.20s", 0, 3, 25, REAL_IN},
    {13, "county", KIND_TEXT, 16, 20, nullptr, "", "%16.16s", 0, 5, 25, REAL_IN},
    {13, "state", KIND_TEXT, 16, 36, nullptr, "", "%-16.16s", 0, 7, 25, REAL_IN},
    {13, "local time diff", KIND_INT16, 1, 52, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {13, "unused", KIND_INT16, 1, 54, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN},

    // 14 "origin", 100 bytes
    {14, "event number", KIND_INT32, 1, 0, nullptr, "-32767.", "%ld", 0, 3, 25, INTEGER_IN},
    {14, "organization", KIND_INT16, 1, 4, organisation_codes, "0", "%d", 0, 4, 25, INTEGER_IN},
    {14, "version", KIND_CHAR, 1, 6, nullptr, "_", "%c", 0, 5, 25, REAL_IN},
    {14, "processing status", KIND_CHAR, 1, 7, nullptr, "_", "%c", 0, 6, 25, REAL_IN},
    {14, "preferred location", KIND_CHAR, 1, 8, nullptr, "_", "%c", 0, 7, 25, REAL_IN},
    {14, "processing program", KIND_CHAR, 1, 9, nullptr, "_", "%c", 0, 8, 25, REAL_IN},
    {14, "depth control", KIND_CHAR, 1, 10, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {14, "convergence", KIND_CHAR, 1, 11, nullptr, "_", "%c", 0, 10, 25, REAL_IN},
    {14, "region", KIND_INT32, 1, 12, nullptr, "-32767.", "%ld", 0, 11, 25, INTEGER_IN},
    {14, "origin time", KIND_TIME64, 1, 16, nullptr, "-2147472000", "%lf", 0, 12, 25, TIME_IN},
    {14, "latitude", KIND_DEGREES, 1, 24, nullptr, "-32767.", "%lf", 0, 13, 25, REAL_IN},
    {14, "longitude", KIND_DEGREES, 1, 32, nullptr, "-32767.", "%lf", 0, 14, 25, REAL_IN},
    {14, "depth, km", KIND_REAL32, 1, 40, nullptr, "-32767.", "%f", 0, 15, 25, REAL_IN},
    {14, "horizontalerror", KIND_REAL32, 1, 44, nullptr, "-32767.", "%f", 0, 16, 25, REAL_IN},
    {14, "error in depth", KIND_REAL32, 1, 48, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN},
    {14, "rms of residuals", KIND_REAL32, 1, 52, nullptr, "-32767.", "%f", 0, 18, 25, REAL_IN},
    {14, "crustal model used", KIND_TEXT, 6, 56, nullptr, "", "%-6.6s", 0, 19, 25, REAL_IN},
    {14, "azimuthal gap", KIND_INT16, 1, 62, nullptr, "-32767.", "%d", 0, 20, 25, INTEGER_IN},
    {14, "closest station, km", KIND_REAL32, 1, 64, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN},
    {14, "number of stations", KIND_INT16, 1, 68, nullptr, "-32767.", "%d", 0, 22, 25, INTEGER_IN},
    {14, "number p phases rept.", KIND_INT16, 1, 70, nullptr, "-32767.", "%d", 0, 23, 25, INTEGER_IN},
    {14, "number p phases used", KIND_INT16, 1, 72, nullptr, "-32767.", "%d", 0, 3, 55, INTEGER_IN},
    {14, "number s phases rept", KIND_INT16, 1, 74, nullptr, "-32767.", "%d", 0, 4, 55, INTEGER_IN},
    {14, "number s phases used", KIND_INT16, 1, 76, nullptr, "-32767.", "%d", 0, 5, 55, INTEGER_IN},
    {14, "magnitude type", KIND_INT16, 1, 78, nullptr, "-32767.", "%d", 0, 6, 55, INTEGER_IN},
    {14, "number mag readings", KIND_INT16, 1, 80, nullptr, "-32767.", "%d", 0, 7, 55, INTEGER_IN},
    {14, "number mag s used", KIND_INT16, 1, 82, nullptr, "-32767.", "%d", 0, 8, 55, INTEGER_IN},
    {14, "magnitude", KIND_REAL32, 1, 84, nullptr, "-32767.", "%f", 0, 9, 55, REAL_IN},
    {14, "magnitude weight", KIND_REAL32, 1, 88, nullptr, "-32767.", "%f", 0, 10, 55, REAL_IN},
    {14, "magnitude rms", KIND_REAL32, 1, 92, nullptr, "-32767.", "%f", 0, 11, 55, REAL_IN},
    {14, "date solution done", KIND_TIME32, 1, 96, nullptr, "-2147472000", "%ld", 0, 12, 55, TIME_IN},

    // 15 "error", 40 bytes
    {15, "covariance matrix", KIND_REAL32, 10, 0, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN},

    // 16 "focalmech", 28 bytes
    {16, "strike plane a", KIND_REAL32, 1, 0, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN},
    {16, "dip plane a", KIND_REAL32, 1, 4, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN},
    {16, "rake plane a", KIND_REAL32, 1, 8, nullptr, "-32767.", "%f", 0, 7, 25, REAL_IN},
    {16, "strike plane b", KIND_REAL32, 1, 12, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN},
    {16, "dip plane b", KIND_REAL32, 1, 16, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN},
    {16, "rake plane b", KIND_REAL32, 1, 20, nullptr, "-32767.", "%f", 0, 13, 25, REAL_IN},
    {16, "preferred plane", KIND_CHAR, 1, 24, nullptr, "_", "%c", 0, 15, 25, REAL_IN},
    {16, "unused", KIND_CHAR, 3, 25, nullptr, "_", "%c", 0, 17, 25, REAL_IN},

    // 17 "moment", 32 bytes
    {17, "datatypes", KIND_FLAGS8, 1, 0, nullptr, "0", "%x", 0, 3, 25, INTEGER_IN},
    {17, "constraints", KIND_CHAR, 1, 1, nullptr, "_", "%c", 0, 5, 25, REAL_IN},
    {17, "unused", KIND_CHAR, 2, 2, nullptr, "_", "%c", 0, 7, 25, REAL_IN},
    {17, "scalar moment", KIND_REAL32, 1, 4, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN},
    {17, "moment tensor", KIND_REAL32, 6, 8, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN},

    // 18 "velmodel", 48 bytes
    {18, "network name", KIND_TEXT, 4, 0, nullptr, "", "%-4.4s", 0, 3, 25, NAME_IN},
    {18, "model name", KIND_TEXT, 6, 4, nullptr, "", "%-6.6s", 0, 5, 25, REAL_IN},
    {18, "unused", KIND_CHAR, 1, 10, nullptr, "_", "%c", 0, 7, 25, REAL_IN},
    {18, "type", KIND_CHAR, 1, 11, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {18, "latitude pt A", KIND_DEGREES, 1, 12, nullptr, "-32767.", "%lf", 0, 11, 25, REAL_IN},
    {18, "longitude pt A", KIND_DEGREES, 1, 20, nullptr, "-32767.", "%lf", 0, 13, 25, REAL_IN},
    {18, "latitude pt B", KIND_DEGREES, 1, 28, nullptr, "-32767.", "%lf", 0, 15, 25, REAL_IN},
    {18, "longitude pt B", KIND_DEGREES, 1, 36, nullptr, "-32767.", "%lf", 0, 17, 25, REAL_IN},
    {18, "time effective", KIND_TIME32, 1, 44, nullptr, "-2147472000", "%ld", 0, 19, 25, TIME_IN},

    // 19 "layers", 24 bytes
    {19, "thickness, km", KIND_REAL32, 1, 0, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN},
    {19, "p velocity at top", KIND_REAL32, 1, 4, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN},
    {19, "p velocity at base", KIND_REAL32, 1, 8, nullptr, "-32767.", "%f", 0, 7, 25, REAL_IN},
    {19, "s velocity at top", KIND_REAL32, 1, 12, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN},
    {19, "s velocity at base", KIND_REAL32, 1, 16, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN},
    {19, "velocity function", KIND_INT16, 1, 20, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN},
    {19, "spare", KIND_INT16, 1, 22, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN},

    // 20 "comment", 8 bytes
    {20, "structure identifier", KIND_INT16, 1, 0, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN},
    {20, "field number", KIND_INT16, 1, 2, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN},
    {20, "comment length", KIND_INT16, 1, 4, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {20, "unused", KIND_INT16, 1, 6, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},

    // 21 "profile", 2 bytes
    {21, "not right", KIND_INT16, 1, 0, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN},

    // 22 "shotgather", 2 bytes
    {22, "not right", KIND_INT16, 1, 0, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN},

    // 23 "calib/points", 16 bytes
    {23, "pole", KIND_COMPLEX, 1, 0, nullptr, "", "", 24, 3, 25, NO_INPUT},
    {23, "zero", KIND_COMPLEX, 1, 8, nullptr, "", "", 24, 5, 25, NO_INPUT},

    // 24 "complex number", 8 bytes
    {24, "real", KIND_REAL32, 1, 0, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN},
    {24, "imaginary", KIND_REAL32, 1, 4, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN},

    // 25 "triggers", 32 bytes
    {25, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {25, "short-term average", KIND_INT16, 1, 12, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN},
    {25, "long-term average", KIND_INT16, 1, 14, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {25, "sh-term abs average", KIND_INT16, 1, 16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {25, "lg-term abs average", KIND_INT16, 1, 18, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN},
    {25, "trigger level", KIND_INT16, 1, 20, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN},
    {25, "number of triggers", KIND_INT16, 1, 22, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN},
    {25, "time of first trigger", KIND_TIME64, 1, 24, nullptr, "-2147472000", "%lf", 0, 17, 25, TIME_IN},

    // 26 "trigsetting", 36 bytes
    {26, "network name", KIND_TEXT, 4, 0, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN},
    {26, "last modification time", KIND_TIME64, 1, 4, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN},
    {26, "const1", KIND_INT16, 1, 12, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {26, "const2", KIND_INT16, 1, 14, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {26, "threshold", KIND_INT16, 1, 16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN},
    {26, "const3", KIND_INT16, 1, 18, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN},
    {26, "const4", KIND_INT16, 1, 20, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN},
    {26, "weighted ave increment", KIND_INT16, 1, 22, nullptr, "-32767.", "%d", 0, 17, 25, INTEGER_IN},
    {26, "sweep in seconds", KIND_REAL32, 1, 24, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN},
    {26, "aperture", KIND_REAL32, 1, 28, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN},
    {26, "algorithm", KIND_CHAR, 1, 32, nullptr, "_", "%c", 0, 23, 25, REAL_IN},
    {26, "spare", KIND_CHAR, 1, 33, nullptr, "_", "%c", 0, 3, 55, REAL_IN},
    {26, "spare", KIND_INT16, 1, 34, nullptr, "-32767.", "%ld", 0, 5, 55, INTEGER_IN},

    // 27 "eventsetting", 32 bytes
    {27, "network name", KIND_TEXT, 4, 0, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN},
    {27, "last modification time", KIND_TIME64, 1, 4, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN},
    {27, "const1", KIND_INT16, 1, 12, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {27, "const2", KIND_INT16, 1, 14, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {27, "threshold", KIND_INT16, 1, 16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN},
    {27, "const3", KIND_INT16, 1, 18, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN},
    {27, "minduration", KIND_REAL32, 1, 20, nullptr, "-32767.", "%f", 0, 15, 25, REAL_IN},
    {27, "maxduration", KIND_REAL32, 1, 24, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN},
    {27, "algorithm", KIND_CHAR, 1, 28, nullptr, "_", "%c", 0, 19, 25, REAL_IN},
    {27, "spare", KIND_CHAR, 1, 29, nullptr, "_", "%c", 0, 21, 25, REAL_IN},
    {27, "spare", KIND_INT16, 1, 30, nullptr, "-32767.", "%ld", 0, 23, 25, INTEGER_IN},

    // 28 "detector", 24 bytes
    {28, "algorithm", KIND_CHAR, 1, 0, nullptr, "_", "%c", 0, 3, 25, REAL_IN},
    {28, "event type", KIND_CHAR, 1, 1, nullptr, "_", "%c", 0, 5, 25, REAL_IN},
    {28, "network node id", KIND_TEXT, 10, 2, nullptr, "unk", "%-10.10s", 0, 7, 25, NAME_IN},
    {28, "version number", KIND_REAL32, 1, 12, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN},
    {28, "event number", KIND_INT32, 1, 16, nullptr, "-32767.", "%ld", 0, 11, 25, INTEGER_IN},
    {28, "spare", KIND_INT32, 1, 20, nullptr, "-32767.", "%ld", 0, 13, 25, INTEGER_IN},

    // 29 "atodinfo", 12 bytes
    {29, "base address", KIND_INT16, 1, 0, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN},
    {29, "device id", KIND_INT16, 1, 2, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN},
    {29, "device flags", KIND_UINT16, 1, 4, nullptr, "0", "%u", 0, 7, 25, INTEGER_IN},
    {29, "# of extended bufs", KIND_INT16, 1, 6, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {29, "external mux control word", KIND_INT16, 1, 8, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN},
    {29, "AtoD timing source", KIND_CHAR, 1, 10, nullptr, "_", "%c", 0, 13, 25, REAL_IN},
    {29, "AtoD trigger source", KIND_CHAR, 1, 11, nullptr, "_", "%c", 0, 15, 25, REAL_IN},

    // 30 "timecorrection", 32 bytes
    {30, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {30, "time correction", KIND_TIME64, 1, 12, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN},
    {30, "rate correction", KIND_REAL32, 1, 20, nullptr, "-32767.", "%f", 0, 7, 25, REAL_IN},
    {30, "synchronization code", KIND_CHAR, 1, 24, nullptr, "_", "%c", 0, 9, 25, REAL_IN},
    {30, "program code", KIND_CHAR, 1, 25, nullptr, "_", "%c", 0, 11, 25, REAL_IN},
    {30, "effective time", KIND_TIME32, 1, 26, nullptr, "-2147472000", "%ld", 0, 13, 25, TIME_IN},

    // 31 "instrument", 82 bytes
    {31, "station/component", KIND_NESTED, 1, 0, nullptr, "", "", 1, 3, 10, NO_INPUT},
    {31, "inst. serial number", KIND_INT16, 1, 12, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN},
    {31, "number of components", KIND_INT16, 1, 14, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN},
    {31, "channel number", KIND_INT16, 1, 16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN},
    {31, "sensor type", KIND_CHAR, 1, 18, nullptr, "_", "%c", 0, 11, 25, REAL_IN},
    {31, "data type", KIND_CHAR, 1, 19, nullptr, "_", "%c", 0, 13, 25, REAL_IN},
    {31, "void sample value", KIND_INT32, 1, 20, nullptr, "-32767.", "%ld", 0, 15, 25, INTEGER_IN},
    {31, "digitizing constant", KIND_REAL32, 1, 24, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN},
    {31, "AAF corner freq. (Hz)", KIND_REAL32, 1, 28, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN},
    {31, "AAF poles", KIND_REAL32, 1, 32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN},
    {31, "trans natural freq. (Hz)", KIND_REAL32, 1, 36, nullptr, "-32767.", "%f", 0, 23, 25, REAL_IN},
    {31, "trans damping coeff.", KIND_REAL32, 1, 40, nullptr, "-32767.", "%f", 0, 3, 55, REAL_IN},
    {31, "trans motion constant", KIND_REAL32, 1, 44, nullptr, "-32767.", "%f", 0, 5, 55, REAL_IN},
    {31, "amplifier gain (dB)", KIND_REAL32, 1, 48, nullptr, "-32767.", "%f", 0, 7, 55, REAL_IN},
    {31, "local X coord. (meters)", KIND_REAL32, 1, 52, nullptr, "-32767.", "%f", 0, 9, 55, REAL_IN},
    {31, "local Y coord. (meters)", KIND_REAL32, 1, 56, nullptr, "-32767.", "%f", 0, 11, 55, REAL_IN},
    {31, "local Z coord. (meters)", KIND_REAL32, 1, 60, nullptr, "-32767.", "%f", 0, 13, 55, REAL_IN},
    {31, "effective time", KIND_TIME32, 1, 64, nullptr, "-2147472000", "%ld", 0, 15, 55, TIME_IN},
    {31, "pre-event memory (secs)", KIND_REAL32, 1, 68, nullptr, "-32767.", "%f", 0, 17, 55, REAL_IN},
    {31, "trigger number", KIND_INT16, 1, 72, nullptr, "-32767.", "%d", 0, 19, 55, INTEGER_IN},
    {31, "study ID", KIND_TEXT, 6, 74, nullptr, "", "%s", 0, 21, 55, REAL_IN},
    {31, "sensor serial number", KIND_INT16, 1, 80, nullptr, "-32767.", "%d", 0, 23, 55, INTEGER_IN},
};
const int16_t first_descr[ST_TYPES] = {
    0,   1,   5,   10,  12,  22,  47,  57,  72,  76,  81,  97,  108, 118, 123, 154,
    155, 163, 168, 177, 184, 188, 189, 190, 192, 194, 202, 215, 226, 232, 239, 245,
};

// Types 9 and 30 end with bytes that no entry describes (504..507, 30..31).
const int16_t struct_lengths[ST_TYPES] = {
    0,  12, 12, 4,  60, 76, 32, 64, 24, 508, 48, 44, 18, 56, 100, 40,
    28, 32, 48, 24, 8,  2,  2,  16, 8,  32,  36, 32, 24, 12, 32,  82,
};

const char *st_type_name(int type) {
    if (type < 0 || type >= ST_TYPES) return "unknown type";
    return struct_names[type].text;
}

int32_t st_element_size(const field_descr &field) {
    switch (field.kind) {
    case KIND_CHAR:
    case KIND_CODE8:
    case KIND_TEXT:
    case KIND_FLAGS8: return 1;
    case KIND_INT16:
    case KIND_UINT16: return 2;
    case KIND_INT32:
    case KIND_REAL32:
    case KIND_TIME32: return 4;
    case KIND_REAL64:
    case KIND_TIME64:
    case KIND_DEGREES: return 8;
    case KIND_NESTED:
    case KIND_ARRAY:
    case KIND_COMPLEX:
        if (field.nested_type < 0 || field.nested_type >= ST_TYPES) return 0;
        return struct_lengths[field.nested_type];
    default: return 0;
    }
}

int st_field_count(int type) {
    if (type < 0 || type >= ST_TYPES) return 0;
    int end = type + 1 < ST_TYPES ? first_descr[type + 1] : ST_FIELD_ENTRIES;
    return end - first_descr[type];
}

// The conversion letter of a print format and whether an 'l' stands before it.
static char conversion_of(const char *format, bool &is_long) {
    is_long = false;
    const char *p = strchr(format, '%');
    if (!p) return 0;
    for (++p; *p; ++p) {
        if (*p == 'l') is_long = true;
        else if (strchr("cdiuxXfFeEgGs", *p)) return *p;
    }
    return 0;
}

int st_format_field(const field_descr &field, const char *base, int32_t element, char *out, size_t size) {
    if (size > 0) out[0] = '\0';
    bool is_long;
    char conversion = conversion_of(field.format, is_long);
    if (conversion == 0 || size == 0 || element < 0 || element >= field.count) return 0;
    const char *at = base + field.offset + static_cast<ptrdiff_t>(element) * st_element_size(field);

    if (field.kind == KIND_TEXT) {
        // A text fills its width without a NUL when it is that long.
        char text[256];
        size_t width =
            static_cast<size_t>(field.count) < sizeof text ? static_cast<size_t>(field.count) : sizeof text - 1;
        memcpy(text, base + field.offset, width);
        text[width] = '\0';
        return snprintf(out, size, field.format, text);
    }

    long long whole = 0;
    double real = 0.0;
    bool is_real = false;
    switch (field.kind) {
    case KIND_CHAR: whole = static_cast<unsigned char>(*at); break;
    case KIND_CODE8: whole = static_cast<signed char>(*at); break;
    case KIND_FLAGS8: whole = static_cast<unsigned char>(*at); break;
    case KIND_INT16: {
        int16_t v;
        memcpy(&v, at, 2);
        whole = v;
        break;
    }
    case KIND_UINT16: {
        uint16_t v;
        memcpy(&v, at, 2);
        whole = v;
        break;
    }
    case KIND_INT32:
    case KIND_TIME32: {
        int32_t v;
        memcpy(&v, at, 4);
        whole = v;
        break;
    }
    case KIND_REAL32: {
        float v;
        memcpy(&v, at, 4);
        real = v;
        is_real = true;
        break;
    }
    case KIND_REAL64:
    case KIND_TIME64:
    case KIND_DEGREES: {
        double v;
        memcpy(&v, at, 8);
        real = v;
        is_real = true;
        break;
    }
    default: return 0;  // nested structures are shown by their own entries
    }
    if (!is_real) real = static_cast<double>(whole);
    else if (real > -9.2e18 && real < 9.2e18) whole = static_cast<long long>(real);

    // The argument must match the format's conversion, not the field's width.
    switch (conversion) {
    case 'c': return snprintf(out, size, field.format, static_cast<int>(whole));
    case 'd':
    case 'i':
        if (is_long) return snprintf(out, size, field.format, static_cast<long>(whole));
        return snprintf(out, size, field.format, static_cast<int>(whole));
    case 'u':
    case 'x':
    case 'X':
        if (is_long) return snprintf(out, size, field.format, static_cast<unsigned long>(whole));
        return snprintf(out, size, field.format, static_cast<unsigned>(whole));
    case 's': return 0;
    default: return snprintf(out, size, field.format, real);
    }
}

descriptrace st_descriptor(const char *block, int32_t len_struct) {
    descriptrace d;
    std::memset(&d, 0, sizeof d);
    size_t n = len_struct < 0 ? 0 : static_cast<size_t>(len_struct);
    std::memcpy(&d, block, n < sizeof d ? n : sizeof d);
    return d;
}

void st_station_name(const descriptrace &d, char name[6]) {
    std::memset(name, 0, 6);
    size_t n = 0;
    while (n < sizeof d.sta.station && d.sta.station[n] != '\0') n++;
    while (n > 0 && d.sta.station[n - 1] == ' ') n--;
    std::memcpy(name, d.sta.station, n);
}

bool st_time_code(const descriptrace &d) { return std::strncmp(d.sta.station, "IRIG", 4) == 0; }

// Times a trace may start at: 1900-01-01 up to the end of 2100.
constexpr double EARLIEST_START = -2208988800.0;
constexpr double LATEST_START = 4133980800.0;

bool st_timing_damaged(const descriptrace &d) {
    double start = d.initial_sample_time + d.time_correction;
    float rate = d.samples_per_second + d.rate_correction;
    return !std::isfinite(d.initial_sample_time) || !std::isfinite(d.time_correction) || !std::isfinite(start) ||
           start < EARLIEST_START || start >= LATEST_START || !std::isfinite(rate) || !(rate > 0.0f);
}

int32_t st_data_offset(int32_t len_struct) { return len_struct & ~1; }

int32_t st_sample_count(const descriptrace &d, int32_t got, int32_t len_struct) {
    int32_t data_offset = st_data_offset(len_struct);
    int32_t room = got > data_offset ? (got - data_offset) / 2 : 0;
    return d.number_of_samples < 0 ? 0 : d.number_of_samples < room ? d.number_of_samples : room;
}
