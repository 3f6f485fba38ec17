// The command tail shared by the batch tools.
#include "tools.h"

#include "platform.h"

// The names the tail may hold, as typed: the whole tail (SHEARER's name),
// each word, and each word's text after an "=" (PUN=, OUT=, FILE=).
static void keep_typed_names(const std::string &tail) {
    dos_keep_spelling(tail.c_str());
    size_t at = 0;
    while (at < tail.size()) {
        size_t end = tail.find(' ', at);
        if (end == std::string::npos) end = tail.size();
        std::string word = tail.substr(at, end - at);
        if (!word.empty()) dos_keep_spelling(word.c_str());
        for (size_t eq = word.find('='); eq != std::string::npos; eq = word.find('=', eq + 1))
            dos_keep_spelling(word.c_str() + eq + 1);
        at = end + 1;
    }
}

void command_tail(int argc, const char *const *argv, std::string &tail) {
    tail.clear();
    for (int i = 1; i < argc; i++) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    size_t cr = tail.find('\r');
    if (cr != std::string::npos) tail.erase(cr);
    size_t start = tail.find_first_not_of(' ');
    tail.erase(0, start == std::string::npos ? tail.size() : start);
    keep_typed_names(tail);
    dos_upper(tail.data());
}

void tail_word(const std::string &tail, size_t from, std::string &word) {
    word.clear();
    if (from >= tail.size()) return;
    size_t end = tail.find(' ', from);
    word = tail.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

int tail_key(const std::string &tail, const char *key, std::string &value) {
    value.clear();
    size_t at = tail.find(key);
    if (at == std::string::npos) return 0;
    tail_word(tail, at + std::char_traits<char>::length(key), value);
    return 1;
}
