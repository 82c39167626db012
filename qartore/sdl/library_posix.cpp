// SDL2 loaded at its first use rather than at the program's start. SDL2
// brings some forty-five libraries of its own (X11, Wayland, PulseAudio,
// D-Bus, ...), and the system's loader spent more time on them than on all
// the rest of the program before its `main`; the terminal game needs them
// only for gamepads and sound, which start beside its first frames. Every
// SDL function the programs call is defined here, and forwards to the
// library's own, looked up at its first call. A function missing here fails
// the link, not the run.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <string>

#include "qartore/core/fatal.hpp"
#include "qartore/sdl/binding.hpp"
#include "qartore/sdl/sdl.hpp"

namespace qartore::sdl {

// RTLD_NOW resolves what the library needs while it loads, so a broken installation stops here
// with a message and not in the middle of some later call. RTLD_LOCAL keeps its names out of the
// global scope: they are reached only through the returned handle.
void* open_library(const char* soname) {
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror clears its text as it returns it, so it is read once and kept. It may return null,
    // which must not be added to a std::string.
    const char* error = ::dlerror();
    core::fatal(std::string("cannot load ") + soname + ": " + (error != nullptr ? error : "unknown error"));
  }
  // Never null here, so callers pass the handle on unchecked.
  return library;
}

// Searching by handle looks in that library and what it depends on, not in the program. That
// matters because the program defines functions of the same names: a global search could find the
// forwarder itself, which would then call itself without end.
void* find_symbol(void* library, const char* name) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) core::fatal(std::string("missing library function ") + name);
  return symbol;
}

// Only the loading is wanted, so the handle is dropped; sdl_library keeps it. Each function is
// still looked up at its own first call.
void load_library() { (void)sdl_library(); }

void* sdl_library() {
  // Asked once per SDL function, at its first call.
  wait_until_loading_allowed();
  // The static is initialised by one thread while others that reach it wait, so the library is
  // opened once. The wait above stays outside that initialisation: a thread held at the gate
  // inside it would also block the holding thread when that one came to load. The soname is the
  // runtime one; the plain .so link usually comes only with development packages.
  static void* const library = open_library("libSDL2-2.0.so.0");
  return library;
}

namespace {

// `Own` gives the pointer type, and its value makes one instantiation, hence one stored pointer,
// per function. The type alone would not do: SDL_GetWindowSize and SDL_GetWindowMinimumSize have
// the same type, would share one static, and both would call whichever was looked up first.
// Nothing checks that `name` matches `Own`, so the two must be written alike.
template <auto Own>
auto sdl(const char* name) {
  // sdl_library is passed, not called: it runs only while the pointer is being found, so later
  // calls skip the gate and the lookup.
  return bound<Own>(sdl_library, name);
}

}  // namespace
}  // namespace qartore::sdl

using qartore::sdl::sdl;

