// TREMOLIX: the seismic phase picker.
#include "driver.h"
#include "startup.h"

int main(int argc, char **argv) {
    int status = start_up(argc, argv, command_options);
    if (status >= 0) return status;
    run_driver(command_options);
    return 0;
}
