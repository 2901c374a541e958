// The KeyCodes the program compares against by name: plain keys are their
// byte, extended keys their scan code folded into 80h-FFh (read_key_raw).
// Constants only; no state, no calls.
#pragma once
#include <cstdint>

constexpr uint16_t key_backspace = 0x08;
constexpr uint16_t key_tab = 0x09;
constexpr uint16_t key_return = 0x0D;
constexpr uint16_t key_escape = 0x1B;
constexpr uint16_t key_question = 0x3F;
constexpr uint16_t key_alt_h = 0xA3;
constexpr uint16_t key_f1 = 0xBB;
constexpr uint16_t key_up = 0xC8;
constexpr uint16_t key_page_up = 0xC9;
constexpr uint16_t key_down = 0xD0;
constexpr uint16_t key_page_down = 0xD1;
