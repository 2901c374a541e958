// The long-name entries a directory may hold before a short entry: slots of
// attribute 0Fh that carry parts of the long name. Only what the editor
// needs to tell them apart is here; the names themselves are not read.
#pragma once
#include <cstdint>

// The attribute that marks a long-name slot.
constexpr uint8_t attribute_long_name = 0x0F;
// The first byte of a live slot: its part number in the low five bits.
constexpr uint8_t long_name_part_mask = 0x1F;
