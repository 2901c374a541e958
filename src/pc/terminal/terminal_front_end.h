// The terminal front end: ncursesw in raw mode on the alternate screen. The
// only module that includes ncurses.
#pragma once
#include <memory>

#include "pc/front_end.h"

namespace pc {

// Takes over the terminal (call only after every drive mapping was checked).
std::unique_ptr<FrontEnd> make_terminal_front_end();

}  // namespace pc
