// The folder runner's pieces that need no child process.
#include "folder_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform.h"

namespace {

// The cast to unsigned char is needed: toupper has no defined result for a negative char, which a
// byte of 0x80 or more is where char is signed.
std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Bytes an event name never holds: the phase file name is cut at a dot,
// blanks split a command tail, a colon would read as a drive, separators
// and wildcards as paths and patterns, control characters as nothing good.
bool unsafe_in_name(unsigned char c) { return c < 0x20 || c == 0x7f || std::strchr(". :/\\*?\"<>|", c) != nullptr; }

bool is_recording_name(const std::string &name) {
    std::string u = upper(name);
    for (const char *ext : {".MSEED", ".MINISEED", ".MS"}) {
        size_t n = std::strlen(ext);
        // The strict comparison asks for at least one character before the extension, so X.MS
        // passes while a file called just .ms does not.
        if (u.size() > n && u.compare(u.size() - n, n, ext) == 0) return true;
    }
    return false;
}

std::string clock_text(double seconds) {
    // Rounds to the nearest second and takes a negative time as 0. For instance 3725.4 becomes
    // 3725, which is at least an hour and prints as 1:02:05, while 65 prints as 1:05.
    long s = seconds < 0.0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The entries sorted as the DOS listing sorts names: upper-cased, then as
// spelt (each name upper-cased once).
void sort_as_listed(std::vector<host_entry> &entries) {
    std::vector<std::pair<std::string, host_entry>> keyed;
    keyed.reserve(entries.size());
    // The braces evaluate left to right, so the upper-cased key is made from the name before the
    // entry is moved away. The entries are hollow from here until the last loop moves them back.
    for (host_entry &e : entries) keyed.push_back({upper(e.name), std::move(e)});
    // Names that differ only in case have equal keys, so the spelling decides. Without it their
    // order, and with it which of them gets the plain event name and which the _2, could vary.
    std::sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) {
        return x.first != y.first ? x.first < y.first : x.second.name < y.second.name;
    });
    for (size_t k = 0; k < keyed.size(); k++) entries[k] = std::move(keyed[k].second);
}

}  // namespace

namespace {

// event_name_for with the names taken in a set: a folder of many thousand
// recordings is named in time linear in their number.
std::string event_name_among(const std::string &path, const std::unordered_set<std::string> &taken) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes, so a.b.mseed leaves a.b and later becomes A_B. A dot at the
    // very start is no extension: cutting there would leave nothing of the name.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name = safe_name(upper(name));
    std::string candidate = name;
    // Tries the plain name, then _2, _3 and so on until one is free. A recording really called X_2
    // is treated alike: x.ms, x.mseed and x_2.ms in that order become X, X_2 and X_2_2.
    for (int n = 2; taken.count(candidate) != 0; n++) candidate = name + "_" + std::to_string(n);
    return candidate;
}

}  // namespace

int list_recordings(const std::vector<std::string> &args, std::vector<recording_run> &runs, std::string &problem) {
    problem.clear();
    int status = FOLDER_OK;
    std::unordered_set<std::string> names;
    // Runs already in the list keep their names, and the new ones must differ from them too, since
    // this routine appends and does not clear the list.
    for (const recording_run &r : runs) names.insert(r.name);
    for (const std::string &a : args) {
        std::vector<std::pair<std::string, int>> found;  // path and kind
        int kind = host_kind(a, true);
        std::vector<host_entry> entries;
        if (kind == HOST_FOLDER) {
            std::string folder = a;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            // A folder that fails to list sets the status and goes on: whatever entries were
            // returned are still taken, and the arguments after it are still handled.
            if (host_list(folder, entries) != 0) {
                if (problem.empty()) problem = "cannot read the folder " + a;
                status = FOLDER_USAGE;
            }
            sort_as_listed(entries);
            for (const host_entry &e : entries)
                if (is_recording_name(e.name) && e.kind != HOST_FOLDER)
                    found.push_back({folder + "/" + e.name, e.kind});
        } else if (kind != HOST_MISSING) {
            // A path named outright is not tested for its extension, unlike the entries of a
            // folder.
            found.push_back({a, kind});
        } else {
            // Only the first problem is kept as text, but the status stays FOLDER_USAGE even when
            // later arguments are found.
            if (problem.empty()) problem = "no file or folder " + a;
            status = FOLDER_USAGE;
        }
        for (const auto &[path, path_kind] : found) {
            recording_run r;
            r.path = path;
            r.name = event_name_among(path, names);
            // The name is entered at once so that the next recording in this same loop sees it as
            // taken. Entries about to be marked skipped take a name too, and the same file named
            // twice gives two runs, the second with _2.
            names.insert(r.name);
            if (path_kind != HOST_FILE) {
                r.skipped = true;
                r.reason = std::string(host_kind_text(path_kind)) + ", not a file";
            }
            runs.push_back(r);
        }
    }
    return status;
}

