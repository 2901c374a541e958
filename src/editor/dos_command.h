// Running one command line through the host's command interpreter, with the
// terminal handed to it. Reads InputLine; leaves the screen cleared in the
// working colours (the editor draws its view again). No state of its own.
#pragma once

// Runs the line in InputLine and returns after the user pressed a key; an
// empty line runs nothing.
void run_dos_command();
