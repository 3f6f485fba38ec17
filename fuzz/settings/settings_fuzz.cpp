// Arbitrary bytes read as the initialization file by both of its section
// readers: read_picker_params ([TREMOLIX]) and PLTINI ([GRAFOX]). Both
// return on every damage; anything that stops the run is a finding.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "autopick.h"
#include "plot.h"

static std::string input_path;

static void check_text(const char *text) {
    if (strnlen(text, PLOT_TEXT_MAX + 1) > PLOT_TEXT_MAX) abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    input_path = std::string(dir) + "/QKFZ" + std::to_string(getpid()) + ".INI";
    atexit([]() { unlink(input_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = fopen(input_path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);

    picker_params params;
    default_picker_params(params);
    read_picker_params(input_path.c_str(), params);

    plot_settings settings;
    PLTINI(input_path.c_str(), settings);
    if (settings.display_mode < 0 || settings.display_mode > VIDEO_MODE_COUNT) abort();
    if (settings.chipset < 0 || settings.chipset > 2) abort();
    check_text(settings.font);
    check_text(settings.queue);
    check_text(settings.hardcopy);
    check_text(settings.temp_dir);
    return 0;
}
