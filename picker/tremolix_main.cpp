// TREMOLIX: the seismic phase picker.
#include "driver.h"
#include "startup.h"

#include <cstdio>

#include "platform.h"

int main(int argc, char **argv) {
    stdout_by_lines();  // the banner and report lines among the messages
    int status = start_up(argc, argv, command_options);
    if (status >= 0) return finish_output(status);
    run_driver(command_options);
    return finish_output(0);
}
