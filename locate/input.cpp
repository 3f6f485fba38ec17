// The input file: keyword lines naming stations, the layered model, the
// options and the event's phase file; INCLUDE reads another such file in
// place. Every fault names the file and the line.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "locate.h"
#include "phasefile.h"
#include "platform.h"

namespace {

// The file named first has depth 0 and an INCLUDE is refused at depth 8. Each including file stays
// open while the included one is read, so at most nine are open at once; a file that includes
// itself ends here.
constexpr int INCLUDE_DEPTH_MAX = 8;
constexpr int INCLUDES_MAX = 1000;  // files read in all: a file included over and over ends
constexpr int INPUT_LINE_MAX = 4096;
constexpr int PHASE_LINE = 128;
// More phase lines than any network records for one event: a file beyond
// it is no phase file.
constexpr int PHASE_LINES_MAX = 100000;
// 64 MiB, or 67108864 bytes.
constexpr size_t STATIONXML_MAX = 64u << 20;
// A phase file's two-digit years are taken in the hundred years that end
// with this one (or the next, late in the year): the reader takes the
// year nearest to the year of this moment less 48.5 years.
constexpr double HALF_CENTURY = 48.5 * 365.25 * 86400.0;

// One reader serves the first file and all its includes, so its counters run over the whole input
// and not per file. It refers to the caller's input and message, which must outlive it.
struct reader {
    loc_input &in;
    std::string &message;
    int phases_lines = 0;  // PHASES lines seen
    int includes = 0;      // INCLUDE lines followed
};

bool fail(std::string &message, const std::string &file, int line, const std::string &what) {
    message = line > 0 ? file + " line " + std::to_string(line) + ": " + what : file + ": " + what;
    return false;
}

// Needs a text that ends in a NUL. The casts matter because isspace is undefined for a negative
// char, which a byte above 127 can be.
void split(const char *text, std::vector<std::string> &words) {
    words.clear();
    const char *p = text;
    while (*p) {
        while (*p && isspace(static_cast<unsigned char>(*p))) p++;
        if (!*p) break;
        const char *start = p;
        while (*p && !isspace(static_cast<unsigned char>(*p))) p++;
        words.emplace_back(start, static_cast<size_t>(p - start));
    }
}

// The whole word must be a finite number: 12km fails at the k, and 1e999 fails because strtod sets
// errno, which it never clears itself.
bool number(const std::string &word, double &value) {
    if (word.empty()) return false;
    char *end = nullptr;
    errno = 0;
    value = strtod(word.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

// Only the first argument is raised to upper case, so the second must be given in capitals: layer
// matches LAYER.
bool same_word(const std::string &a, const char *b) {
    size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// A name of the input file, taken from the folder of the file naming it.
std::string beside(const std::string &file, const std::string &name) {
    // A leading slash or backslash or a drive letter marks a name that is used as it stands.
    // Otherwise NET.STA named in C:\QUAKES\EV.INP becomes C:\QUAKES\NET.STA.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))) return name;
    size_t slash = file.find_last_of("/\\");
    if (slash == std::string::npos) return name;
    return file.substr(0, slash + 1) + name;
}

// A named file must be one: a device or a pipe would be read without end.
FILE *open_file(const std::string &name, std::string &message) {
    if (dos_special_file(name.c_str())) {
        fail(message, name, 0, "not a regular file");
        return nullptr;
    }
    FILE *f = dos_fopen(name.c_str(), "rb");
    if (!f) fail(message, name, 0, std::string("cannot be opened: ") + failure_name(errno, name.c_str()));
    return f;
}

// Reading stops soon after the limit is passed, so the text never grows more than one buffer
// beyond it before it is refused. ferror has to be asked while the file is still open.
bool read_text(const std::string &name, std::string &text, std::string &message) {
    FILE *f = open_file(name, message);
    if (!f) return false;
    char buf[65536];
    size_t n;
    text.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= STATIONXML_MAX) text.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    if (!ok) return fail(message, name, 0, "read error");
    if (text.size() > STATIONXML_MAX) return fail(message, name, 0, "too large");
    return true;
}

// Declared ahead because INCLUDE makes keyword_line and read_file call each other.
bool read_file(reader &r, const std::string &name, int depth);

// The numbers of a keyword line from word `from` on.
bool numbers(const std::vector<std::string> &w, size_t from, size_t count, double *values) {
    // The count must match exactly, so a surplus word fails like a lacking one. On false, values
    // may be partly filled.
    if (w.size() != from + count) return false;
    for (size_t i = 0; i < count; i++)
        if (!number(w[from + i], values[i])) return false;
    return true;
}

// Carries out one line, whose word list must not be empty. On false the message is set and the
// input may be partly filled. A repeated option overwrites the earlier value, except PHASES, which
// is refused.
bool keyword_line(reader &r, const std::string &file, int line_number, const std::vector<std::string> &w, int depth) {
    loc_input &in = r.in;
    loc_options &o = in.options;
    const std::string &key = w[0];
    double v[8];
    auto bad = [&](const char *what) { return fail(r.message, file, line_number, what); };
    if (same_word(key, "GTSRCE")) {
        if (w.size() != 7 || !same_word(w[2], "LATLON")) return bad("expected GTSRCE CODE LATLON LAT LON ZSRCE ELEV");
        if (!numbers(w, 3, 4, v)) return bad("GTSRCE: LAT LON ZSRCE ELEV must be numbers");
        // The wide longitude range admits both conventions, -180 to 180 and 0 to 360.
        if (std::fabs(v[0]) > 90.0 || std::fabs(v[1]) > 360.0) return bad("GTSRCE: latitude or longitude out of range");
        // The last value is ZSRCE less ELEV: 0 and 1.2 give -1.2, so height counts as negative
        // depth.
        loc_station s{w[1], v[0], v[1], v[2] - v[3]};
        for (loc_station &old : in.stations)
            if (old.code == s.code) {
                // A later line for the same code replaces the station in its place, so the list
                // gains no duplicate from it.
                old = s;
                return true;
            }
        in.stations.push_back(s);
    } else if (same_word(key, "LAYER")) {
        if (!numbers(w, 1, 7, v)) return bad("expected LAYER DEPTH VP VPGRAD VS VSGRAD RHO RHOGRAD (numbers)");
        if (v[2] != 0.0 || v[4] != 0.0) return bad("LAYER: velocity gradients are not supported (give 0)");
        if (!(v[1] > 0.0) || v[3] < 0.0) return bad("LAYER: VP must be above 0 and VS not below 0");
        // Equal depths are refused too: after layers at 0 and 5, another at 5 fails.
        if (!in.layers.empty() && !(v[0] > in.layers.back().top))
            return bad("LAYER: depths must increase from one layer to the next");
        in.layers.push_back(loc_layer{v[0], v[1], v[3]});
    } else if (same_word(key, "VPVS")) {
        if (!numbers(w, 1, 1, v) || !(v[0] > 0.0)) return bad("expected VPVS R with R above 0");
        o.vpvs = v[0];
    } else if (same_word(key, "PHASES")) {
        if (w.size() != 2) return bad("expected PHASES FILE");
        if (++r.phases_lines > 1) return bad("PHASES given more than once");
        // Only the name is kept here; loc_read_input opens the phase file once all keyword lines
        // have been read.
        in.phase_file = beside(file, w[1]);
    } else if (same_word(key, "INCLUDE")) {
        if (w.size() != 2) return bad("expected INCLUDE FILE");
        if (depth >= INCLUDE_DEPTH_MAX) return bad("INCLUDE nested too deeply");
        if (++r.includes > INCLUDES_MAX) return bad("INCLUDE: too many files included");
        // The inner call has already set a message naming the inner file and line; calling bad
        // here would overwrite it.
        if (!read_file(r, beside(file, w[1]), depth + 1)) return false;
    } else if (same_word(key, "STATIONXML")) {
        if (w.size() != 2) return bad("expected STATIONXML FILE");
        std::string name = beside(file, w[1]), text;
        if (!read_text(name, text, r.message)) return false;
        if (loc_read_stationxml(text, name.c_str(), in.stations, r.message) != 0) return false;
    } else if (same_word(key, "TRIALDEPTH")) {
        if (!numbers(w, 1, 1, v) || v[0] < 0.0) return bad("expected TRIALDEPTH KM (0 or more)");
        o.trial_set = true;
        o.trial_depth = v[0];
    } else if (same_word(key, "FIXDEPTH")) {
        if (!numbers(w, 1, 1, v) || v[0] < 0.0) return bad("expected FIXDEPTH KM (0 or more)");
        o.fix_depth = true;
        o.fixed_depth = v[0];
    } else if (same_word(key, "WEIGHTS")) {
        if (!numbers(w, 1, LOC_WEIGHT_CODES, v)) return bad("expected WEIGHTS W0 W1 W2 W3 W4");
        for (int i = 0; i < LOC_WEIGHT_CODES; i++) {
            if (v[i] < 0.0) return bad("WEIGHTS: a weight below 0");
            o.weights[i] = v[i];
        }
    } else if (same_word(key, "DISTWEIGHT")) {
        if (!numbers(w, 1, 2, v) || v[0] < 0.0 || !(v[1] > v[0]))
            return bad("expected DISTWEIGHT XNEAR XFAR with 0 <= XNEAR < XFAR");
        o.xnear = v[0];
        o.xfar = v[1];
    } else if (same_word(key, "DELAY")) {
        if (w.size() != 4 || !numbers(w, 2, 2, v)) return bad("expected DELAY CODE P S");
        loc_delay d{w[1], v[0], v[1]};
        for (loc_delay &old : in.delays)
            if (old.code == d.code) {
                old = d;
                return true;
            }
        in.delays.push_back(d);
    } else if (same_word(key, "MAGDUR")) {
        if (!numbers(w, 1, 3, v)) return bad("expected MAGDUR A B C");
        o.mag_a = v[0];
        o.mag_b = v[1];
        o.mag_c = v[2];
    } else {
        // The joined string lives until the end of this statement, long enough for fail to copy it
        // into the message.
        return bad(("unknown keyword " + key).c_str());
    }
    return true;
}

bool read_file(reader &r, const std::string &name, int depth) {
    FILE *f = open_file(name, r.message);
    if (!f) return false;
    std::vector<char> buf(INPUT_LINE_MAX + 2);
    std::vector<std::string> words;
    int line_number = 0, n;
    bool ok = true;
    while (ok && (n = text_read_record(f, buf.data(), INPUT_LINE_MAX)) >= 0) {
        line_number++;
        // A length above the limit means the buffer holds only the start of the line, which must
        // not be taken for a whole one.
        if (n > INPUT_LINE_MAX) {
            ok = fail(r.message, name, line_number, "line too long");
            break;
        }
        // split stops at a NUL, so the words after it would be dropped unnoticed.
        if (memchr(buf.data(), '\0', static_cast<size_t>(n))) {
            ok = fail(r.message, name, line_number, "a NUL byte in the line");
            break;
        }
        split(buf.data(), words);
        // A # opens a comment only at the start of the first word; further on it belongs to the
        // line's words.
        if (words.empty() || words[0][0] == '#') continue;
        ok = keyword_line(r, name, line_number, words, depth);
    }
    // The loop ends alike at the end of the file and at a read error, and ferror tells them apart.
    if (ok && ferror(f)) ok = fail(r.message, name, 0, "read error");
    fclose(f);
    return ok;
}

// A code of the phase file (four characters, NULs and trailing blanks
// dropped) matched against defined names: all four, else the first three.
template <class T>
int find_code(const std::vector<T> &items, const char code[LOC_CODE]) {
    std::string full(code, strnlen(code, LOC_CODE));
    while (!full.empty() && full.back() == ' ') full.pop_back();
    // The whole list is searched for the full code first, so a defined ABCZ wins over ABC wherever
    // the two stand.
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].code == full) return static_cast<int>(i);
    if (full.size() < LOC_CODE) return -1;
    // This lets ABCZ, the phase file's form of a three-letter name, find a station or delay
    // defined as ABC. A code shorter than four characters has no second try.
    std::string three = full.substr(0, 3);
    for (size_t i = 0; i < items.size(); i++)
        if (items[i].code == three) return static_cast<int>(i);
    return -1;
}

// One unreadable line refuses the whole file. The phases are stored with station -1, and
// loc_read_input matches them afterwards.
bool read_phases(loc_input &in, std::string &message) {
    const std::string &name = in.phase_file;
    FILE *f = open_file(name, message);
    if (!f) return false;
    // In 2026 the reference falls in 1977 or 1978, so the year 26 is read as 2026 and 30 as 1930.
    double century_reference = static_cast<double>(time(nullptr)) - HALF_CENTURY;
    char rec[PHASE_LINE + 1];
    int n, line_number = 0;
    bool ok = true;
    while ((n = text_read_record(f, rec, PHASE_LINE)) >= 0) {
        line_number++;
        // phase_line_read expects 128 characters, so a shorter line is padded with blanks and the
        // bytes beyond 128 of a longer one are ignored.
        int length = n < PHASE_LINE ? n : PHASE_LINE;
        memset(rec + length, ' ', static_cast<size_t>(PHASE_LINE - length));
        rec[PHASE_LINE] = '\0';
        loc_phase ph{};
        for (int i = 0; i < LOC_CODE; i++) ph.code[i] = rec[i] == '\0' ? ' ' : rec[i];
        ph.code[LOC_CODE] = '\0';
        memcpy(ph.p_remark, rec + 4, 4);
        memcpy(ph.s_remark, rec + 36, 4);
        ph.p_remark[4] = ph.s_remark[4] = '\0';
        // The closing line and blank lines have no station.
        if (strspn(ph.code, " ") == LOC_CODE) continue;
        // Skipped lines are counted as well, so the number is the line's place in the file.
        ph.line_number = line_number;
        fresh_pick(ph.pick);
        int32_t sample = 0;
        // The sample offset is not used here, so the rate of 1.0 merely fills the parameter.
        if (!phase_line_read(rec, ph.pick, century_reference, sample, 1.0f)) {
            ok = fail(message, name, line_number, "a numeric column does not hold a number");
            break;
        }
        ph.station = -1;
        if (in.phases.size() >= PHASE_LINES_MAX) {
            ok = fail(message, name, line_number, "more than " + std::to_string(PHASE_LINES_MAX) + " phase lines");
            break;
        }
        in.phases.push_back(ph);
    }
    if (ok && ferror(f)) ok = fail(message, name, 0, "read error");
    fclose(f);
    return ok;
}

}  // namespace

