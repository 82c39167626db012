// The Xlib functions the window host calls itself (x11_posix.cpp), bound at
// their first call as SDL's are (qartore/sdl/library_posix.cpp): a program
// that never opens a window never loads Xlib. The window's SDL loads the
// same library first, so these find the display SDL opened.
#include <X11/Xlib.h>

#include "qartore/sdl/binding.hpp"

namespace {

void* xlib() {
  static void* const library = qartore::sdl::open_library("libX11.so.6");
  return library;
}

template <auto Own>
auto x(const char* name) {
  return qartore::sdl::bound<Own>(xlib, name);
}

}  // namespace

extern "C" {

int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements) {
  return x<&XChangeProperty>("XChangeProperty")(display, w, property, type, format, mode, data, nelements);
}
int XClearWindow(Display* display, Window w) { return x<&XClearWindow>("XClearWindow")(display, w); }
int XFlush(Display* display) { return x<&XFlush>("XFlush")(display); }
Atom XInternAtom(Display* display, const char* atom_name, Bool only_if_exists) {
  return x<&XInternAtom>("XInternAtom")(display, atom_name, only_if_exists);
}
int XSetWindowBackground(Display* display, Window w, unsigned long background_pixel) {
  return x<&XSetWindowBackground>("XSetWindowBackground")(display, w, background_pixel);
}
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler) {
  return x<&XSetIOErrorHandler>("XSetIOErrorHandler")(handler);
}

}  // extern "C"
