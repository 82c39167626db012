// The transport of the teletext request interface: `qarto-editor
// --request-socket PATH` listens on a Unix stream socket, one JSON request
// per line in, one answer per line out. The editor polls it once a frame on
// its own thread, so a request runs between two frames, never beside one.
// A frame answers requests only while its time budget lasts (at least one,
// so every client moves on), taking the clients in turn; the rest wait in
// order for the next frame, so a flood of costly requests cannot freeze the
// person's screen or starve another client. An answer may also come later
// (work done on another thread): the frames go on, each asking for it, and
// that client's next requests wait behind it, so its answers stay in order.
//
// Only the user running the editor may drive it: the socket file is created
// readable and writable by its owner alone, and every connection's peer
// credentials are checked, so a loosened file still lets nobody else in. An
// existing path is refused, never replaced, except a socket that refuses a
// connection: that is a dead editor's, left by a kill, and is removed. A
// folder that others may write without the sticky bit is refused, as anyone
// could swap the file there. At most `client_limit` clients are served; one
// more is told so and closed, so idle clients cannot use up the editor's
// file descriptors. A line longer than 1 MiB is refused with one answer and
// skipped; a client that leaves mid-line is dropped with its partial line.
// The file is removed when the socket closes.
//
// The socket is a POSIX facility (host_socket_posix.cpp); on Windows opening
// one is refused (host_socket_windows.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qarto::editor {

class RequestSocket {
 public:
  // An answer not ready yet: asked once a frame until it gives the line.
  using Later = std::function<std::optional<std::string>()>;
  // One line without a line break, now or later.
  struct Reply {
    Reply(std::string line) : now(std::move(line)) {}
    Reply(Later later) : later(std::move(later)) {}
    std::string now;
    Later later;
  };
  // Gives the answer to one request line (without its line break).
  using Answer = std::function<Reply(std::string_view line)>;

  // The most a client may have waiting for it to read; past it, nothing more
  // is read from that client until it catches up.
  static constexpr std::size_t pending_answer_limit = std::size_t{8} << 20;

  // Connections served at once.
  static constexpr std::size_t client_limit = 64;
  // What one frame spends on requests, beyond the one request it always answers.
  static constexpr std::chrono::milliseconds frame_budget{4};

  static std::expected<RequestSocket, std::string> open(const std::filesystem::path& path);

  RequestSocket(RequestSocket&&) noexcept;
  RequestSocket& operator=(RequestSocket&&) noexcept;
  // Closes every connection and removes the socket file, unless something
  // else has taken its place since.
  ~RequestSocket();

  // Without blocking: takes new connections, collects the later answers that
  // are ready, reads what arrived, answers whole lines in arrival order, the
  // clients in turn, until `budget` has passed (one line at least, when any
  // waits), and sends what the clients will take now. The lines not
  // answered wait for the next call, as do the clients waiting for a later
  // answer.
  void serve(const Answer& answer, std::chrono::nanoseconds budget = frame_budget);
  // Connections being served.
  std::size_t clients() const;
  const std::filesystem::path& path() const;

 private:
  struct State;
  explicit RequestSocket(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qarto::editor
