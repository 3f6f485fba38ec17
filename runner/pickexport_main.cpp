// pickexport: the program of pickexport_program.
#include "pickexport.h"

int main(int argc, char **argv) { return pickexport_program(argc, argv); }
