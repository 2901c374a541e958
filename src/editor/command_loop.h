// One editor pass over the sector in the SectorBuffer.
#pragma once
#include <cstdint>

int16_t edit_sector();
void advance_offset(uint16_t& offset);
void retreat_offset(uint16_t& offset);
