// EPIF_LOC.INI: the one LOC= line.
//
//   LOC=C:\LOC\OUT
//   ....+....1....+
#include "locset.h"

#include <cstdio>
#include <cstring>

#include "platform.h"

static const char *const LOC_FILE = "EPIF_LOC.INI";
constexpr int LOC_KEY = 4;  // "LOC="

void RDLOC(location_setting &setting) {
    memset(setting.text, ' ', LOCATION_WIDTH);
    setting.text[LOCATION_WIDTH] = '\0';
    FILE *f = dos_fopen_whole(LOC_FILE);
    if (!f) return;
    // Keep more than a record's worth so that an over-long directory is seen
    // as such instead of being cut to a different one.
    char line[2 * LOCATION_WIDTH + 1];
    int n;
    while ((n = text_read_record(f, line, 2 * LOCATION_WIDTH)) >= 0) {
        if (strncmp(line, "LOC=", LOC_KEY) != 0) continue;
        int last = (n < 2 * LOCATION_WIDTH ? n : 2 * LOCATION_WIDTH) - 1;
        while (last >= LOC_KEY && (line[last] == ' ' || line[last] == '\0')) last--;
        int len = last + 1 - LOC_KEY;  // the directory, without trailing blanks
        if (n > 2 * LOCATION_WIDTH || len > LOCATION_WIDTH - LOC_KEY) {
            fflush(stdout);
            fprintf(stderr,
                    "\nWARNING: Location directory too long in %s; listings are looked for in the current directory\n",
                    LOC_FILE);
            break;
        }
        memcpy(setting.text, line + LOC_KEY, static_cast<size_t>(len));
        setting.text[len] = '\\';
        break;
    }
    fclose(f);
}
