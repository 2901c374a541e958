// The drive letters A to P mapped from the environment: each
// MORVANE_<letter>=MAPPING (the forms of media/drive_mapping) opened and put
// in the PC's drive table. Touches no PC state other than that table.
#pragma once
#include <string>

namespace pc {

// Maps every MORVANE_A .. MORVANE_P. Returns the number of drives mapped,
// or -1 with `message` holding what went wrong and how to map a drive (also
// when no drive is mapped at all, by the environment or before it).
int map_drives_from_environment(std::string& message);

}  // namespace pc
