// The run driver; batch and interactive runs arrive with the picking code.
#include "driver.h"

void run_driver(run_options &) {}
