// The request socket: the file's rights, refusing an existing path but
// clearing a dead editor's socket, the folder's rights, one answer per line
// in order, the frame's time budget shared by the clients in turn, the client
// limit, the line limit, a client leaving mid-line, peers of another user,
// and the file gone when the socket closes, answers that come later. Answers
// come from a probe that echoes the line, so only the transport is under
// test, but for one burst of snapshots answered by the editor itself.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "qarto/editor/host/host.hpp"
#include "qarto/editor/host/host_socket.hpp"
#include "qarto/editor/teletext/teletext_api.hpp"
#include "qartore/image/image.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using qarto::editor::RequestSocket;

int socket_client(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    ASSERT_GT(sent, 0);
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
}

struct SocketTest : ::testing::Test {
  qarto::testing::TempDir folder;
  std::filesystem::path path = folder / "requests.sock";
  std::vector<std::string> lines;
  RequestSocket::Answer echo = [this](std::string_view line) {
    lines.emplace_back(line);
    return "answer to " + std::string(line.substr(0, 30));
  };

  // Serves until `count` answer lines have reached the client (or 5 s pass).
  std::string exchange(RequestSocket& socket, int fd, std::size_t count) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) < count &&
           std::chrono::steady_clock::now() < until) {
      socket.serve(echo);
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
  }
};

TEST(EditorArgsSocket, TheSocketOptionTakesOnePath) {
  using qarto::editor::parse_editor_args;
  const auto given = parse_editor_args(std::vector<std::string>{"--request-socket", "/run/e.sock", "--root", "r", "scenes/doc.json"});
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(given->request_socket, std::filesystem::path("/run/e.sock"));
  EXPECT_EQ(given->root, std::filesystem::path("r"));
  EXPECT_EQ(parse_editor_args(std::vector<std::string>{"scenes/doc.json"})->request_socket, std::nullopt);
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
      {{"--request-socket"}, "--request-socket needs a path"},
      {{"--request-socket", ""}, "--request-socket needs a path"},
      {{"--request-socket", "a", "--request-socket", "b"}, "--request-socket given twice"},
  };
  for (const auto& [arguments, refusal] : refused) {
    const auto parsed = parse_editor_args(arguments);
    ASSERT_FALSE(parsed) << arguments.size();
    EXPECT_EQ(parsed.error(), refusal);
  }
}

TEST_F(SocketTest, TheFileIsTheOwnersAloneAndGoesWithTheSocket) {
  {
    auto socket = RequestSocket::open(path);
    ASSERT_TRUE(socket) << socket.error();
    struct stat made {};
    ASSERT_EQ(::lstat(path.c_str(), &made), 0);
    EXPECT_TRUE(S_ISSOCK(made.st_mode));
    EXPECT_EQ(made.st_mode & 0777, 0600u);
    EXPECT_EQ(made.st_uid, ::geteuid());

    auto again = RequestSocket::open(path);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "request socket " + path.string() + ": the path already exists");
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << "removed on close";

  // Anything already at the path stays as it was.
  qarto::testing::write_file(path, "keep");
  EXPECT_FALSE(RequestSocket::open(path));
  EXPECT_EQ(qarto::testing::file_text(path), "keep");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(folder / "elsewhere", path);
  EXPECT_FALSE(RequestSocket::open(path));
  EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));

  EXPECT_FALSE(RequestSocket::open(folder / std::string(200, 'n'))) << "longer than a socket address holds";
}

