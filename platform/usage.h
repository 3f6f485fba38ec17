// Recognising a request for a program's usage text, one rule for every
// program of the suite.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Whether one argument asks for the usage text: exactly "-h" or "--help".
bool is_help_argument(const char *arg);

// Whether any argument of the command line asks for the usage text.
bool help_asked(int argc, const char *const *argv);

// For the tools whose whole command tail is their input: only a tail that
// is exactly "-h" or "--help" asks for the usage text; anything more (or
// another spelling) stays input.
bool help_tail(int argc, const char *const *argv);

// Writes the usage text on standard output. returns 0, the exit status
// after a usage text asked for.
int print_help(const char *text);

// The usage texts' paragraphs and option lines are this wide; an option's
// text begins in column 24.
constexpr size_t USAGE_TEXT_WIDTH = 73;
constexpr size_t USAGE_OPTION_WIDTH = 76;
constexpr const char *USAGE_OPTION_INDENT = "                       ";

// A usage paragraph whose words are not fixed (a list from a table): the
// words of `text`, split on blanks, laid out greedily in lines of at most
// `width` characters (a longer word stands alone); a '~' joins two words
// into one, written with a blank between them. The first line begins
// with `lead`, the others with `indent`; every line ends in '\n'.
std::string wrap_words(const std::string &lead, const std::string &text, size_t width, const std::string &indent);

// The items as running text: "a", "a and b", "a, b and c".
std::string spoken_list(const std::vector<std::string> &items);
