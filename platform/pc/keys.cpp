// BIOS key codes (scan code x 256 + character code) of a US keyboard.
#include "pc_internal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Scan codes of the main block, by the character the key types unshifted
// and shifted.
struct char_key {
    // The high byte of the code. Shifted and plain characters share it: 'a' gives 0x1E61 and 'A'
    // gives 0x1E41.
    uint8_t scan;
    char plain, shifted;
};
const char_key char_keys[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},  {0x07, '6', '^'},
    {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},  {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},
    {0x31, 'n', 'N'},  {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

struct named_key {
    const char *name;
    uint16_t code;
};
// Keys that type no character have 0 in the low byte, so only the scan code tells them apart. A
// keypad digit shares its scan code with a cursor key: Up is 0x4800 and KP8 is 0x4838. Names have
// two characters or more, which leaves single characters to pc_key_for_char.
const named_key named_keys[] = {
    {"Up", 0x4800},
    {"Down", 0x5000},
    {"Left", 0x4B00},
    {"Right", 0x4D00},
    {"CtrlLeft", 0x7300},
    {"CtrlRight", 0x7400},
    {"Home", 0x4700},
    {"End", 0x4F00},
    {"PgUp", 0x4900},
    {"PgDn", 0x5100},
    {"Ins", 0x5200},
    {"Del", 0x5300},
    {"Esc", 0x011B},
    {"Enter", 0x1C0D},
    {"Space", 0x3920},
    {"Tab", 0x0F09},
    {"Backspace", 0x0E08},
    {"F1", 0x3B00},
    {"F2", 0x3C00},
    {"F3", 0x3D00},
    {"F4", 0x3E00},
    {"F5", 0x3F00},
    {"F6", 0x4000},
    {"F7", 0x4100},
    {"F8", 0x4200},
    {"F9", 0x4300},
    {"F10", 0x4400},
    // Keypad digits with NumLock on: the key's scan code and the digit.
    {"KP7", 0x4737},
    {"KP8", 0x4838},
    {"KP9", 0x4939},
    {"KP4", 0x4B34},
    {"KP5", 0x4C35},
    {"KP6", 0x4D36},
    {"KP1", 0x4F31},
    {"KP2", 0x5032},
    {"KP3", 0x5133},
    {"KP0", 0x5230},
};

}  // namespace

// Returns the first row that types c either way. No row has scan code 0, so 0 is free to mean that
// no key types c.
uint16_t pc_key_for_char(char c) {
    for (const char_key &k : char_keys)
        if (k.plain == c || k.shifted == c) return static_cast<uint16_t>(k.scan << 8 | static_cast<uint8_t>(c));
    return 0;
}

// Tries the table of names, then a single character, then a hex code. Names match in either case,
// single characters do not. Whenever the result is 0, code is 0 too; the reverse does not hold,
// since "0h" returns 1 with code 0, so test the result.
int pc_key_by_name(const char *name, uint16_t &code) {
    code = 0;
    if (!name || !*name) return 0;
    for (const named_key &k : named_keys)
        if (strcasecmp(k.name, name) == 0) {
            code = k.code;
            return 1;
        }
    // One character is never read as hex: "5" is the digit key, 0x0635.
    if (name[1] == '\0') {
        code = pc_key_for_char(name[0]);
        return code != 0;
    }
    // A code in hex: 1C0Dh or 0x1C0D.
    size_t n = std::strlen(name);
    std::string text;
    if (n > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        text.assign(name + 2);
    } else if (n > 1 && (name[n - 1] == 'h' || name[n - 1] == 'H')) {
        text.assign(name, n - 1);
    } else {
        return 0;
    }
    // Four digits fill 16 bits, so the cast below loses nothing. The digits are checked here
    // because strtoul would also accept a sign or stop quietly at a wrong character.
    if (text.empty() || text.size() > 4) return 0;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    code = static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
    return 1;
}
