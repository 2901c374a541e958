// The prompt row (21) and the message row (22) under the sector view, and the
// message that waits for a key. Writes only those rows (and row 23 when a
// long message wraps); reads keys through the key wait.
#pragma once
#include <cstdint>

constexpr uint16_t prompt_row = 21;
constexpr uint16_t message_row = 22;

// The request that follows a message which waits for a key.
constexpr char key_request[] = "please press a key";

// How the key request follows the text of a message.
enum class KeyRequest { same_line, next_line };

// Blanks the message row and then the prompt row, leaving the ConsoleCursor
// at the start of the prompt row.
void clear_message_rows();
// Writes text and "please press a key" at the ConsoleCursor and waits for a
// key (a left click is Return, a right one Esc). Returns the key.
uint16_t press_a_key(const char* text, KeyRequest request);