TEST_F(SocketTest, OneAnswerPerLineInOrder) {
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  const int fd = socket_client(path);
  ASSERT_GE(fd, 0);
  send_all(fd, "first\nsecond\r\n\nthird, in two par");
  EXPECT_EQ(exchange(*socket, fd, 3), "answer to first\nanswer to second\nanswer to \n");
  send_all(fd, "ts\n");
  EXPECT_EQ(exchange(*socket, fd, 1), "answer to third, in two parts\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "third, in two parts"}));
  ::close(fd);
}

TEST_F(SocketTest, ALineOverTheLimitIsRefusedOnceAndSkipped) {
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  const int fd = socket_client(path);
  ASSERT_GE(fd, 0);
  // The writer runs beside the serving loop: the long line fills the system's buffer.
  std::thread writer([&] { send_all(fd, std::string(qarto::editor::teletext_request_line_limit + 10, 'x') + "\nafter\n"); });
  const std::string got = exchange(*socket, fd, 2);
  writer.join();
  EXPECT_EQ(got, "{\"error\":\"request line longer than 1048576 bytes\",\"ok\":false}\nanswer to after\n");
  ASSERT_EQ(lines.size(), 1u) << "the long line never reached the answer";
  EXPECT_EQ(lines[0], "after");
  ::close(fd);

  // A line of exactly the limit is still a line.
  const int second = socket_client(path);
  std::thread exact([&] { send_all(second, std::string(qarto::editor::teletext_request_line_limit, 'y') + "\n"); });
  EXPECT_EQ(exchange(*socket, second, 1), "answer to " + std::string(30, 'y') + "\n");
  exact.join();
  ::close(second);
}

TEST_F(SocketTest, AClientThatLeavesMidLineIsDropped) {
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  const int leaving = socket_client(path);
  const int staying = socket_client(path);
  send_all(leaving, "whole\nhalf a li");
  ::shutdown(leaving, SHUT_WR);
  EXPECT_EQ(exchange(*socket, leaving, 1), "answer to whole\n") << "what came whole is answered";
  ::close(leaving);
  send_all(staying, "still here\n");
  EXPECT_EQ(exchange(*socket, staying, 1), "answer to still here\n");
  socket->serve(echo);
  EXPECT_EQ(socket->clients(), 1u);
  EXPECT_EQ(lines, (std::vector<std::string>{"whole", "still here"}));
  ::close(staying);
}

TEST_F(SocketTest, PeersOfAnotherUserAreNotServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  const uid_t nobody = 65534;
  // Run as another user, report in the exit status: 0 refused by the file's
  // rights, 1 connected, 2 connected and answered.
  const auto attempt = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(9);
      const int fd = socket_client(path);
      if (fd < 0) ::_exit(0);
      (void)::send(fd, "hello\n", 6, MSG_NOSIGNAL);
      char buffer[64];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      ::_exit(n > 0 ? 2 : 1);
    }
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
      socket->serve(echo);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ::chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(attempt(), 0) << "the owner-only file keeps it out";
  // Loosened by hand, the file lets it connect, and the credentials check drops it.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EQ(attempt(), 1);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(socket->clients(), 0u);
}

TEST_F(SocketTest, ADeadEditorsSocketIsClearedAndAnOpenFolderRefused) {
  // What a killed editor leaves: a socket file nobody listens on.
  {
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
  }
  ASSERT_TRUE(std::filesystem::is_socket(path));
  {
    auto socket = RequestSocket::open(path);
    ASSERT_TRUE(socket) << socket.error();
    const int fd = socket_client(path);
    ASSERT_GE(fd, 0) << "the new socket listens";
    send_all(fd, "hello\n");
    EXPECT_EQ(exchange(*socket, fd, 1), "answer to hello\n");
    ::close(fd);
  }

  // A folder anyone may write is refused unless the sticky bit keeps others'
  // files apart; group writing counts as others too.
  const auto open_folder = folder / "shared";
  std::filesystem::create_directory(open_folder);
  for (const auto& [mode, usable] : std::vector<std::pair<mode_t, bool>>{
           {0777, false}, {0770, false}, {01777, true}, {0700, true}, {0755, true}}) {
    ASSERT_EQ(::chmod(open_folder.c_str(), mode), 0);
    auto socket = RequestSocket::open(open_folder / "e.sock");
    EXPECT_EQ(bool(socket), usable) << std::oct << mode;
    if (!usable && !socket) {
      EXPECT_EQ(socket.error(), "request socket " + (open_folder / "e.sock").string() +
                                    ": its folder can be written by others and has no sticky bit");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(open_folder / "e.sock")));
}

