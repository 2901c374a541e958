// Running one command line through the host's command interpreter.
#pragma once

void run_dos_command();
