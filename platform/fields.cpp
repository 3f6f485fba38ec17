// Fixed-column fields: blanks read as nothing, overflow prints asterisks.
#include "fields.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reads and writes numbers at fixed columns of a text line. The readers cut the field out with
// field_text, drop its blanks and check every character before converting, so trailing rubbish is
// refused rather than ignored. The writers format a number and pass it through fit, and field_put
// then places the text in a line.
std::string field_text(const char *line, int col, int width) {
    std::string text(static_cast<size_t>(width), ' ');
    size_t len = strlen(line);
    for (int i = 0; i < width; i++) {
        size_t at = static_cast<size_t>(col - 1 + i);
        if (at < len) text[static_cast<size_t>(i)] = line[at];
    }
    return text;
}

// The field without its blanks.
static std::string squeeze(const char *line, int col, int width) {
    // Inner blanks go too, so "1 2" reads as 12.
    std::string text = field_text(line, col, width), out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

int field_read_int(const char *line, int col, int width, long &value) {
    value = 0;
    std::string text = squeeze(line, col, width);
    if (text.empty()) return 0;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // A sign alone is no number.
    if (i == text.size()) return -1;
    for (size_t k = i; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9') return -1;
    value = strtol(text.c_str(), nullptr, 10);
    return 0;
}

int field_read_real(const char *line, int col, int width, int decimals, double &value) {
    value = 0.0;
    std::string text = squeeze(line, col, width);
    if (text.empty()) return 0;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool point = false, digits = false;
    for (; i < text.size(); i++) {
        char c = text[i];
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !point) point = true;
        else break;
    }
    // At least one digit must come before any exponent: "." and "E5" are refused.
    if (!digits) return -1;
    if (i < text.size()) {
        // Exponent: E or D, optional sign, digits.
        if (text[i] != 'E' && text[i] != 'e' && text[i] != 'D' && text[i] != 'd') return -1;
        // strtod does not know the D exponent, so "1D2" is converted as "1E2".
        text[i] = 'E';
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) k++;
        if (k == text.size()) return -1;
        for (; k < text.size(); k++)
            if (text[k] < '0' || text[k] > '9') return -1;
    }
    value = strtod(text.c_str(), nullptr);
    // With 2 decimals "1234" gives 12.34, while "12.5" keeps its own point. The division also
    // applies to a pointless value with an exponent.
    if (!point) value /= std::pow(10.0, decimals);
    return 0;
}

static std::string fit(const char *text, int width) {
    int len = static_cast<int>(strlen(text));
    // For width 2, 123 prints as "**"; for width 5 it gets two leading blanks.
    if (len > width) return std::string(static_cast<size_t>(width), '*');
    return std::string(static_cast<size_t>(width - len), ' ') + text;
}

std::string field_int(long value, int width) {
    char buf[32];
    snprintf(buf, sizeof buf, "%ld", value);
    return fit(buf, width);
}

std::string field_real(double value, int width, int decimals) {
    char buf[512];
    if (!std::isfinite(value)) return std::string(static_cast<size_t>(width), '*');
    snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return fit(buf, width);
}

void field_put(std::string &line, int col, const std::string &text) {
    size_t at = static_cast<size_t>(col - 1);
    // Growing first keeps the replacement within the line: text for column 5 of "AB" leaves
    // columns 3 and 4 blank.
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
}