TEST_F(SocketTest, AFrameAnswersWithinItsBudgetTakingTheClientsInTurn) {
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  const int busy = socket_client(path);
  const int other = socket_client(path);
  send_all(busy, "b1\nb2\nb3\nb4\n");
  send_all(other, "o1\n");
  // With no time to spare, each frame answers exactly one line; the one
  // waiting client gets its turn after one line of the busy one.
  for (int frame = 1; frame <= 5; ++frame) {
    socket->serve(echo, std::chrono::nanoseconds(0));
    EXPECT_EQ(lines.size(), std::min<std::size_t>(frame, 5)) << frame;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"b1", "o1", "b2", "b3", "b4"}));
  EXPECT_EQ(exchange(*socket, busy, 4), "answer to b1\nanswer to b2\nanswer to b3\nanswer to b4\n");

  // Costly answers: a frame stops once its budget is spent and the rest wait
  // in order. Only s2 is slow, and by the whole budget, so a loaded machine
  // can neither stop the frame after s1 nor let it reach s3.
  lines.clear();
  constexpr auto budget = std::chrono::milliseconds(200);
  const RequestSocket::Answer slow = [&](std::string_view line) {
    lines.emplace_back(line);
    if (line == "s2") std::this_thread::sleep_for(budget);
    return std::string("slow");
  };
  send_all(busy, "s1\ns2\ns3\n");
  socket->serve(slow, budget);
  EXPECT_EQ(lines, (std::vector<std::string>{"s1", "s2"})) << "the budget plus one request";
  socket->serve(slow, budget);
  EXPECT_EQ(lines, (std::vector<std::string>{"s1", "s2", "s3"}));
  ::close(busy);
  ::close(other);
}

// An answer that comes later (a snapshot painted off the frame) holds back
// only its own client's next lines: every frame still answers the others,
// and the waiting client's answers reach it in the order it asked.
TEST_F(SocketTest, ALaterAnswerHoldsBackOnlyItsOwnClient) {
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  const int painter = socket_client(path);
  const int other = socket_client(path);
  bool painted = false;
  int asked = 0;
  const RequestSocket::Answer answer = [&](std::string_view line) -> RequestSocket::Reply {
    lines.emplace_back(line);
    if (line != "snapshot") return "answer to " + std::string(line);
    return RequestSocket::Later([&]() -> std::optional<std::string> {
      ++asked;
      if (!painted) return std::nullopt;
      return std::string("painted");
    });
  };
  send_all(painter, "snapshot\np2\n");
  send_all(other, "o1\no2\no3\n");
  for (int frame = 1; frame <= 4; ++frame) socket->serve(answer, std::chrono::nanoseconds(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"snapshot", "o1", "o2", "o3"}));
  EXPECT_GE(asked, 3) << "asked for once a frame";
  painted = true;
  socket->serve(answer, std::chrono::nanoseconds(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"snapshot", "o1", "o2", "o3", "p2"}));
  EXPECT_EQ(exchange(*socket, painter, 2), "painted\nanswer to p2\n");
  EXPECT_EQ(exchange(*socket, other, 3), "answer to o1\nanswer to o2\nanswer to o3\n");
  ::close(painter);
  ::close(other);
}

