// The request socket on POSIX systems: a non-blocking listening socket and
// non-blocking connections, each with its unfinished line and the answers it
// has not read yet.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "qarto/editor/host/host_socket.hpp"
#include "qarto/editor/teletext/teletext_api.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/write.hpp"

namespace qarto::editor {

namespace {

struct Client {
  int fd = -1;
  // What arrived and is not answered yet; `taken` bytes of it are done with.
  std::string line;
  std::size_t taken = 0;
  std::string pending;
  // The current line passed the limit: it is dropped up to its line break.
  bool skipping = false;
  // The answer it waits for before its next line is taken.
  RequestSocket::Later waiting;
  // The client closed its side: answer what it sent whole, then let it go.
  bool finished = false;
  bool broken = false;
};

// The peer runs as the user running the editor.
bool peer_is_owner(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) return false;
  return credentials.uid == geteuid();
}

// One chunk of what the client sent; false when there is nothing more now.
bool read_chunk(Client& client) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      client.line.erase(0, client.taken);
      client.taken = 0;
      client.line.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0) {
      client.finished = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      client.broken = true;
    }
    return false;
  }
}

std::string refusal_line(std::string_view error) {
  return qartore::json::write_compact(teletext_refusal(error)) + '\n';
}

std::string too_long() {
  return refusal_line(fmt::format("request line longer than {} bytes", teletext_request_line_limit));
}

// The later answer the client waits for, once it is ready; true when the
// client waits no more.
bool collect_waiting(Client& client) {
  if (!client.waiting) return true;
  auto line = client.waiting();
  if (!line) return false;
  client.pending += *line;
  client.pending += '\n';
  client.waiting = nullptr;
  return true;
}

// Answers the client's next whole line, reading only as much as that needs,
// so a client's backlog waits in the system's buffer rather than here. False
// when no whole line is there yet (or the client may not take more answers,
// or waits for a later one).
bool answer_next(Client& client, const RequestSocket::Answer& answer) {
  while (!client.broken && client.pending.size() < RequestSocket::pending_answer_limit) {
    if (!collect_waiting(client)) return false;
    const std::size_t end = client.line.find('\n', client.taken);
    if (end != std::string::npos) {
      std::string_view line(client.line.data() + client.taken, end - client.taken);
      client.taken = end + 1;
      if (client.skipping) {
        // Its refusal has gone out already.
        client.skipping = false;
        continue;
      }
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() > teletext_request_line_limit) {
        client.pending += too_long();
      } else if (auto reply = answer(line); reply.later) {
        client.waiting = std::move(reply.later);
      } else {
        client.pending += reply.now;
        client.pending += '\n';
      }
      return true;
    }
    if (client.skipping) {
      client.line.clear();
      client.taken = 0;
    } else if (client.line.size() - client.taken > teletext_request_line_limit) {
      // Refused as soon as it is too long, so it is never held whole.
      client.pending += too_long();
      client.skipping = true;
      client.line.clear();
      client.taken = 0;
      return true;
    }
    if (client.finished || !read_chunk(client)) return false;
  }
  return false;
}

void send_pending(Client& client) {
  while (!client.pending.empty()) {
    const ssize_t sent = send(client.fd, client.pending.data(), client.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      client.pending.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) client.broken = true;
    return;
  }
}

// Whether an editor still listens on the socket file at `address`: a dead
// one's file refuses the connection.
bool listened_on(const sockaddr_un& address) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;
  const int connected = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const bool refused = connected != 0 && errno == ECONNREFUSED;
  ::close(probe);
  return !refused;
}

// Others may write into the folder and nothing keeps them from replacing
// what is in it.
bool folder_open_to_others(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

}  // namespace

struct RequestSocket::State {
  std::filesystem::path path;
  int listener = -1;
  // The file this socket made, so that closing removes only that one.
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<Client> clients;
  std::size_t next_turn = 0;

  ~State() {
    for (const Client& client : clients) ::close(client.fd);
    if (listener < 0) return;
    ::close(listener);
    struct stat now {};
    if (lstat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode) ::unlink(path.c_str());
  }
};

