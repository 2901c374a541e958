// The program's entry, the drive loop, disc recognition and shutdown. Owns
// which platform hooks start-up has taken; fills DiscState from the boot
// sector. Touches the PC only through the platform layer (and its exit).
#pragma once
#include <cstdint>

// Start-up, the command line, the drive loop and shutdown; the exit status.
int program_main(int argc, char** argv);
// Takes every platform hook and draws the header, as the program does before
// the drive prompt (the benchmark runs it too).
void start_up_program();
// Asks for drives and edits each until the answer is Return.
void run_drive_loop();
// "Drive name or RETURN to end: ": 1 with DiscState drive set, 0 for Return.
uint16_t ask_drive();
// Gives back every hook start-up took and the screen as it was.
void restore_system();
// The interrupt handler: restores the system, says so and ends with status 1.
[[noreturn]] void abort_program(int signal_number);
// Reads the boot sector and fills the DiscState geometry and FAT layout:
// 1 recognised, -1 refused.
int16_t recognise_disc();
// 1 when the last recognition read the boot sector (so a refusal means an
// unrecognised format, not an unreadable drive).
extern uint16_t boot_sector_read;

// Puts every mutable record of the program's layers back to its start value
// (start-up, before the command line is read, and tests): DiscState,
// SectorBuffer, KeyTable, InputLine, saved position, search pattern, screen
// state, clock, hooks, and what each module keeps between calls (the status
// line's cells, the marks and rows on screen, notices, the output file, the
// directory copy, damaged sectors, the followed proposal). The machine under
// it (pc) has its own reset.
void reset_program_state();
