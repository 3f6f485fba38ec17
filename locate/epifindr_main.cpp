/*
 * Turns the command line into one call of epifindr and its result into the exit status of the
 * process. A request for help is answered first, then the number of arguments is checked, and what
 * remains is the name of the response file or its default. Each way out of main passes its status
 * through finish_output, so a new return must do the same.
 */
#include "locate.h"
#include "platform.h"
#include "usage.h"

// The default file name, the keyword defaults and the exit statuses are written out here by hand,
// so a change to one of them in the code needs the same change in this text.
static const char HELP[] = "Usage: epifindr [RESPONSE]\n"
                           "Locates one earthquake. The response file (default FEEDLIST.TXT, as FEEDLIST\n"
                           "writes it) names on its three lines the input file (.INP), the listing to\n"
                           "write (.PRT) and the punch file to write (.PUN).\n"
                           "Input file keywords (names relative to the input file's folder; # comments):\n"
                           "  GTSRCE CODE LATLON LAT LON ZSRCE ELEV   a station (degrees; km)\n"
                           "  STATIONXML FILE                         the stations of an FDSN StationXML file\n"
                           "  LAYER DEPTH VP 0 VS 0 RHO 0             a layer from DEPTH down (km, km/s), in\n"
                           "                                          increasing depth; the last a half-space\n"
                           "  VPVS R                                  Vs = Vp / R where a LAYER's VS is 0 (1.73)\n"
                           "  PHASES FILE                             the event's phase file (exactly one)\n"
                           "  INCLUDE FILE                            another file of these lines\n"
                           "  TRIALDEPTH KM                           the start depth (default: searched)\n"
                           "  FIXDEPTH KM                             the depth held fixed\n"
                           "  WEIGHTS W0 W1 W2 W3 W4                  weight of each weight code (1 .5 .25 .125 0)\n"
                           "  DISTWEIGHT XNEAR XFAR                   full weight within XNEAR km, none beyond\n"
                           "                                          XFAR km (20 40)\n"
                           "  DELAY CODE P S                          station corrections (s), subtracted\n"
                           "  MAGDUR A B C                            Md = A + B log10(coda) + C distance\n"
                           "                                          (-0.87 2.0 0.0035)\n"
                           "Exit status: 0 located; 1 not located (the listing says why); 2 bad input or\n"
                           "usage, nothing written; 9 when a file cannot be written; 0 after -h or --help.\n";

int main(int argc, char **argv) {
    stdout_by_lines();
    if (help_asked(argc, argv)) return finish_output(print_help(HELP));
    // argc counts the program's own name too, so 2 means one response file and 3 is already one
    // too many.
    if (argc > 2) {
        fputs("\nERROR: epifindr takes one response file name (see epifindr --help)\n", stderr);
        return finish_output(EPIFINDR_BAD_INPUT);
    }
    const char *response = argc == 2 ? argv[1] : "FEEDLIST.TXT";
    dos_keep_spelling(response);
    return finish_output(epifindr(response));
}
