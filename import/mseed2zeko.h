// The program mseed2zeko as a function, for a runner that starts it without
// executing it; the program itself only calls it.
#pragma once

// The whole program on its command line (argv[0] the name it is called
// by). Usage errors and some failures end the process from inside.
//   returns the exit status.
int mseed2zeko_program(int argc, char **argv);
