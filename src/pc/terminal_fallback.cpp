// Stand-in for the terminal front end's factory while it is being written:
// a weak definition that the real one replaces. It sits alone in its object
// file so that the linker takes it only when nothing else defines the name.
#include "pc/terminal/terminal_front_end.h"

namespace pc {

__attribute__((weak)) std::unique_ptr<FrontEnd> make_terminal_front_end() { return nullptr; }

}  // namespace pc
