// The virtual PC: the services the editor was written against (video memory
// and the BIOS video service, the keyboard buffer, the mouse driver, the timer
// tick, the vector table, the DOS console and disc services, exec), provided
// over a front end (terminal or scripted) and drives (image files).
// Owns the PC's state; reads only its front end and drives. Knows nothing of
// the editor program above it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

class FrontEnd;
class Drive;

constexpr int screen_rows = 25;
constexpr int screen_columns = 80;

// Register block of a PC service call. `pointer` stands for a far address
// (ES:BX or DS:DX or DS:BX, as the service needs); `carry` and `zero` are the
// flags a service returns.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    void* pointer = nullptr;
    bool carry = false;
    bool zero = false;
};

// The large-volume form of INT 25h/26h: CX = FFFFh and `pointer` at this
// packet (32-bit first sector, sector count, buffer address).
struct DiskIoPacket {
    uint32_t first_sector = 0;
    uint16_t count = 0;
    void* buffer = nullptr;
    // The sector size the caller lays the sectors out by (0: whatever the
    // volume's is): a transfer of more than one sector of another size is
    // refused, so that a buffer sized for one never takes the other.
    uint16_t sector_bytes = 0;
};

// Interrupt services. Each one first checks the break flag (see below).
void int10_video(Registers& r);          // 01h shape, 02h cursor, 06h scroll, 0Bh border, 0Fh mode
void int13_disk(Registers& r);           // 00h reset, 02h read, 03h write (diskette drives)
void int16_keyboard(Registers& r);       // 01h key status (peek), 05h store a key
void int1a_timer(Registers& r);          // 00h tick count in CX:DX
void int21_dos(Registers& r);            // 07h direct input, 0Dh disc reset, 25h/35h vectors
void int25_absolute_read(Registers& r);  // AL drive, CX count, DX logical sector, pointer buffer
                                         // (CX = FFFFh: pointer at a DiskIoPacket)
void int26_absolute_write(Registers& r);
void int33_mouse(Registers& r);  // 0 reset, 1 show, 2 hide, 3 wheel (BH), 5 presses

// The text buffer: 25 x 80 cells, character in the low byte, attribute in
// the high byte. Stores into it are made between disable_interrupts() and
// enable_interrupts(), which the front end also takes while it reads it.
uint16_t* text_buffer();
void disable_interrupts();
void enable_interrupts();

// Cursor and border as the video service left them (for the front ends).
struct CursorState {
    int row = 0, column = 0;
    uint8_t start_line = 6,
            end_line = 7;  // 0607h underline, 0007h block, start bit 5 or 0F0Fh hidden
};
CursorState cursor_state();
uint8_t border_colour();
// How the front ends draw the cursor: start bit 5, or a start line below the
// 8-line cell (0F0Fh), hides it; a shape of 4 lines or more is a block.
enum class CursorShape { hidden, underline, block };
CursorShape cursor_shape(const CursorState& cursor);

// Interrupt vectors: any far address. The tick vector 1Ch holds an
// InterruptHandler; 1Eh points at a DiscParameterTable-shaped byte block.
using InterruptHandler = void (*)();
void* handler_address(InterruptHandler h);
InterruptHandler handler_from_address(void* address);

// The BIOS's own diskette parameter table, as vector 1Eh holds it at power-on.
// Bytes 0-10 are the published layout; byte 11 is the first sector number and
// byte 12 the number of heads, which the virtual BIOS also honours.
constexpr int parameter_table_size = 13;
const uint8_t* bios_parameter_table();

// DOS console (standard streams 1 and 2): teletype text at the hardware
// cursor with scrolling; 07h sounds the bell. Text written to stream 2 is also
// kept and handed to the host's standard error when the front end closes.
void dos_write(int stream, const char* text, size_t length);
void dos_write(int stream, const std::string& text);
// Line input with echo at the hardware cursor, ended by Return (not stored).
// Stores at most capacity - 1 bytes and a terminating zero; returns the
// number of characters the line held, which exceeds capacity - 1 when the
// line did not fit.
size_t dos_read_line(char* buffer, size_t capacity);

