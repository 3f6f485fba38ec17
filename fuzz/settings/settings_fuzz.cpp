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
#include "fuzz_files.h"
#include "plot.h"

static std::string input_path;

static void check_text(const char *text) {
    if (strnlen(text, PLOT_TEXT_MAX + 1) > PLOT_TEXT_MAX) abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    input_path = fuzz_scratch_name("QKFZ", ".INI");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_file(input_path, data, size);

    picker_params params;
    default_picker_params(params);
    read_picker_params(input_path.c_str(), params);

    plot_settings settings;
    PLTINI(input_path.c_str(), settings);
    if (settings.display_mode < 0 || settings.display_mode > VIDEO_MODE_COUNT) abort();
    if (settings.chipset < 0 || settings.chipset > 2) abort();
    if (settings.band_low != 0.0f && !(settings.band_low > 0.0f && settings.band_high > settings.band_low)) abort();
    check_text(settings.font);
    check_text(settings.queue);
    check_text(settings.hardcopy);
    check_text(settings.temp_dir);
    return 0;
}
