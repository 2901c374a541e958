// The three help pages, key names, and the disc statistics page.
#pragma once
#include <cstdint>

void show_help();
void key_name(uint16_t key_code);
void extended_key_name(uint16_t key_code);
