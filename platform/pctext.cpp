// The system's messages in the PC character set, written as the terminal
// expects them.
#include "platform.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

// Unicode of the PC character set's bytes 0x80 to 0xFF (code page 437).
static const uint16_t PC_UPPER_HALF[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void pc_to_utf8(const char *text, std::string &utf8) {
    utf8.clear();
    for (const char *c = text; *c; c++) {
        unsigned char b = static_cast<unsigned char>(*c);
        if (b < 0x80) {
            utf8 += static_cast<char>(b);
            continue;
        }
        unsigned u = PC_UPPER_HALF[b - 0x80];
        if (u < 0x800) {
            utf8 += static_cast<char>(0xC0 | (u >> 6));
        } else {
            utf8 += static_cast<char>(0xE0 | (u >> 12));
            utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Whether the locale of the environment uses UTF-8. The program's own
// locale is left as it was, so nothing else reads text differently.
static bool host_text_is_utf8() {
    static int utf8 = -1;
    if (utf8 < 0) {
        const char *current = setlocale(LC_CTYPE, nullptr);
        std::string saved = current ? current : "C";
        utf8 = 0;
        if (setlocale(LC_CTYPE, "")) {
            const char *set = nl_langinfo(CODESET);
            utf8 = set && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0);
        }
        setlocale(LC_CTYPE, saved.c_str());
    }
    return utf8 == 1;
}

int pc_fputs(const char *text, FILE *f) {
    if (!host_text_is_utf8()) return fputs(text, f);
    std::string utf8;
    pc_to_utf8(text, utf8);
    return fputs(utf8.c_str(), f);
}