extern "C" {

// The SDL header declares this function too, so a signature that differs from it does not compile.
// Inside the body the address names this forwarder and serves only as type and key; the call goes
// through the pointer found in the library.
int SDLCALL SDL_BuildAudioCVT(SDL_AudioCVT* cvt, SDL_AudioFormat src_format, Uint8 src_channels, int src_rate,
                              SDL_AudioFormat dst_format, Uint8 dst_channels, int dst_rate) {
  return sdl<&SDL_BuildAudioCVT>("SDL_BuildAudioCVT")(cvt, src_format, src_channels, src_rate, dst_format, dst_channels,
                                                      dst_rate);
}
void SDLCALL SDL_ClearError(void) { sdl<&SDL_ClearError>("SDL_ClearError")(); }
void SDLCALL SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { sdl<&SDL_CloseAudioDevice>("SDL_CloseAudioDevice")(dev); }
int SDLCALL SDL_ConvertAudio(SDL_AudioCVT* cvt) { return sdl<&SDL_ConvertAudio>("SDL_ConvertAudio")(cvt); }
SDL_Surface* SDLCALL SDL_CreateRGBSurfaceWithFormat(Uint32 flags, int width, int height, int depth, Uint32 format) {
  return sdl<&SDL_CreateRGBSurfaceWithFormat>("SDL_CreateRGBSurfaceWithFormat")(flags, width, height, depth, format);
}
// The surface uses the caller's pixels without copying them, so they must outlive it.
SDL_Surface* SDLCALL SDL_CreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int depth, int pitch,
                                                        Uint32 format) {
  return sdl<&SDL_CreateRGBSurfaceWithFormatFrom>("SDL_CreateRGBSurfaceWithFormatFrom")(pixels, width, height, depth,
                                                                                        pitch, format);
}
// The three-parameter form; on Windows SDL's header gives this function further parameters.
SDL_Thread* SDLCALL SDL_CreateThread(SDL_ThreadFunction fn, const char* name, void* data) {
  return sdl<&SDL_CreateThread>("SDL_CreateThread")(fn, name, data);
}
SDL_Window* SDLCALL SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
  return sdl<&SDL_CreateWindow>("SDL_CreateWindow")(title, x, y, w, h, flags);
}
void SDLCALL SDL_DestroyWindow(SDL_Window* window) { sdl<&SDL_DestroyWindow>("SDL_DestroyWindow")(window); }
int SDLCALL SDL_FillRect(SDL_Surface* dst, const SDL_Rect* rect, Uint32 color) {
  return sdl<&SDL_FillRect>("SDL_FillRect")(dst, rect, color);
}
void SDLCALL SDL_FreeSurface(SDL_Surface* surface) { sdl<&SDL_FreeSurface>("SDL_FreeSurface")(surface); }
void SDLCALL SDL_FreeWAV(Uint8* audio_buf) { sdl<&SDL_FreeWAV>("SDL_FreeWAV")(audio_buf); }
void SDLCALL SDL_GameControllerClose(SDL_GameController* gamecontroller) {
  sdl<&SDL_GameControllerClose>("SDL_GameControllerClose")(gamecontroller);
}
SDL_Joystick* SDLCALL SDL_GameControllerGetJoystick(SDL_GameController* gamecontroller) {
  return sdl<&SDL_GameControllerGetJoystick>("SDL_GameControllerGetJoystick")(gamecontroller);
}
SDL_GameController* SDLCALL SDL_GameControllerOpen(int joystick_index) {
  return sdl<&SDL_GameControllerOpen>("SDL_GameControllerOpen")(joystick_index);
}
const char* SDLCALL SDL_GetCurrentAudioDriver(void) {
  return sdl<&SDL_GetCurrentAudioDriver>("SDL_GetCurrentAudioDriver")();
}
const char* SDLCALL SDL_GetCurrentVideoDriver(void) {
  return sdl<&SDL_GetCurrentVideoDriver>("SDL_GetCurrentVideoDriver")();
}
// The name written to `name` is allocated by SDL and goes back through SDL_free.
int SDLCALL SDL_GetDefaultAudioInfo(char** name, SDL_AudioSpec* spec, int iscapture) {
  return sdl<&SDL_GetDefaultAudioInfo>("SDL_GetDefaultAudioInfo")(name, spec, iscapture);
}
// The text lies in SDL's own storage and a later SDL call may change it, so Subsystems::start
// copies it before it calls SDL_Quit.
const char* SDLCALL SDL_GetError(void) { return sdl<&SDL_GetError>("SDL_GetError")(); }
const char* SDLCALL SDL_GetHint(const char* name) { return sdl<&SDL_GetHint>("SDL_GetHint")(name); }
const char* SDLCALL SDL_GetKeyName(SDL_Keycode key) { return sdl<&SDL_GetKeyName>("SDL_GetKeyName")(key); }
int SDLCALL SDL_GetNumAudioDevices(int iscapture) {
  return sdl<&SDL_GetNumAudioDevices>("SDL_GetNumAudioDevices")(iscapture);
}
SDL_Renderer* SDLCALL SDL_GetRenderer(SDL_Window* window) { return sdl<&SDL_GetRenderer>("SDL_GetRenderer")(window); }
SDL_Window* SDLCALL SDL_GetWindowFromID(Uint32 id) { return sdl<&SDL_GetWindowFromID>("SDL_GetWindowFromID")(id); }
Uint32 SDLCALL SDL_GetWindowID(SDL_Window* window) { return sdl<&SDL_GetWindowID>("SDL_GetWindowID")(window); }
void SDLCALL SDL_GetWindowMinimumSize(SDL_Window* window, int* w, int* h) {
  sdl<&SDL_GetWindowMinimumSize>("SDL_GetWindowMinimumSize")(window, w, h);
}
void SDLCALL SDL_GetWindowSize(SDL_Window* window, int* w, int* h) {
  sdl<&SDL_GetWindowSize>("SDL_GetWindowSize")(window, w, h);
}
// Newer than most functions here. An SDL2 library without it still loads, and the program stops
// only when this is first called, with "missing library function SDL_GetWindowSizeInPixels".
void SDLCALL SDL_GetWindowSizeInPixels(SDL_Window* window, int* w, int* h) {
  sdl<&SDL_GetWindowSizeInPixels>("SDL_GetWindowSizeInPixels")(window, w, h);
}
SDL_Surface* SDLCALL SDL_GetWindowSurface(SDL_Window* window) {
  return sdl<&SDL_GetWindowSurface>("SDL_GetWindowSurface")(window);
}
// Forwards `info` as it is: the caller must have filled in its version, by which SDL judges the
// layout.
SDL_bool SDLCALL SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  return sdl<&SDL_GetWindowWMInfo>("SDL_GetWindowWMInfo")(window, info);
}
int SDLCALL SDL_InitSubSystem(Uint32 flags) { return sdl<&SDL_InitSubSystem>("SDL_InitSubSystem")(flags); }
SDL_bool SDLCALL SDL_IsGameController(int joystick_index) {
  return sdl<&SDL_IsGameController>("SDL_IsGameController")(joystick_index);
}
int SDLCALL SDL_JoystickAttachVirtual(SDL_JoystickType type, int naxes, int nbuttons, int nhats) {
  return sdl<&SDL_JoystickAttachVirtual>("SDL_JoystickAttachVirtual")(type, naxes, nbuttons, nhats);
}
void SDLCALL SDL_JoystickClose(SDL_Joystick* joystick) { sdl<&SDL_JoystickClose>("SDL_JoystickClose")(joystick); }
int SDLCALL SDL_JoystickDetachVirtual(int device_index) {
  return sdl<&SDL_JoystickDetachVirtual>("SDL_JoystickDetachVirtual")(device_index);
}
SDL_JoystickID SDLCALL SDL_JoystickInstanceID(SDL_Joystick* joystick) {
  return sdl<&SDL_JoystickInstanceID>("SDL_JoystickInstanceID")(joystick);
}
SDL_Joystick* SDLCALL SDL_JoystickOpen(int device_index) {
  return sdl<&SDL_JoystickOpen>("SDL_JoystickOpen")(device_index);
}
int SDLCALL SDL_JoystickSetVirtualAxis(SDL_Joystick* joystick, int axis, Sint16 value) {
  return sdl<&SDL_JoystickSetVirtualAxis>("SDL_JoystickSetVirtualAxis")(joystick, axis, value);
}
int SDLCALL SDL_JoystickSetVirtualButton(SDL_Joystick* joystick, int button, Uint8 value) {
  return sdl<&SDL_JoystickSetVirtualButton>("SDL_JoystickSetVirtualButton")(joystick, button, value);
}
// The SDL_LoadWAV macro also calls SDL_RWFromFile, which has no forwarder here, so using it would
// fail the link. SDL_RWFromConstMem supplies a source in memory instead.
SDL_AudioSpec* SDLCALL SDL_LoadWAV_RW(SDL_RWops* src, int freesrc, SDL_AudioSpec* spec, Uint8** audio_buf,
                                      Uint32* audio_len) {
  return sdl<&SDL_LoadWAV_RW>("SDL_LoadWAV_RW")(src, freesrc, spec, audio_buf, audio_len);
}
SDL_AudioDeviceID SDLCALL SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                              SDL_AudioSpec* obtained, int allowed_changes) {
  return sdl<&SDL_OpenAudioDevice>("SDL_OpenAudioDevice")(device, iscapture, desired, obtained, allowed_changes);
}
void SDLCALL SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
  sdl<&SDL_PauseAudioDevice>("SDL_PauseAudioDevice")(dev, pause_on);
}
// Looks at the queue without pumping; hand_out_queue takes one event per call until the result is
// no longer positive.
int SDLCALL SDL_PeepEvents(SDL_Event* events, int numevents, SDL_eventaction action, Uint32 minType, Uint32 maxType) {
  return sdl<&SDL_PeepEvents>("SDL_PeepEvents")(events, numevents, action, minType, maxType);
}
void SDLCALL SDL_PumpEvents(void) { sdl<&SDL_PumpEvents>("SDL_PumpEvents")(); }
int SDLCALL SDL_PushEvent(SDL_Event* event) { return sdl<&SDL_PushEvent>("SDL_PushEvent")(event); }
// Ends SDL's subsystems but leaves the library loaded, so the pointers already found stay valid
// for the next start.
void SDLCALL SDL_Quit(void) { sdl<&SDL_Quit>("SDL_Quit")(); }
void SDLCALL SDL_QuitSubSystem(Uint32 flags) { sdl<&SDL_QuitSubSystem>("SDL_QuitSubSystem")(flags); }
SDL_RWops* SDLCALL SDL_RWFromConstMem(const void* mem, int size) {
  return sdl<&SDL_RWFromConstMem>("SDL_RWFromConstMem")(mem, size);
}
Uint32 SDLCALL SDL_RegisterEvents(int numevents) { return sdl<&SDL_RegisterEvents>("SDL_RegisterEvents")(numevents); }
// Subsystems::start calls this before anything else of SDL, so the library is often loaded here,
// with the module's lock held; drains on another thread then return at once.
SDL_bool SDLCALL SDL_SetHint(const char* name, const char* value) {
  return sdl<&SDL_SetHint>("SDL_SetHint")(name, value);
}
void SDLCALL SDL_SetMainReady(void) { sdl<&SDL_SetMainReady>("SDL_SetMainReady")(); }
void SDLCALL SDL_SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
  sdl<&SDL_SetWindowIcon>("SDL_SetWindowIcon")(window, icon);
}
void SDLCALL SDL_SetWindowMinimumSize(SDL_Window* window, int min_w, int min_h) {
  sdl<&SDL_SetWindowMinimumSize>("SDL_SetWindowMinimumSize")(window, min_w, min_h);
}
void SDLCALL SDL_SetWindowPosition(SDL_Window* window, int x, int y) {
  sdl<&SDL_SetWindowPosition>("SDL_SetWindowPosition")(window, x, y);
}
void SDLCALL SDL_SetWindowSize(SDL_Window* window, int w, int h) {
  sdl<&SDL_SetWindowSize>("SDL_SetWindowSize")(window, w, h);
}
void SDLCALL SDL_TLSCleanup(void) { sdl<&SDL_TLSCleanup>("SDL_TLSCleanup")(); }
int SDLCALL SDL_UpdateWindowSurface(SDL_Window* window) {
  return sdl<&SDL_UpdateWindowSurface>("SDL_UpdateWindowSurface")(window);
}
int SDLCALL SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int numrects) {
  return sdl<&SDL_UpdateWindowSurfaceRects>("SDL_UpdateWindowSurfaceRects")(window, rects, numrects);
}
// SDL_BlitSurface is a macro for this name, so blits written that way arrive here.
int SDLCALL SDL_UpperBlit(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  return sdl<&SDL_UpperBlit>("SDL_UpperBlit")(src, srcrect, dst, dstrect);
}
int SDLCALL SDL_WaitEvent(SDL_Event* event) { return sdl<&SDL_WaitEvent>("SDL_WaitEvent")(event); }
// Returns 0 both when time runs out and on an error, so wait_events reports either as no event.
// The timeout is an int, which is why the caller caps its milliseconds.
int SDLCALL SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
  return sdl<&SDL_WaitEventTimeout>("SDL_WaitEventTimeout")(event, timeout);
}
void SDLCALL SDL_WaitThread(SDL_Thread* thread, int* status) { sdl<&SDL_WaitThread>("SDL_WaitThread")(thread, status); }
// Even this question loads the library or waits at the gate: a drain before any start does so.
Uint32 SDLCALL SDL_WasInit(Uint32 flags) { return sdl<&SDL_WasInit>("SDL_WasInit")(flags); }
// Memory that SDL allocated must return to SDL's allocator, which need not be the program's own.
void SDLCALL SDL_free(void* mem) { sdl<&SDL_free>("SDL_free")(mem); }

}  // extern "C"