std::string safe_name(const std::string &text) {
    // Characters are replaced one for one, so the length stays and different texts can give the
    // same name: "A B" and "A.B" both become A_B. Uniqueness is the caller's work. The empty case
    // must be filled before the first character is looked at.
    std::string name = text;
    for (char &c : name)
        if (unsafe_in_name(static_cast<unsigned char>(c))) c = '_';
    if (name.empty()) name = "EVENT";
    // The programs of the chain would take a leading '-' for an option.
    if (name[0] == '-') name[0] = '_';
    return name;
}

std::string event_name_for(const std::string &path, const std::vector<recording_run> &taken) {
    std::unordered_set<std::string> names;
    for (const recording_run &r : taken) names.insert(r.name);
    return event_name_among(path, names);
}

bool read_tally(const std::string &text, recording_run &run) {
    const std::string marker = " traces, P picks by weight 0-4: ";
    // The last match counts, so output of earlier steps in the same text does not hide the newest
    // summary.
    size_t at = text.rfind(marker);
    if (at == std::string::npos) return false;
    size_t line = text.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    // The counts start after the last ": " before the marker, whatever the name in front holds.
    // The marker's own colon lies further on and is not found. A colon from an earlier line is
    // refused by the check against the line's start.
    size_t colon = text.rfind(": ", at);
    if (colon == std::string::npos || colon < line) return false;
    // The numbers go into locals first, so a line that gives fewer than all seven leaves the run
    // untouched.
    int traces = 0, w[5], s = 0;
    if (std::sscanf(text.c_str() + colon + 2, "%d traces, P picks by weight 0-4: %d %d %d %d %d, %d S picks", &traces,
                    &w[0], &w[1], &w[2], &w[3], &w[4], &s) != 7)
        return false;
    run.traces = traces;
    for (int k = 0; k < 5; k++) run.p_by_weight[k] = w[k];
    run.s_picks = s;
    return true;
}

int imported_traces(const std::string &text) {
    // The plural wording is tried first over the whole text, and the singular only when the plural
    // gives no positive count.
    for (const char *marker : {" traces written to ", " trace written to "}) {
        size_t at = text.rfind(marker);
        if (at == std::string::npos) continue;
        // The count is the first thing on the marker's line, so reading starts just after the
        // newline before it, or at the start of the text.
        size_t start = text.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        int n = 0;
        if (std::sscanf(text.c_str() + start, "%d", &n) == 1 && n > 0) return n;
    }
    return 0;
}

std::string last_line(const std::string &text) {
    size_t end = text.size();
    while (end > 0) {
        // Walks backwards line by line. With "abc\n" the first pass finds the newline at 3 and an
        // empty line after it; end then becomes 3, leaving the newline out, and the second pass
        // returns "abc".
        size_t start = text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\n')) line.pop_back();
        size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) return line.substr(first);
        if (start == 0) break;
        end = start - 1;
    }
    return "";
}

