// While the window facility looks for a display, SDL's video drivers write
// lines of their own to standard error (libwayland's "error: XDG_RUNTIME_DIR
// is invalid or not set in the environment."). They are held meanwhile:
// given back whole when a window can be opened, and when none can, only the
// game's own lines among them (those that begin with "qarto"), since the
// game's sentence then says what the drivers meant. Windows' drivers write
// nothing there, and nothing is held (driver_lines_windows.cpp).
#pragma once

namespace qarto::game_app {

class HeldDriverLines {
 public:
  HeldDriverLines();
  // Gives everything back unless `release` came first.
  ~HeldDriverLines();
  HeldDriverLines(const HeldDriverLines&) = delete;
  HeldDriverLines& operator=(const HeldDriverLines&) = delete;

  // Puts standard error back and writes the held lines to it: all of them,
  // or with `drivers_too` false only the game's own. A second call does nothing.
  void release(bool drivers_too);

 private:
  int saved_ = -1;  // standard error as it was
  int held_ = -1;   // where the lines went meanwhile
};

}  // namespace qarto::game_app
