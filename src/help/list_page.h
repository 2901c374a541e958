// A listing page over the whole screen: a title, up to 21 lines with a bar on
// the chosen one, and the keys on the last row. PgDn and PgUp turn a page,
// Down and Up move the bar, Return goes to the chosen line's cluster, Esc
// leaves. Reads the lines it is handed; moves only the DiscState position.
#pragma once
#include <cstdint>

#include "fat/page_lines.h"

// 1 when Return moved the position to a line's cluster, 0 when the user left
// with Esc. The screen is left for the caller to redraw.
int16_t show_list_page(const char* title, const PageLines& page);
