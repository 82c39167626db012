#include "qartore/sdl/sdl.hpp"

#include "qartore/sdl/binding.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <bit>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qartore::sdl {
namespace {

std::recursive_mutex& sdl_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Holders per SDL_INIT_* bit.
std::array<std::uint32_t, 32>& hold_counts() {
  static std::array<std::uint32_t, 32> counts{};
  return counts;
}

bool anything_held() {
  for (std::uint32_t count : hold_counts()) {
    if (count > 0) return true;
  }
  return false;
}

struct ListenerEntry {
  std::uint64_t id = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::shared_ptr<EventHandler> handler;
};

struct ListenerTable {
  std::uint64_t next_id = 1;
  std::vector<ListenerEntry> entries;
};

ListenerTable& listeners() {
  static ListenerTable table;
  return table;
}

std::atomic<bool>& preload_running() {
  static std::atomic<bool> running{false};
  return running;
}

struct LoadGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool held = false;
  std::thread::id holder;
};

LoadGate& load_gate() {
  static LoadGate gate;
  return gate;
}

}  // namespace

Preload::Preload() {
  preload_running() = true;
  thread_ = std::thread([] {
    load_library();
    preload_running() = false;
  });
}

Preload::~Preload() { thread_.join(); }

bool preloading() { return preload_running(); }

void hold_loading() {
  LoadGate& gate = load_gate();
  const std::lock_guard lock(gate.mutex);
  gate.held = true;
  gate.holder = std::this_thread::get_id();
}

void allow_loading() {
  LoadGate& gate = load_gate();
  {
    const std::lock_guard lock(gate.mutex);
    gate.held = false;
  }
  gate.opened.notify_all();
}

void wait_until_loading_allowed() {
  LoadGate& gate = load_gate();
  std::unique_lock lock(gate.mutex);
  gate.opened.wait(lock, [&] { return !gate.held || gate.holder == std::this_thread::get_id(); });
}

bool run_if_free(const std::function<void()>& work) {
  const std::unique_lock lock(sdl_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return false;
  work();
  return true;
}

Exclusive::Exclusive() : lock_(sdl_mutex()) {}

std::expected<Subsystems, std::string> Subsystems::start(std::uint32_t flags) {
  const std::lock_guard lock(sdl_mutex());
  auto& counts = hold_counts();
  std::uint32_t fresh = 0;
  for (std::uint32_t bits = flags; bits != 0; bits &= bits - 1) {
    const int bit = std::countr_zero(bits);
    if (counts[bit] == 0) fresh |= 1u << bit;
  }
  if (fresh != 0) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The programs keep their own `main` (SDL_MAIN_HANDLED on Windows), so SDL
  // is told that nothing of its entry is missing.
  if (fresh != 0) SDL_SetMainReady();
  if (fresh != 0 && SDL_InitSubSystem(fresh) != 0) {
    std::string error = SDL_GetError();
    if (!anything_held()) SDL_Quit();
    return std::unexpected(std::move(error));
  }
  for (std::uint32_t bits = flags; bits != 0; bits &= bits - 1) ++counts[std::countr_zero(bits)];
  return Subsystems(flags);
}

Subsystems::Subsystems(Subsystems&& other) noexcept : flags_(std::exchange(other.flags_, 0)) {}

Subsystems& Subsystems::operator=(Subsystems&& other) noexcept {
  if (this != &other) {
    release();
    flags_ = std::exchange(other.flags_, 0);
  }
  return *this;
}

Subsystems::~Subsystems() { release(); }

void Subsystems::release() {
  if (flags_ == 0) return;
  const std::lock_guard lock(sdl_mutex());
  auto& counts = hold_counts();
  std::uint32_t ended = 0;
  for (std::uint32_t bits = flags_; bits != 0; bits &= bits - 1) {
    const int bit = std::countr_zero(bits);
    if (--counts[bit] == 0) ended |= 1u << bit;
  }
  flags_ = 0;
  if (ended != 0) SDL_QuitSubSystem(ended);
  if (!anything_held()) SDL_Quit();
}

Listener::Listener(std::uint32_t first, std::uint32_t last, EventHandler handler) {
  const std::lock_guard lock(sdl_mutex());
  auto& table = listeners();
  id_ = table.next_id++;
  table.entries.push_back({id_, first, last, std::make_shared<EventHandler>(std::move(handler))});
}

Listener::Listener(Listener&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    this->~Listener();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

Listener::~Listener() {
  if (id_ == 0) return;
  const std::lock_guard lock(sdl_mutex());
  auto& entries = listeners().entries;
  std::erase_if(entries, [&](const ListenerEntry& e) { return e.id == id_; });
  id_ = 0;
}

namespace {

void dispatch(const SDL_Event& event) {
  // A handler may add or drop listeners: it runs from a snapshot, and a
  // handler dropped meanwhile still finishes the event it is given.
  std::vector<std::shared_ptr<EventHandler>> handlers;
  for (const ListenerEntry& entry : listeners().entries) {
    if (event.type >= entry.first && event.type <= entry.last) handlers.push_back(entry.handler);
  }
  for (const auto& handler : handlers) (*handler)(event);
}

void hand_out_queue() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) dispatch(event);
}

void drain_queue() {
  SDL_PumpEvents();
  hand_out_queue();
}

}  // namespace

void drain_events() {
  const std::unique_lock lock(sdl_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  drain_queue();
}

void drain_queued_events() {
  const std::unique_lock lock(sdl_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  hand_out_queue();
}

// How long a wait sleeps at most while another thread holds SDL.
constexpr std::chrono::milliseconds busy_wait_slice{10};

std::expected<bool, std::string> wait_events(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(sdl_mutex(), std::try_to_lock);
  if (!lock.owns_lock()) {
    if (!deadline) {
      lock.lock();
    } else {
      // Only a slice at a time: a window at rest waits for hours, and the
      // input that comes meanwhile must not wait that long.
      std::this_thread::sleep_until(std::min(*deadline, std::chrono::steady_clock::now() + busy_wait_slice));
      return false;
    }
  }
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  SDL_Event event;
  int got = 0;
  if (!deadline) {
    SDL_ClearError();
    got = SDL_WaitEvent(&event);
    if (got == 0) return std::unexpected(std::string(SDL_GetError()));
  } else {
    const auto left = *deadline - std::chrono::steady_clock::now();
    const auto ms = std::max<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0);
    got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::int64_t>(ms, INT32_MAX)));
  }
  if (got != 0) dispatch(event);
  // SDL asked the system for events as the wait began, and anything that
  // came during it ended the wait: the rest is in the queue already. A
  // second pump here asked the devices and the display again for nothing,
  // once a frame in a window at rest.
  hand_out_queue();
  return got != 0;
}

}  // namespace qartore::sdl
