// The one rule for -h and --help, and usage paragraphs laid out from lists.
#include "usage.h"

#include "platform.h"

#include <cstdio>
#include <cstring>

bool is_help_argument(const char *arg) { return strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0; }

bool help_asked(int argc, const char *const *argv) {
    // Starts at 1 because argv[0] is the program's name, not an argument.
    for (int i = 1; i < argc; i++)
        if (is_help_argument(argv[i])) return true;
    return false;
}

bool help_tail(int argc, const char *const *argv) { return argc == 2 && is_help_argument(argv[1]); }

int print_help(const char *text) {
    pc_fputs(text, stdout);
    return 0;
}

std::string wrap_words(const std::string &lead, const std::string &text, size_t width, const std::string &indent) {
    std::string out, line = lead;
    bool line_has_word = false;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            at++;
            continue;
        }
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end;
        // Done only after the split, so the blank put in for a '~' can no longer break the word
        // across lines.
        for (char &c : word)
            if (c == '~') c = ' ';
        // The 1 is the joining blank: at width 10, a line of 7 takes a word of 2 but not one of 3.
        // Without line_has_word, an overlong word would leave a line of bare lead or indent before
        // it.
        if (line_has_word && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = indent;
            line_has_word = false;
        }
        if (line_has_word) line += ' ';
        line += word;
        line_has_word = true;
    }
    // The last line is still pending here; empty text gives the lead alone.
    return out + line + "\n";
}

std::string spoken_list(const std::vector<std::string> &items) {
    std::string out;
    for (size_t i = 0; i < items.size(); i++) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}
