// mseed2zeko: the program of mseed2zeko_program.
#include "mseed2zeko.h"

int main(int argc, char **argv) { return mseed2zeko_program(argc, argv); }