// The editor's own answers: a burst of whole-workspace snapshots from one
// client draws one snapshot's cells a frame at most and paints them off the
// frame, so every frame returns, another client is answered at once, and
// the snapshots' answers come in the order asked, each file written whole.
// Counted in frames and answers, not in time.
TEST_F(SocketTest, ABurstOfSnapshotsKeepsTheFramesGoing) {
  using namespace editor_app_test;
  TestStore store;
  store.files["t/shot.tti"] = "PN,10000\nOL,1,\x1b" "ARED\n";
  EditorApp app = load_editor(store);
  ASSERT_NE(app.answer_teletext_line(editor_types(), store, R"({"request_id":"o","command":"open","path":"t/shot.tti"})")
                .find(R"("ok":true)"),
            std::string::npos);
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  int drawn = 0;
  const RequestSocket::Answer answer = [&](std::string_view line) -> RequestSocket::Reply {
    lines.emplace_back(line);
    drawn += line.find("snapshot") != std::string_view::npos;
    auto reply = app.answer_teletext_line_later(editor_types(), store, line);
    if (auto* later = std::get_if<qarto::editor::LaterAnswer>(&reply)) return RequestSocket::Later(std::move(*later));
    return std::get<std::string>(std::move(reply));
  };
  const int burst = socket_client(path);
  const int other = socket_client(path);
  constexpr int count = 20;
  std::string requests;
  for (int i = 0; i < count; ++i) {
    requests += fmt::format(R"({{"request_id":"s{}","command":"snapshot","workspace_size":[160,50],"path":"{}"}})",
                            i, (folder / fmt::format("s{}.png", i)).string()) + "\n";
  }
  send_all(burst, requests);
  send_all(other, R"({"request_id":"st","command":"status"})" "\n");

  // However long the painting takes, each frame draws at most one
  // snapshot's cells, and the other client's turn comes in the second.
  std::string to_burst;
  std::string to_other;
  int frames = 0;
  const auto receive = [](int fd, std::string& into) {
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
  };
  const auto answered = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (answered(to_burst) < count && std::chrono::steady_clock::now() < until) {
    const int before = drawn;
    socket->serve(answer, std::chrono::nanoseconds(0));
    ++frames;
    EXPECT_LE(drawn - before, 1) << "frame " << frames;
    receive(burst, to_burst);
    receive(other, to_other);
    EXPECT_LE(drawn, answered(to_burst) + 1) << "a client's next request waits for its answer";
    if (frames == 2) EXPECT_EQ(answered(to_other), 1) << "the status is answered in the second frame";
  }
  ASSERT_EQ(answered(to_burst), count);
  EXPECT_GE(frames, count);
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const std::size_t end = to_burst.find('\n', at);
    const std::string line = to_burst.substr(at, end - at);
    at = end + 1;
    EXPECT_NE(line.find(fmt::format(R"("request_id":"s{}")", i)), std::string::npos) << line;
    EXPECT_NE(line.find(R"("ok":true)"), std::string::npos) << line;
    auto image = qartore::image::read_png_size(folder / fmt::format("s{}.png", i));
    ASSERT_TRUE(image) << i;
    EXPECT_EQ(*image, (qartore::image::ImageSize{1600, 1200}));
  }
  // Given, the answer is kept for replay like any other.
  const std::string first = to_burst.substr(0, to_burst.find('\n'));
  const auto replayed = app.answer_teletext_line_later(editor_types(), store, lines.front());
  ASSERT_TRUE(std::holds_alternative<std::string>(replayed));
  EXPECT_EQ(std::get<std::string>(replayed), first);
  ::close(burst);
  ::close(other);
}

TEST_F(SocketTest, ClientsBeyondTheLimitAreToldAndClosed) {
  auto socket = RequestSocket::open(path);
  ASSERT_TRUE(socket) << socket.error();
  std::vector<int> served;
  for (std::size_t i = 0; i < RequestSocket::client_limit; ++i) {
    served.push_back(socket_client(path));
    socket->serve(echo);
  }
  ASSERT_EQ(socket->clients(), RequestSocket::client_limit);
  const int extra = socket_client(path);
  ASSERT_GE(extra, 0);
  socket->serve(echo);
  EXPECT_EQ(socket->clients(), RequestSocket::client_limit);
  char buffer[256];
  const ssize_t n = ::recv(extra, buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), "{\"error\":\"too many request clients (at most 64)\",\"ok\":false}\n");
  EXPECT_EQ(::recv(extra, buffer, sizeof buffer, 0), 0) << "and closed";
  ::close(extra);
  // One leaving makes room for the next.
  ::close(served.back());
  served.pop_back();
  socket->serve(echo);
  const int next = socket_client(path);
  send_all(next, "in\n");
  EXPECT_EQ(exchange(*socket, next, 1), "answer to in\n");
  ::close(next);
  for (const int fd : served) ::close(fd);
}

}  // namespace
