/*
 * Command-line entry for building the master catalogue: it either prints the help or hands the
 * joined, upper-cased arguments to gatherup.
 */
#include "platform.h"
#include "tools.h"
#include "usage.h"

// MASTER.DAT is backed up as MASTER.BAK, and MASTER as MASTER.BAK too.
static const char HELP[] = "Usage: GATHERUP [PUN=directory] OUT=file\n"
                           "Gathers the summary lines of every punch file (*.PUN) of a folder into one\n"
                           "master catalogue; the previous catalogue is kept as its backup (its name up\n"
                           "to the first \".\" and BAK, or the name and .BAK).\n"
                           "  PUN=directory  the folder of the punch files (default the current one)\n"
                           "  OUT=file       the master catalogue, created or replaced (required)\n"
                           "Keys and names are not case sensitive.\n"
                           "Exit status: 0 done; 2 wrong command line (the usage text is shown and no\n"
                           "file is touched); 9 when a file cannot be read or written.\n";

int main(int argc, char **argv) {
    if (help_tail(argc, argv)) return finish_output(print_help(HELP));
    std::string tail;
    command_tail(argc, argv, tail);
    // An empty tail, or one without a value for OUT=, ends in the usage text before a file is
    // opened.
    return finish_output(gatherup(tail));
}
