// TREMOLIX: the seismic phase picker.
#include "startup.h"

int main(int argc, char **argv) { return tremolix_program(argc, argv); }