int loc_find_station(const std::vector<loc_station> &list, const char code[LOC_CODE]) { return find_code(list, code); }

// Works in two passes: keyword lines first, then whatever depends on several of them, so their
// order in the file is free apart from the LAYER depths. Returns 0, or -1 with the message set and
// the input partly filled.
int loc_read_input(const char *input_name, loc_input &in, std::string &message) {
    in = loc_input{};
    message.clear();
    reader r{in, message, 0, 0};
    if (!read_file(r, input_name, 0)) return -1;
    // The comma drops the false from fail, and the function returns -1.
    if (r.phases_lines == 0) return fail(message, input_name, 0, "no PHASES line"), -1;
    if (in.layers.empty()) return fail(message, input_name, 0, "no LAYER line"), -1;
    // Done after all lines are read so that VPVS may follow the layers: VP 6.0 with 1.73 gives VS
    // 3.47.
    for (loc_layer &l : in.layers)
        if (l.vs == 0.0) l.vs = l.vp / in.options.vpvs;
    if (!read_phases(in, message)) return -1;
    for (loc_phase &ph : in.phases) {
        // Stays -1 when no station matches; epifindr reports such a line as left out.
        ph.station = loc_find_station(in.stations, ph.code);
        // Delays are matched by the same rule as stations, and a code without a DELAY line gets 0
        // for both.
        int d = find_code(in.delays, ph.code);
        ph.p_delay = d < 0 ? 0.0 : in.delays[static_cast<size_t>(d)].p;
        ph.s_delay = d < 0 ? 0.0 : in.delays[static_cast<size_t>(d)].s;
    }
    return 0;
}
