// TREMOLIX's main body, a function of the picker's library so that a runner
// linking it can start the picker without executing it.
#include "driver.h"
#include "startup.h"

#include "platform.h"

int tremolix_program(int argc, char **argv) {
    stdout_by_lines();  // the banner and report lines among the messages
    int status = start_up(argc, argv, command_options);
    if (status >= 0) return finish_output(status);
    run_driver(command_options);
    return finish_output(0);
}
