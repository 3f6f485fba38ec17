/*
 * Runs VERDICT as a program: a help request is answered first; otherwise the arguments become one
 * tail for verdict(), and its answer code goes through finish_output to the exit status.
 */
#include "platform.h"
#include "tools.h"
#include "usage.h"

static const char HELP[] = "Usage: VERDICT listing-file\n"
                           "Shows the solution summary and the station residual table of a location\n"
                           "listing (.PRT) and asks what to do with the event; the answer is the exit\n"
                           "status.\n"
                           "Exit status: 1 re-pick event (R), 2 save location and continue (S), 3 delete\n"
                           "event and continue (D), 4 keep event and continue (K), 5 quit picking (Q);\n"
                           "9 when the listing cannot be read; 0 after -h or --help.\n";

int main(int argc, char **argv) {
    stdout_by_lines();  // the screen's failure named as it happened, not at the end
    if (help_tail(argc, argv)) return finish_output(print_help(HELP));
    std::string tail;
    // The whole tail names one listing, blanks kept and letters raised: arguments ev 1.prt reach
    // verdict() as "EV 1.PRT".
    command_tail(argc, argv, tail);
    return finish_output(verdict(tail));
}
