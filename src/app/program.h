// The program's entry, the drive loop, disc recognition and shutdown. Owns
// which platform hooks start-up has taken; fills DiscState from the boot
// sector. Touches the PC only through the platform layer (and its exit).
#pragma once
#include <cstdint>

int program_main(int argc, char** argv);
void run_drive_loop();
uint16_t ask_drive();
void restore_system();
[[noreturn]] void abort_program(int signal_number);
int16_t recognise_disc();
// 1 when the last recognition read the boot sector (so a refusal means an
// unrecognised format, not an unreadable drive).
extern uint16_t boot_sector_read;

// Puts every shared record of the program back to its start value (start-up
// and tests): DiscState, SectorBuffer, KeyTable, InputLine, saved position,
// search pattern, screen state, clock, hooks.
void reset_program_state();
