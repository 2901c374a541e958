// Plain waits for the user: one key (or click) taken, and the test whether
// one is waiting. Reads the keyboard and the mouse through the platform layer;
// never the KeyTable.
#pragma once
#include <cstdint>

// Waits for a key and returns its KeyCode; with mouse_mapped 1 a left button
// press gives Return and a right one Esc. Hides the text cursor after.
uint16_t wait_for_key(uint16_t mouse_mapped);
// 1 when a key or button press was waiting (and takes it), else 0.
uint16_t key_pressed();