std::string progress_bar(int done, int total, int failed, double seconds, int width) {
    char tail[128];
    int n =
        std::snprintf(tail, sizeof tail, " %*d/%d events", static_cast<int>(std::to_string(total).size()), done, total);
    // Before the first event is done there is no rate to divide by, so rate and time left are
    // omitted. With 37 of 103 done in 3 s the rate is 12.3 and the other 66 need 5.35 s, shown as
    // 0:05.
    if (done > 0 && seconds > 0.0) {
        double rate = done / seconds;
        n += std::snprintf(tail + n, sizeof tail - static_cast<size_t>(n), "  %.1f/s  %s left", rate,
                           clock_text((total - done) / rate).c_str());
    }
    if (failed > 0) std::snprintf(tail + n, sizeof tail - static_cast<size_t>(n), "  %d failed", failed);
    // The bar gets what the text leaves, less its two brackets. At width 80 a 44-character tail
    // leaves 34, of which 34 * 37 / 103 = 12 are filled. Over 50 it is capped, under 10 it is
    // dropped.
    int bar = width - static_cast<int>(std::strlen(tail)) - 2;
    if (bar > 50) bar = 50;
    std::string out;
    if (bar >= 10) {
        // The product is taken as long before dividing, and a total of 0 shows a full bar instead
        // of dividing by zero.
        int filled = total > 0 ? static_cast<int>(static_cast<long>(bar) * done / total) : bar;
        out = "[" + std::string(static_cast<size_t>(filled), '#') +
              std::string(static_cast<size_t>(bar - filled), '.') + "]";
    }
    out += tail;
    if (width > 0 && static_cast<int>(out.size()) > width) out.resize(static_cast<size_t>(width));
    return out;
}

std::string summary_csv(const std::vector<recording_run> &runs) {
    std::string out =
        "recording,event,traces,weight_0,weight_1,weight_2,weight_3,weight_4,s_picks,unpicked,status,reason\n";
    for (const recording_run &r : runs) {
        int picked = 0;
        for (int w : r.p_by_weight) picked += w;
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%d,%d,%d,%d,%d", r.traces, r.p_by_weight[0], r.p_by_weight[1],
                      r.p_by_weight[2], r.p_by_weight[3], r.p_by_weight[4], r.s_picks, r.traces - picked);
        // The order decides when several flags are set: skipped comes before failed, and failed
        // before done, so a recording that is both done and failed reads as failed.
        const char *status = r.skipped   ? "skipped"
                             : r.failed  ? "failed"
                             : r.done    ? (r.kept ? "kept" : "picked")
                             : r.running ? "running"
                                         : "not run";
        out +=
            csv_cell(r.path) + "," + csv_cell(r.name) + "," + numbers + "," + status + "," + csv_cell(r.reason) + "\n";
    }
    return out;
}

std::string totals_line(const std::vector<recording_run> &runs, double seconds) {
    int picked = 0, kept = 0, failed = 0, not_run = 0, skipped = 0, traces = 0, unpicked = 0, w[5] = {0, 0, 0, 0, 0};
    for (const recording_run &r : runs) {
        // A skipped entry still counts in the number of recordings at the head of the line, but
        // adds nothing to the other sums.
        if (r.skipped) {
            skipped++;
            continue;
        }
        if (r.failed) failed++;
        // One still running is neither failed nor done, so it counts here as not run.
        if (!r.failed && !r.done) not_run++;
        if (r.done && !r.failed) picked++;
        if (r.done && !r.failed && r.kept) kept++;
        // Failed recordings add their traces and picks as well, as far as those were read before
        // the failure.
        traces += r.traces;
        int p = 0;
        for (int k = 0; k < 5; k++) {
            w[k] += r.p_by_weight[k];
            p += r.p_by_weight[k];
        }
        unpicked += r.traces - p;
    }
    char text[320], others[64] = "", by_hand[48] = "";
    if (kept > 0) std::snprintf(by_hand, sizeof by_hand, " (%d kept as picked by hand)", kept);
    int at = 0;
    if (not_run > 0) at = std::snprintf(others, sizeof others, ", %d not run", not_run);
    // Written behind the "not run" part when there is one; otherwise at is 0 and this text starts
    // the buffer.
    if (skipped > 0) std::snprintf(others + at, sizeof others - static_cast<size_t>(at), ", %d skipped", skipped);
    std::snprintf(text, sizeof text,
                  "%zu recording%s: %d picked%s, %d failed%s; %d traces, P picks by weight 0-4: %d %d %d %d %d, "
                  "%d unpicked; %.1f s",
                  runs.size(), runs.size() == 1 ? "" : "s", picked, by_hand, failed, others, traces, w[0], w[1], w[2],
                  w[3], w[4], unpicked, seconds);
    return text;
}

