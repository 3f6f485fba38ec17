/*
 * Command-line entry for removing a punch file's header line; a help request returns before
 * shearer can touch a file.
 */
#include "platform.h"
#include "tools.h"
#include "usage.h"

static const char HELP[] = "Usage: SHEARER punch-file\n"
                           "Removes the header line of a punch file of the location program, in place,\n"
                           "keeping its summary lines. Only a first line holding ORIGIN is removed: a\n"
                           "punch file whose first line is a summary line is left unchanged, with a\n"
                           "note on standard error.\n"
                           "Exit status: 0 done; 9 when the punch file cannot be read or rewritten.\n";

int main(int argc, char **argv) {
    if (help_tail(argc, argv)) return finish_output(print_help(HELP));
    std::string tail;
    command_tail(argc, argv, tail);
    // The whole tail is one file name, blanks included. A file left unchanged also gives status 0.
    return finish_output(shearer(tail));
}
