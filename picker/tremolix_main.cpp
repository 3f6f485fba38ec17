// TREMOLIX: the seismic phase picker.
#include "driver.h"
#include "startup.h"

#include <cstdio>

#include "platform.h"

int main(int argc, char **argv) {
    // Line by line, so that the banner and report lines keep their place
    // among the messages on standard error when both go to one file.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    int status = start_up(argc, argv, command_options);
    if (status >= 0) return finish_output(status);
    run_driver(command_options);
    return finish_output(0);
}
