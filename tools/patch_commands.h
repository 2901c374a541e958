// morvane-undo's patch commands: a journal's writes exported as a sector
// patch, and a patch applied to an image after its old bytes are checked,
// each sector journaled like any write so that morvane-undo can take it back.
#pragma once

// Runs `export IMAGE [N..M]` or `[--force] apply PATCH IMAGE` when the
// arguments name one: true with `status` set to the exit status (0 done, 1
// refused, 2 bad usage or a file that cannot be opened); false otherwise.
bool run_patch_command(int argc, char** argv, int& status);