RequestSocket::RequestSocket(std::unique_ptr<State> state) : state_(std::move(state)) {}
RequestSocket::RequestSocket(RequestSocket&&) noexcept = default;
RequestSocket& RequestSocket::operator=(RequestSocket&&) noexcept = default;
RequestSocket::~RequestSocket() = default;

std::expected<RequestSocket, std::string> RequestSocket::open(const std::filesystem::path& path) {
  const std::string shown = qartore::core::lossy_utf8(path.string());
  const auto failed = [&](std::string_view what) {
    return std::unexpected(fmt::format("request socket {}: {}: {}", shown, what, std::strerror(errno)));
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path || text.find('\0') != std::string::npos) {
    return std::unexpected(fmt::format("request socket {}: not a usable socket path", shown));
  }
  std::memcpy(address.sun_path, text.data(), text.size());
  if (folder_open_to_others(path)) {
    return std::unexpected(
        fmt::format("request socket {}: its folder can be written by others and has no sticky bit", shown));
  }
  // Never replaced: it may be another editor's socket, or anything else.
  struct stat existing {};
  if (lstat(text.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || listened_on(address)) {
      return std::unexpected(fmt::format("request socket {}: the path already exists", shown));
    }
    if (unlink(text.c_str()) != 0 && errno != ENOENT) return failed("removing the dead socket");
  }

  auto state = std::make_unique<State>();
  state->path = path;
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) return failed("socket");
  // The file is born owner-only: no moment in which another user may connect.
  const mode_t previous = umask(0177);
  const int bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(previous);
  if (bound != 0) {
    auto error = failed("bind");
    ::close(listener);
    return error;
  }
  state->listener = listener;
  struct stat made {};
  if (lstat(text.c_str(), &made) != 0) return failed("stat");
  state->device = made.st_dev;
  state->inode = made.st_ino;
  if (chmod(text.c_str(), 0600) != 0) return failed("chmod");
  if (listen(listener, 16) != 0) return failed("listen");
  return RequestSocket(std::move(state));
}

void RequestSocket::serve(const Answer& answer, std::chrono::nanoseconds budget) {
  for (;;) {
    const int fd = accept4(state_->listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    if (!peer_is_owner(fd)) {
      ::close(fd);
      continue;
    }
    if (state_->clients.size() >= client_limit) {
      const std::string refused = refusal_line(fmt::format("too many request clients (at most {})", client_limit));
      (void)send(fd, refused.data(), refused.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      ::close(fd);
      continue;
    }
    Client client;
    client.fd = fd;
    state_->clients.push_back(std::move(client));
  }
  auto& clients = state_->clients;
  for (Client& client : clients) collect_waiting(client);
  // The clients in turn, one line each, starting after the last one served,
  // so a client with a long queue holds up the others by one line at most.
  const auto started = std::chrono::steady_clock::now();
  bool answered_any = false;
  for (bool progressed = !clients.empty(); progressed;) {
    progressed = false;
    for (std::size_t turn = 0; turn < clients.size(); ++turn) {
      if (answered_any && std::chrono::steady_clock::now() - started >= budget) break;
      const std::size_t index = state_->next_turn % clients.size();
      state_->next_turn = index + 1;
      if (answer_next(clients[index], answer)) progressed = answered_any = true;
    }
    if (answered_any && std::chrono::steady_clock::now() - started >= budget) break;
  }
  for (Client& client : clients) send_pending(client);
  const std::size_t before = clients.size();
  std::erase_if(clients, [](const Client& client) {
    const bool whole_lines_left = client.line.find('\n', client.taken) != std::string::npos;
    const bool done =
        client.broken || (client.finished && !whole_lines_left && client.pending.empty() && !client.waiting);
    if (done) ::close(client.fd);
    return done;
  });
  if (clients.size() != before) state_->next_turn = 0;
}

std::size_t RequestSocket::clients() const { return state_->clients.size(); }

const std::filesystem::path& RequestSocket::path() const { return state_->path; }

}  // namespace qarto::editor
