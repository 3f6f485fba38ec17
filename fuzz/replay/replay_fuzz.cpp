// Arbitrary bytes replayed as a plot file, as grfview does: the first byte
// chooses the display mode (1 to 10), the rest is the file. Every outcome
// of plot_replay is an answer; a crash, a leak, a hang or a huge
// allocation is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "pc.h"
#include "plot.h"
#include "video.h"

static std::string input_path;
static std::string ini_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("QK_HEADLESS", "1", 1);
    unsetenv("TMP");
    input_path = fuzz_scratch_name("qk-replay-fuzz-", ".grf");
    ini_path = fuzz_scratch_name("qk-replay-fuzz-", ".ini");
    const char ini[] = "[GRAFOX]\r\n";
    fuzz_write_file(ini_path, reinterpret_cast<const uint8_t *>(ini), sizeof ini - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    int16_t mode = static_cast<int16_t>(data[0] % VIDEO_MODE_COUNT + 1);
    fuzz_write_file(input_path, data + 1, size - 1);
    plot_reset();
    pc_reset();
    video_reset();
    INIPLT(ini_path.c_str(), mode, 0, QK_FONT_FILE, -1);
    OPNPLT(PLOT_SCREEN);
    int32_t records, offset;
    int status = plot_replay(input_path.c_str(), records, offset);
    if (offset < 0 || static_cast<size_t>(offset) > size - 1 || records < 0) abort();
    replay_status_text(status);
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
    plot_reset();
    return 0;
}
