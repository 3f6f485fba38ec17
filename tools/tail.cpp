// The command tail shared by the batch tools.
#include "tools.h"

#include "platform.h"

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