std::string event_state_text(const event_state &state) {
    char line[160];
    std::string out = std::string(EVENT_STATE_HEADER) + "\n";
    // The casts make each argument the exact type its format asks for, as the fixed-width types
    // differ between platforms.
    std::snprintf(line, sizeof line, "input %llu %llu %llu %lld\n", static_cast<unsigned long long>(state.input_device),
                  static_cast<unsigned long long>(state.input_inode), static_cast<unsigned long long>(state.input_size),
                  static_cast<long long>(state.input_mtime_ns));
    out += line;
    if (state.phase_known) {
        std::snprintf(line, sizeof line, "phase %llu %016llx\n", static_cast<unsigned long long>(state.phase_size),
                      static_cast<unsigned long long>(state.phase_hash));
        out += line;
    }
    if (state.record_known) {
        std::snprintf(line, sizeof line, "record %llu %016llx\n", static_cast<unsigned long long>(state.record_size),
                      static_cast<unsigned long long>(state.record_hash));
        out += line;
    }
    if (state.kept) out += "kept\n";
    if (state.done) out += "done\n";
    for (const std::string &name : state.made) out += "made " + name + "\n";
    return out;
}

bool read_event_state(const std::string &text, event_state &state) {
    state = event_state();
    size_t at = 0;
    bool header = false;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without its newline is read like the others.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        unsigned long long a = 0, b = 0, c = 0;
        long long d = 0;
        // The first line must equal the header exactly; otherwise reading stops before anything is
        // stored. After it, lines may come in any order, and a line of no known form is passed
        // over.
        if (!header) {
            if (line != EVENT_STATE_HEADER) break;
            header = true;
        } else if (line.compare(0, 5, "made ") == 0 && line.size() > 5) {
            // The rest of the line is taken whole, so a name with blanks survives.
            state.made.push_back(line.substr(5));
        } else if (line == "done") {
            state.done = true;
        } else if (line == "kept") {
            state.kept = true;
        } else if (std::sscanf(line.c_str(), "record %llu %llx", &a, &b) == 2) {
            state.record_known = true;
            state.record_size = a;
            state.record_hash = b;
        } else if (std::sscanf(line.c_str(), "input %llu %llu %llu %lld", &a, &b, &c, &d) == 4) {
            state.input_device = a;
            state.input_inode = b;
            state.input_size = c;
            state.input_mtime_ns = d;
        } else if (std::sscanf(line.c_str(), "phase %llu %llx", &a, &b) == 2) {
            state.phase_known = true;
            state.phase_size = a;
            state.phase_hash = b;
        }
    }
    if (!header) state = event_state();
    return header;
}

uint64_t content_hash(const std::string &bytes) {
    uint64_t h = 14695981039346656037ull;
    // Each byte is mixed in before the multiplication, the order that makes this the 1a variant.
    // The unsigned type keeps bytes from 0x80 up from being sign-extended, and the product wraps
    // modulo 2^64 by design. Empty input returns the starting value.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}
