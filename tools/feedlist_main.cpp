/*
 * Command-line entry for writing the location program's response file. A help request is answered
 * first and ends the run; otherwise the arguments become one text line for feedlist, whose result
 * goes through finish_output to the exit status.
 */
#include "platform.h"
#include "tools.h"
#include "usage.h"

static const char HELP[] = "Usage: FEEDLIST [FILE=name] [EVENT=name]\n"
                           "       FEEDLIST event-name [FILE=name]\n"
                           "Writes the response file of the location program for one event: three lines\n"
                           "naming its input file (event.INP), its listing (event.PRT) and its punch file\n"
                           "(event.PUN).\n"
                           "  FILE=name    the response file, created or replaced (default FEEDLIST.TXT)\n"
                           "  EVENT=name   the event name (default the first word of the command line;\n"
                           "               EPIFINDR when EVENT= has no value)\n"
                           "Keys and names are not case sensitive; the names are written in upper case.\n"
                           "Exit status: 0 when written; 9 when the response file cannot be written.\n";

int main(int argc, char **argv) {
    if (help_tail(argc, argv)) return finish_output(print_help(HELP));
    std::string tail;
    // Arguments are joined with single blanks, cut at a carriage return and put in upper case.
    command_tail(argc, argv, tail);
    return finish_output(feedlist(tail));
}
