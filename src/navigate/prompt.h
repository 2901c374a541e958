// The prompt line on row 21, the line editor and number reading.
#pragma once
#include <cstdint>

extern char input_line[82];

int16_t prompt_line(const char* text, uint16_t decimal_hint);
int16_t read_line();
uint16_t parse_input_number();
uint16_t parse_decimal(const char* text);
void report_bad_number();
