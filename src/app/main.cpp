// The binary: sets up the virtual PC over the terminal and the drives mapped
// in the environment, then runs the program.
#include "app/program.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
