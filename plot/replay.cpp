// Replaying a plot file through the pen operations it recorded.
#include "plot.h"
#include "plot_internal.h"

#include "platform.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The file's bytes with one checked read primitive: every read either takes
// its whole width or fails.
struct reader {
    std::vector<unsigned char> bytes;
    size_t at = 0;

    // The subtraction can't wrap, because plot_replay checks with has() before it reads, so at
    // stays within bytes.size().
    bool has(size_t n) const { return bytes.size() - at >= n; }
    int16_t i16() {
        // Low byte first, as put16 writes it: bytes 0x34 0x12 give 0x1234, and 0xFF 0xFF comes
        // back as -1 through the cast.
        int16_t v = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return v;
    }
    float f32() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++) bits |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        at += 4;
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
};

}  // namespace

// Loads the whole file, then applies its records in order to the open plot. On return offset is
// the start of the record that ended the replay, and records counts those handled before it,
// without the end record. Whatever was applied before an error stays applied.
int plot_replay(const char *file_name, int32_t &records, int32_t &offset) {
    records = 0;
    offset = 0;
    if (plot_current.plot_mode <= 0) return REPLAY_OPEN_FAILED;
    FILE *f = dos_fopen(file_name, "rb");
    if (!f) return REPLAY_OPEN_FAILED;
    reader r;
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) r.bytes.insert(r.bytes.end(), chunk, chunk + got);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return REPLAY_OPEN_FAILED;

    plot_state &p = plot_current;
    for (;;) {
        offset = static_cast<int32_t>(r.at);
        // No bytes left at a record boundary means the end record is missing; one byte left is
        // half a kind field.
        if (!r.has(2)) return r.has(1) ? REPLAY_TRUNCATED : REPLAY_NO_END;
        int16_t kind = r.i16();
        const plot_record_layout layout = plot_layout_of(kind);
        // One test covers all fields of the record, so the reads below need none of their own.
        if (!r.has(static_cast<size_t>(plot_field_bytes(layout)))) return REPLAY_TRUNCATED;
        int16_t words[PLOT_RECORD_MAX / 2];
        float floats[PLOT_RECORD_MAX / 4];
        for (int i = 0; i < layout.words; i++) words[i] = r.i16();
        for (int i = 0; i < layout.floats; i++) floats[i] = r.f32();
        if (kind == PLOT_REC_END) return REPLAY_OK;
        if (kind == PLOT_REC_WINDOW) {
            float xmin = floats[0], ymin = floats[1], xmax = floats[2], ymax = floats[3];
            // Tested before anything is stored, so a rejected window leaves the old one in force.
            // Equal edges would give a scale of zero, and points are divided by it.
            if (!std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(xmax) || !std::isfinite(ymax) ||
                xmin == xmax || ymin == ymax)
                return REPLAY_BAD_WINDOW;
            p.xmin = xmin;
            p.ymin = ymin;
            p.xmax = xmax;
            p.ymax = ymax;
            // Same scale as in OPNPLT: a window from 0 to 10 on 640 columns gives 10/639, the
            // width of one of the 639 steps between first and last column.
            p.xs = std::fabs(xmax - xmin) / static_cast<float>(p.width - 1);
            p.ys = std::fabs(ymax - ymin) / static_cast<float>(p.height - 1);
        } else if (kind == PLOT_REC_COLOUR) {
            PENCLR(static_cast<uint16_t>(words[0]));
        } else {
            // A close is never recorded; one in a damaged file must not end the plot.
            if (kind != PEN_CLOSE && kind != -PEN_CLOSE) PLTPEN(floats[0], floats[1], kind);
        }
        records++;
    }
}

const char *replay_status_text(int status) {
    switch (status) {
    case REPLAY_OK: return "complete";
    case REPLAY_OPEN_FAILED: return "cannot be read";
    case REPLAY_TRUNCATED: return "a record is cut short";
    case REPLAY_NO_END: return "no end record";
    case REPLAY_BAD_WINDOW: return "window record out of range";
    default: return "unknown status";
    }
}
