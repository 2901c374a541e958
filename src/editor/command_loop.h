// One editor pass over the sector in the SectorBuffer: the cursor, edits in
// both panes and the dispatch of every EditorCommand. Owns only the pass's own
// state; changes DiscState position fields and the SectorBuffer, nothing else.
#pragma once
#include <cstdint>

int16_t edit_sector();
