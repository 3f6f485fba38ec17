// The folder runner's pieces that need no child process.
#include "folder_run.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

std::string upper(std::string text) {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool is_recording_name(const std::string &name) {
    std::string u = upper(name);
    for (const char *ext : {".MSEED", ".MINISEED", ".MS"}) {
        size_t n = std::strlen(ext);
        if (u.size() > n && u.compare(u.size() - n, n, ext) == 0) return true;
    }
    return false;
}

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c == '\r' || c == '\n' ? ' ' : c;
    }
    return out + "\"";
}

std::string clock_text(double seconds) {
    long s = seconds < 0.0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

int list_recordings(const std::vector<std::string> &args, std::vector<recording_run> &runs, std::string &problem) {
    problem.clear();
    int status = FOLDER_OK;
    for (const std::string &a : args) {
        std::vector<std::string> found;
        std::string folder = a;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        std::vector<dos_find_entry> entries;
        if (dos_exists(a.c_str())) {
            found.push_back(a);
        } else if (dos_find((folder + "/*").c_str(), entries) == 0) {
            for (const dos_find_entry &e : entries)
                if (is_recording_name(e.name)) found.push_back(folder + "/" + e.name);
            std::sort(found.begin(), found.end());
        } else {
            if (problem.empty()) problem = "no file or folder " + a;
            status = FOLDER_USAGE;
        }
        for (const std::string &path : found) {
            recording_run r;
            r.path = path;
            r.name = event_name_for(path, runs);
            runs.push_back(r);
        }
    }
    return status;
}

std::string event_name_for(const std::string &path, const std::vector<recording_run> &taken) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    for (char &c : name)
        if (c == '.' || c == ' ') c = '_';
    name = upper(name);
    if (name.empty()) name = "EVENT";
    // The programs of the chain would take a leading '-' for an option.
    if (name[0] == '-') name[0] = '_';
    std::string candidate = name;
    for (int n = 2;; n++) {
        bool used = false;
        for (const recording_run &r : taken) used = used || r.name == candidate;
        if (!used) return candidate;
        candidate = name + "_" + std::to_string(n);
    }
}

bool read_tally(const std::string &text, recording_run &run) {
    const std::string marker = " traces, P picks by weight 0-4: ";
    size_t at = text.rfind(marker);
    if (at == std::string::npos) return false;
    size_t line = text.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    size_t colon = text.rfind(": ", at);
    if (colon == std::string::npos || colon < line) return false;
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
    for (const char *marker : {" traces written to ", " trace written to "}) {
        size_t at = text.rfind(marker);
        if (at == std::string::npos) continue;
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
    if (done > 0 && seconds > 0.0) {
        double rate = done / seconds;
        n += std::snprintf(tail + n, sizeof tail - static_cast<size_t>(n), "  %.1f/s  %s left", rate,
                           clock_text((total - done) / rate).c_str());
    }
    if (failed > 0) std::snprintf(tail + n, sizeof tail - static_cast<size_t>(n), "  %d failed", failed);
    int bar = width - static_cast<int>(std::strlen(tail)) - 2;
    if (bar > 50) bar = 50;
    std::string out;
    if (bar >= 10) {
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
        out += csv_field(r.path) + "," + csv_field(r.name) + "," + numbers + "," +
               (r.failed ? "failed"
                : r.done ? "picked"
                         : "not run") +
               "," + csv_field(r.reason) + "\n";
    }
    return out;
}

std::string totals_line(const std::vector<recording_run> &runs, double seconds) {
    int picked = 0, failed = 0, not_run = 0, traces = 0, unpicked = 0, w[5] = {0, 0, 0, 0, 0};
    for (const recording_run &r : runs) {
        if (r.failed) failed++;
        if (!r.failed && !r.done) not_run++;
        if (r.done && !r.failed) picked++;
        traces += r.traces;
        int p = 0;
        for (int k = 0; k < 5; k++) {
            w[k] += r.p_by_weight[k];
            p += r.p_by_weight[k];
        }
        unpicked += r.traces - p;
    }
    char text[256], skipped[32] = "";
    if (not_run > 0) std::snprintf(skipped, sizeof skipped, ", %d not run", not_run);
    std::snprintf(text, sizeof text,
                  "%zu recording%s: %d picked, %d failed%s; %d traces, P picks by weight 0-4: %d %d %d %d %d, "
                  "%d unpicked; %.1f s",
                  runs.size(), runs.size() == 1 ? "" : "s", picked, failed, skipped, traces, w[0], w[1], w[2], w[3],
                  w[4], unpicked, seconds);
    return text;
}
