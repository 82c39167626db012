// On Windows the program links SDL2 itself: nothing is loaded later.
#include "qartore/sdl/sdl.hpp"

namespace qartore::sdl {

void load_library() {}

}  // namespace qartore::sdl
