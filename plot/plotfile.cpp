// Plot files: the temporary file recorded while drawing, the plot queue
// with its next free name, and handing a kept plot to the hardcopy program.
#include "plot.h"
#include "plot_internal.h"

#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put16(unsigned char *b, int16_t v) {
    b[0] = static_cast<unsigned char>(v & 0xFF);
    b[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put_float(unsigned char *b, float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; i++) b[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Writes one record of the kind, its fields laid out as plot_layout_of
// says; a failure closes the file and leaves the error pending until the
// next PLTERR.
bool write_record(int16_t kind, const int16_t *words, const float *floats) {
    plot_state &p = plot_current;
    const plot_record_layout layout = plot_layout_of(kind);
    unsigned char bytes[PLOT_RECORD_MAX];
    unsigned char *at = bytes;
    put16(at, kind);
    at += 2;
    for (int i = 0; i < layout.words; i++, at += 2) put16(at, words[i]);
    for (int i = 0; i < layout.floats; i++, at += 4) put_float(at, floats[i]);
    const size_t size = static_cast<size_t>(plot_record_bytes(layout));
    if (fwrite(bytes, 1, size, p.plot_file) == size) return true;
    fclose(p.plot_file);
    p.plot_file = nullptr;
    p.error_kind = PLOT_ERR_WRITE;
    p.plot_mode = PLOT_SCREEN;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- recording

int16_t OPNTMP() {
    plot_state &p = plot_current;
    if (!p.temp_dir[0]) {
        const char *tmp = getenv("TMP");
        if (tmp) plot_set_text(p.temp_dir, tmp);
    }
    std::string name = p.temp_dir;
    if (!name.empty() && !plot_ends_with_separator(p.temp_dir)) name += '\\';
    name += "TEMP$.GRF";
    plot_set_text(p.temp_name, name.c_str());
    FILE *f = dos_fopen(p.temp_name, "wb");
    if (!f) {
        PLTERR(PLTERR_SCREEN, "\nERROR: Cannot open temporary file: %s\n\n", p.temp_name);
        return -1;
    }
    // Unbuffered: a failing write shows at the record that failed.
    setvbuf(f, nullptr, _IONBF, 0);
    p.plot_file = f;
    // Every plot file starts with the window and the colour.
    p.window_pending = p.colour_pending = true;
    return 0;
}

void plot_record_pen(int16_t code, float x, float y) {
    plot_state &p = plot_current;
    if ((p.plot_mode != PLOT_BOTH && p.plot_mode != PLOT_FILE) || !p.plot_file) return;
    if (p.window_pending) {
        const float window[4] = {p.xmin, p.ymin, p.xmax, p.ymax};
        if (!write_record(PLOT_REC_WINDOW, nullptr, window)) return;
        p.window_pending = false;
    }
    if (p.colour_pending) {
        const int16_t colour = static_cast<int16_t>(p.colour);
        if (!write_record(PLOT_REC_COLOUR, &colour, nullptr)) return;
        p.colour_pending = false;
    }
    const float point[2] = {x, y};
    write_record(code, nullptr, point);
}

// ---------------------------------------------------------------- queue

int16_t QUENAM() {
    plot_state &p = plot_current;
    std::vector<dos_find_entry> found;
    dos_find((std::string(p.queue_dir) + "*.grf").c_str(), found);
    uint32_t total = 0;
    int largest = -1;
    for (const dos_find_entry &e : found) {
        total += static_cast<uint32_t>(e.size);
        const char *digits = e.name.size() > 4 ? e.name.c_str() + 4 : "";
        int number = 0, count = 0;
        while (count < 4 && digits[count] >= '0' && digits[count] <= '9')
            number = number * 10 + (digits[count++] - '0');
        if (count > 0 && number > largest) largest = number;
    }
    p.queue_total = static_cast<int32_t>(total);
    int next = found.empty() ? 0 : largest + 1;
    char name[32];
    if (next > 9999) {
        // Four digits are used up: take the lowest free name rather than
        // overwrite a saved plot.
        for (int n = 0; n <= 9999; n++) {
            snprintf(name, sizeof name, "PLOT%4.4d.GRF", n);
            if (!dos_exists((std::string(p.queue_dir) + name).c_str())) {
                next = n;
                break;
            }
        }
    }
    p.next_plot = static_cast<int16_t>(next);
    snprintf(name, sizeof name, "PLOT%4.4d.GRF", next);
    plot_set_text(p.saved_name, (std::string(p.queue_dir) + name).c_str());
    return 0;
}

uint32_t DSKFRE(const char *path) {
    std::string dir = path ? path : "";
    size_t cut = dir.find_last_of("/\\:");
    dir = cut == std::string::npos ? "." : dir.substr(0, cut + 1);
    // A directory that is not there yet: the file system that would hold it.
    for (;;) {
        uint64_t bytes = 0;
        if (dos_disk_free(dir.c_str(), bytes) == 0)
            return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
        while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
        cut = dir.find_last_of("/\\:");
        if (cut == std::string::npos) {
            if (dir == ".") return 0;
            dir = ".";
        } else {
            dir = dir.substr(0, cut + 1);
        }
    }
}

void HRDCPY(int16_t on) { plot_current.hardcopy_on = on != 0; }

// ---------------------------------------------------------------- ENDPLT

namespace {

// Starts the hardcopy program without a shell: the setting split on
// blanks, then "/T1" and the plot file as one argument; waits for it.
//   returns 0 when it ran (its exit status is not looked at), or the errno
//   of the failure to start it.
int run_hardcopy(const char *setting, const char *plot_file) {
    std::vector<std::string> words;
    std::string word;
    for (const char *c = setting;; c++) {
        if (*c == ' ' || *c == '\t' || *c == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (!*c) break;
        } else {
            word += *c;
        }
    }
    if (words.empty()) return ENOENT;
    std::string program;
    int status = find_program(words[0], program);
    if (status) return status;
    std::string host_file;
    dos_resolve(plot_file, host_file);
    words.push_back("/T1");
    words.push_back(host_file);
    int ended = 0;
    return child_run(program, words, ended);
}

const char *start_failure_line(int error) {
    switch (error) {
    case ENOMEM: return "       Not enough memory!\n";
    case ENOENT:
    case ENOTDIR: return "       Cannot locate COMMAND.COM!\n";
    case E2BIG: return "       Argument list to long!\n";
    default: return "       Invalid COMMAND.COM!\n";
    }
}

}  // namespace

int16_t ENDPLT(bool keep) {
    plot_state &p = plot_current;
    bool written = false;
    if (p.plot_file) {
        unsigned char b[plot_record_bytes(PLOT_END_LAYOUT)];
        put16(b, PLOT_REC_END);
        written = fwrite(b, 1, sizeof b, p.plot_file) == sizeof b;
        written = fclose(p.plot_file) == 0 && written;
        p.plot_file = nullptr;
    }
    bool copied = false;
    if (!written) {
        p.error_kind = PLOT_ERR_WRITE;
        PLTERR(PLTERR_SILENT, "%s", "");
    } else if (keep) {
        std::string command;
        int error;
        if (p.hardcopy_on) {
            command = std::string(p.hardcopy) + " /T1 " + p.temp_name;
            error = run_hardcopy(p.hardcopy, p.temp_name);
        } else {
            QUENAM();
            command = std::string("COPY ") + p.temp_name + " " + p.saved_name + " >NUL";
            error = dos_copy_over(p.temp_name, p.saved_name);  // whole or not at all
            copied = error == 0;
        }
        dos_upper(&command[0]);
        if (error) {
            PLTERR(PLTERR_NOTE, "\nERROR: Executing DOS command:\n\n   %s\n\n", command.c_str());
            // The plot stays in the temporary file when it could not be
            // copied: deleting it would lose it.
            fputs(p.hardcopy_on ? start_failure_line(error)
                                : ("       " + std::string(failure_name(error, p.saved_name)) + "!\n").c_str(),
                  stderr);
            return -1;
        }
    }
    if (dos_remove(p.temp_name) != 0) {
        PLTERR(PLTERR_NOTE, "\nERROR: Unable to delete temporary file: %s\n", p.temp_name);
        return -1;
    }
    if (copied) {
        printf("\nPlot saved as %s\n", p.saved_name);
        printf("Plot queue occupies %ld kb, %lu kb available.\n", static_cast<long>(p.queue_total / 1024 + 1),
               static_cast<unsigned long>(DSKFRE(p.saved_name) / 1024));
        fflush(stdout);
    }
    return 0;
}
