// SDL2, started in one place. SDL keeps one process-wide event queue and
// one set of subsystems; everything that uses SDL (gamepads, audio, later
// the window) starts the subsystems it needs through `Subsystems` and hears
// its events through a `Listener`, so users never start, stop or drain SDL
// behind each other's backs.
//
//   Subsystems      a counted hold on SDL_INIT_* subsystems; SDL stops with the last
//   Listener        a handler for a range of event types, registered while it lives
//   drain_events    pumps SDL and hands every queued event to its listeners
//   drain_queued_events  the same without the pump: only what is already queued
//   wait_events     the same after waiting for the first event, up to a deadline
//   Exclusive       the module's lock, for a thread that starts a subsystem of its own
//   hold_loading    holds back the loading of SDL's library; Preload loads it beside
//
// Threads: events are pumped and handed out on the main thread only, as SDL
// wants. One other thread may start and stop subsystems and open devices
// (the audio device is opened in the background, because probing every
// audio driver takes up to a tenth of a second): it holds `Exclusive` for
// the whole of that work. Every function here takes the same lock, so the
// hold counts, the listener table and SDL's own init state are never
// touched by two threads at once; the drains only try it, and while the
// other thread holds it they leave the events queued for the next drain,
// so a frame never waits for a device. Listeners run on the draining thread.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <atomic>
#include <string>
#include <thread>

namespace qartore::sdl {

// Where SDL is a shared library of the system (not on Windows, where the
// program links it), it is loaded by the first SDL call, not when the
// program starts (library_posix.cpp). Loading it (some forty libraries)
// beside other work slows that work down (the process's memory map is
// changed throughout), so the terminal game holds it back until its first
// frame is out: after `hold_loading`, the first SDL call of any thread but
// the holding one waits for `allow_loading`. A `Preload` then loads it on a
// thread of its own, so that the first call of the thread that draws
// frames (the gamepads' start) finds it loaded.
void hold_loading();
void allow_loading();

class Preload {
 public:
  Preload();
  ~Preload();
  Preload(const Preload&) = delete;
  Preload& operator=(const Preload&) = delete;

 private:
  std::thread thread_;
};

// Loads SDL's library now, where it is loaded at its first use; once.
void load_library();
// Whether a `Preload` is loading the library: a first SDL call now waits for it.
bool preloading();

class Subsystems {
 public:
  // Starts the subsystems in `flags` that nobody holds yet; the error is
  // SDL's own text ("Audio target 'x' not available"). SDL is told to leave
  // the signal handlers alone: its own would turn SIGINT and SIGTERM into a
  // quit event that nothing reads, and the hosts install their own.
  static std::expected<Subsystems, std::string> start(std::uint32_t flags);

  Subsystems() = default;
  Subsystems(Subsystems&& other) noexcept;
  Subsystems& operator=(Subsystems&& other) noexcept;
  Subsystems(const Subsystems&) = delete;
  Subsystems& operator=(const Subsystems&) = delete;
  // Stops the subsystems nobody else holds; after the last hold SDL quits
  // whole, so the next start reads its environment (SDL_AUDIODRIVER) afresh.
  ~Subsystems();

  std::uint32_t flags() const { return flags_; }

 private:
  explicit Subsystems(std::uint32_t flags) : flags_(flags) {}
  void release();
  std::uint32_t flags_ = 0;
};

// Held by a thread other than the main one for as long as it calls SDL
// (start, open, close); recursive, so it may use `Subsystems` and `Listener`
// meanwhile.
class Exclusive {
 public:
  Exclusive();
  Exclusive(const Exclusive&) = delete;
  Exclusive& operator=(const Exclusive&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// Runs `work` holding the module's lock if no other thread holds it now,
// and tells whether it ran: a thread that must not wait for another's device
// work (the main one, between frames) tries again later.
bool run_if_free(const std::function<void()>& work);

using EventHandler = std::function<void(const SDL_Event&)>;

class Listener {
 public:
  // Hears events whose type lies in first..last (SDL_EventType values, both included).
  Listener(std::uint32_t first, std::uint32_t last, EventHandler handler);
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

 private:
  std::uint64_t id_ = 0;
};

// Hands every pending SDL event, in queue order, to each listener whose range
// holds its type; events nobody listens for are dropped. Does nothing while
// SDL's event subsystem is not started, nor while another thread holds
// `Exclusive` (the events wait for the next drain).
void drain_events();

// Hands out, as `drain_events` does, only the events already queued: SDL
// is not pumped, so no device is looked for and no input read (a pump asks
// the system, a look at the queue takes a lock). Events SDL queues as they
// happen (a virtual device attached, an event pushed) are heard at once.
void drain_queued_events();

// Sleeps until an event arrives or the deadline passes (no deadline: until
// an event), then hands that event and the rest of the queue to their
// listeners as `drain_queued_events` does (SDL pumps as the wait begins). The deadline is rounded up to whole
// milliseconds, so the wait never ends just before it. False when the wait
// ended without an event; SDL's error text when waiting itself failed.
// While another thread holds `Exclusive` it sleeps to the deadline, or a
// hundredth of a second when that is sooner (no deadline: waits for the
// lock), and reports no event.
std::expected<bool, std::string> wait_events(std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace qartore::sdl
