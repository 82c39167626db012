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

#include "qarto/editor/host_socket.hpp"
#include "qarto/editor/teletext_api.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/write.hpp"

namespace qarto::editor {

namespace {

// What one frame reads from one client at most, so a flood cannot hold up
// the frame; the rest waits in the system's buffer for the next one.
constexpr std::size_t read_per_frame = std::size_t{2} << 20;

struct Client {
  int fd = -1;
  std::string line;
  std::string pending;
  // The current line passed the limit: it is dropped up to its line break.
  bool skipping = false;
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

std::string too_long() {
  return qartore::json::write_compact(
      teletext_refusal(fmt::format("request line longer than {} bytes", teletext_request_line_limit)));
}

void answer_lines(Client& client, const RequestSocket::Answer& answer) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = client.line.find('\n', start);
    if (end == std::string::npos) break;
    std::string_view line(client.line.data() + start, end - start);
    start = end + 1;
    if (client.skipping) {
      // Its refusal has gone out already.
      client.skipping = false;
      continue;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    client.pending += line.size() > teletext_request_line_limit ? too_long() : answer(line);
    client.pending += '\n';
  }
  client.line.erase(0, start);
  // Refused as soon as it is too long, so it is never held whole.
  if (!client.skipping && client.line.size() > teletext_request_line_limit) {
    client.pending += too_long();
    client.pending += '\n';
    client.skipping = true;
  }
  if (client.skipping) client.line.clear();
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

}  // namespace

struct RequestSocket::State {
  std::filesystem::path path;
  int listener = -1;
  // The file this socket made, so that closing removes only that one.
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<Client> clients;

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
  // Never replaced: it may be another editor's socket, or anything else.
  struct stat existing {};
  if (lstat(text.c_str(), &existing) == 0) return std::unexpected(fmt::format("request socket {}: the path already exists", shown));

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

void RequestSocket::serve(const Answer& answer) {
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
    Client client;
    client.fd = fd;
    state_->clients.push_back(std::move(client));
  }
  for (Client& client : state_->clients) {
    // Lines are answered chunk by chunk, so a line over the limit is refused
    // before it is ever held whole.
    std::size_t taken = 0;
    while (taken < read_per_frame && client.pending.size() < pending_answer_limit) {
      const std::size_t before = client.line.size();
      if (!read_chunk(client)) break;
      taken += client.line.size() - before;
      answer_lines(client, answer);
    }
    send_pending(client);
  }
  std::erase_if(state_->clients, [](const Client& client) {
    const bool done = client.broken || (client.finished && client.pending.empty());
    if (done) ::close(client.fd);
    return done;
  });
}

std::size_t RequestSocket::clients() const { return state_->clients.size(); }

const std::filesystem::path& RequestSocket::path() const { return state_->path; }

}  // namespace qarto::editor
