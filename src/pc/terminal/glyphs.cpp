// CP437 glyph tables.
#include "pc/terminal/glyphs.h"

#include "pc/cp437.h"

namespace pc::terminal {

namespace {

// ASCII stand-ins for the codes outside 20h-7Eh: the control glyphs, then
// 7Fh, then 80h-FFh (accented letters lose their accents, box drawing
// becomes + - = |, shades and blocks #).
const char control_stand_ins[] = " ooVDCS.#o#mfdd*><|!PS_|^v><L-^v";
const char high_stand_ins[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><||/~o..vn2# ";

}  // namespace

char cp437_ascii(uint8_t code) {
    if (code < 0x20) return control_stand_ins[code];
    if (code < 0x7F) return static_cast<char>(code);
    if (code == 0x7F) return '^';
    return high_stand_ins[code - 0x80];
}

int unicode_to_cp437(char32_t character) {
    if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
    for (int code = 0x80; code < 0x100; ++code) {
        if (cp437_unicode[code] == character) return code;
    }
    return -1;
}

}  // namespace pc::terminal
