// String and byte-sequence search over the disc under a mask.
#pragma once
#include <cstdint>

extern uint8_t search_pattern[82];
extern uint16_t pattern_length;
extern uint8_t search_mask;

// EditorCommand "search for a string": 1 when a search ran (the pass ends),
// 0 for an empty answer.
int16_t search_for_string();
void enter_byte_sequence();
void search_disc(uint16_t length);
void ask_search_mask();
int16_t scan_disc(uint16_t length);
int16_t advance_and_read();

void reset_search_state();