// Break: Ctrl-C typed during a DOS console service, Ctrl-Break (the
// terminal's Ctrl-\) at any time, SIGINT/SIGTERM/SIGHUP from outside all set
// the break flag; the next service call then runs the installed break
// handler (the program's interrupt-signal handler) in the program's thread.
using BreakHandler = void (*)(int signal_number);
BreakHandler set_break_handler(BreakHandler handler);  // returns the old one
void request_break();                                  // async-signal-safe
// A break for a signal from outside (async-signal-safe); a running child is
// sent SIGTERM and SIGHUP on (see run_shell).
void request_break_for_signal(int signal_number);
// The terminating signal behind the pending break, or 0.
int break_signal();
void check_break();      // every service calls this first
bool break_requested();  // for front ends: end a wait early

// Ends the program: closes the front end (the terminal is restored), writes
// what stream 2 collected to the host's standard error, and exits (the
// scripted front end instead unwinds to the test).
[[noreturn]] void exit_program(int status);
// Replaces std::exit at the end of exit_program (the scripted front end
// unwinds to its test from here). nullptr puts std::exit back.
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);
// Text written to a console stream: stream 2 always (exit_program hands it
// to the host), stream 1 only while kept (tests); the bell is not kept.
const std::string& console_text(int stream);
void keep_console_output(bool keep);

// Runs a command line through the host shell ($COMSPEC, else $SHELL, else
// /bin/sh, with -c), the terminal handed to the child. Returns the exit
// status, or -1 with errno set when no interpreter could be started.
int exec_command(const char* line);
// The host side of exec: runs `line` through the shell named above and waits.
// With `output` the child's standard output and error are collected there
// (standard input /dev/null) instead of going to the terminal. While it
// waits, SIGTERM and SIGHUP are passed on to the child (the break then ends
// the program); SIGINT from the keyboard is the child's alone, and one sent
// to this process from outside becomes a break once the child has ended.
int run_shell(const char* line, std::string* output);

// Drives A to P. A letter with no drive answers every transfer with 80h.
void map_drive(int letter_index, std::unique_ptr<Drive> drive);
Drive* drive_at(int letter_index);

// Front end in use (terminal or scripted). The PC calls it to wait for and
// poll input, to present the screen and to sound the bell.
void attach_front_end(FrontEnd* front_end);
FrontEnd* front_end();

// How a key reached the PC, as its front end saw it.
struct KeySource {
    // One character of a pasted text: taken as text, never as a command.
    bool pasted = false;
    // A character the terminal sent as text, not a key it reported as Alt,
    // Ctrl or a function key. From 80h its code is also an Alt-key's; the
    // terminal tells them apart, so the character is text all the same.
    bool text = false;
    // Came with other input in one read, or a moment after it, as no hand
    // types (a paste through a terminal without bracketed paste): it
    // answers no question.
    bool burst = false;
    bool operator==(const KeySource&) const = default;
};

// Input delivered by a front end.
void push_key(uint8_t scan_code, uint8_t character, KeySource source = {});
// Words the keyboard buffer can still take (the front end holds the rest).
int key_buffer_room();
// How the key that direct console input returned last came.
KeySource last_key_source();
// Drops every key and press that is waiting (in the buffer and in the front
// end), so that the answer to a question is typed after it was shown.
void drop_typed_ahead();
// The pending-input flag, which a busy program reads before it calls the key
// and mouse services (as a program reads the BIOS's keyboard buffer
// pointers): true when a key or mouse press is buffered, a break is waiting,
// or a poll of the front end is due. A poll falls due at every timer tick and
// whenever a front end asks for one; reading the flag takes that request.
bool input_pending();
void request_poll();                                     // any thread
void push_mouse_press(int button, int column, int row);  // cell coordinates
void push_mouse_wheel(int steps);                        // negative: turned up
void timer_interrupt();  // one timer tick: runs the handler held in vector 1Ch
void set_tick_source(uint32_t (*ticks_since_midnight)());
// The default tick source: real local time since midnight, 1193182/65536
// ticks a second.
uint32_t real_ticks_since_midnight();
// The binary's timer: a thread that calls timer_interrupt() about 18.2 times
// a second, with the terminal signals blocked in it.
void start_timer_thread();
void stop_timer_thread();

// The mouse driver answers the reset call only when installed (the default);
// without it every other function leaves the registers as they were.
void set_mouse_installed(bool installed);
bool mouse_pointer_shown();
// Input polls that found nothing, in a row with no other work between them,
// after which the PC waits for input once instead of letting the program
// spin.
constexpr int idle_poll_limit = 16;

// Puts the whole PC back to its power-on state (tests; start of main).
void reset();

}  // namespace pc
