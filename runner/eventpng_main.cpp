// eventpng: the program of eventpng_program.
#include "eventpng.h"

int main(int argc, char **argv) { return eventpng_program(argc, argv); }
