// Writing the edited sector back and pasting it onto another sector.
#pragma once
#include <cstdint>

int16_t confirm_write();
int16_t paste_sector();
