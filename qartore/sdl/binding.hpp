// Functions of a system library bound at their first call rather than when
// the program starts (SDL2 and Xlib, see library_posix.cpp): a function of
// ours with the library function's own name and type forwards to it.
#pragma once

namespace qartore::sdl {

// Loads the library once per call site that keeps it; the program stops
// with the loader's own text when the library cannot be loaded, as it did
// when the system's loader could not find it at the start.
void* open_library(const char* soname);
// The library's function `name`; the program stops when it has none.
void* find_symbol(void* library, const char* name);
// SDL2's library, loaded at the first call (which waits while its loading
// is held back: `hold_loading` in sdl.hpp).
void* sdl_library();
// Returns at once unless another thread holds the loading back: then when it lets go.
void wait_until_loading_allowed();

// The function `name` of the library `library()` gives, of the same type as
// `Own` (the forwarding function of that name), found once.
template <auto Own>
auto bound(void* (*library)(), const char* name) {
  static const auto function = reinterpret_cast<decltype(Own)>(find_symbol(library(), name));
  return function;
}

}  // namespace qartore::sdl
