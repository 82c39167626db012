// The request interface end to end: `qarto-editor --root ROOT
// --request-socket PATH` in tmux, a fixture TTI in the root. A client opens
// it, paints a batch and saves, and the file reads back with the change; a
// second client's request against the version it saw before is refused;
// while a person holds a drawing stroke (a mouse press sent through tmux) a
// batch is refused, and after the release it goes through. Quitting removes
// the socket file. Named on the command line instead, the service opens in
// its workspace.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "qartore/json/reader.hpp"
#include "qartore/teletext/tti.hpp"
#include "tests/qarto/editor/host/tmux_editor.hpp"

#ifdef QARTO_EDITOR_PROGRAM

namespace teletext_socket_e2e {

namespace fs = std::filesystem;
using editor_tmux_test::TmuxEditor;

const fs::path fixture = fs::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/fixtures/teletext_api_e2e.tti";

// The fixture service in the editor's root, and the socket beside the root.
fs::path service_of(const TmuxEditor& editor) { return editor.root() / "t/e2e.tti"; }
fs::path socket_of(const TmuxEditor& editor) { return editor.file("requests.sock"); }

void start_on_the_service(const TmuxEditor& editor, std::string_view arguments) {
  fs::create_directories(editor.root() / "t");
  fs::copy_file(fixture, service_of(editor));
  editor.start(arguments);
}

// One connection: a request line out, its answer line back.
class Client {
 public:
  explicit Client(const fs::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "connect: " << std::strerror(errno);
    }
    timeval wait{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~Client() { ::close(fd_); }

  qartore::json::Value ask(const std::string& line) {
    const std::string sent = line + "\n";
    EXPECT_EQ(::send(fd_, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));
    std::size_t end = 0;
    while ((end = buffer_.find('\n')) == std::string::npos) {
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        ADD_FAILURE() << "no answer to " << line;
        return qartore::json::Value::null();
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string answer = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    auto parsed = qartore::json::parse(answer);
    EXPECT_TRUE(parsed) << answer;
    return parsed.value_or(qartore::json::Value::null());
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

std::string error_of(const qartore::json::Value& answer) {
  const auto* error = answer.find("error");
  return error != nullptr ? std::string(error->as_string()) : "(no error)";
}

std::string ids(const qartore::json::Value& answer) {
  return fmt::format(R"("document_id":{},"expected_version":{})", answer.find("document_id")->as_u64(),
                     answer.find("version")->as_u64());
}

TEST(TeletextSocketEndToEnd, AProgramAndAPersonEditOneService) {
  if (editor_tmux_test::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxEditor editor;
  start_on_the_service(editor, fmt::format("--request-socket {}", socket_of(editor).string()));
  ASSERT_TRUE(editor.wait_for([&] { return fs::exists(socket_of(editor)); })) << editor.screen();

  Client program(socket_of(editor));
  auto opened = program.ask(R"({"request_id":"open","command":"open","path":"t/e2e.tti"})");
  ASSERT_TRUE(opened.find("ok")->as_bool()) << error_of(opened);
  ASSERT_TRUE(editor.wait_for_text("teletext 100/0000")) << editor.screen();
  // "Hello" starts the page's row 1 in the Visual view: the page's top-left
  // cell is one row above it.
  ASSERT_TRUE(editor.wait_for_text("Ｈｅｌｌｏ")) << editor.screen();
  const auto hello = editor.find("Ｈｅｌｌｏ");
  ASSERT_TRUE(hello);
  const int left = hello->first;
  const int top = hello->second - 1;
  int asked = 0;
  // Seen before any edit: what a second program would still hold.
  const std::string seen_first = ids(opened);

  auto painted = program.ask(fmt::format(
      R"({{"request_id":"paint","command":"batch","page":"100","subpage":"0000",{},"label":"sign",)"
      R"("operations":[{{"op":"raw","x":0,"y":5,"byte":81}},{{"op":"raw","x":1,"y":5,"byte":65}},)"
      R"({{"op":"pixel","x":7,"y":11,"set":false}}]}})",
      seen_first));
  ASSERT_TRUE(painted.find("ok")->as_bool()) << error_of(painted);
  auto saved = program.ask(fmt::format(R"({{"request_id":"save","command":"save","page":"100","subpage":"0",{}}})",
                                       ids(painted)));
  ASSERT_TRUE(saved.find("ok")->as_bool()) << error_of(saved);
  auto back = qartore::teletext::parse_tti(qarto::testing::file_text(service_of(editor)));
  auto original = qartore::teletext::parse_tti(qarto::testing::file_text(fixture));
  ASSERT_TRUE(back && original);
  original->pages[0].rows[5][0] = 'Q';
  original->pages[0].rows[5][1] = 'A';
  // Pixel (7, 11) is the bottom-right sixel of cell (3, 3), the last block.
  original->pages[0].rows[3][3] = 0x3F;
  ASSERT_EQ(back->pages.size(), original->pages.size());
  for (std::size_t i = 0; i < back->pages.size(); ++i) EXPECT_EQ(back->pages[i].rows, original->pages[i].rows) << i;

  Client late(socket_of(editor));
  auto stale = late.ask(fmt::format(
      R"({{"request_id":"late","command":"batch","page":"100","subpage":"0",{},"operations":[{{"op":"raw","x":0,"y":6,"byte":66}}]}})",
      seen_first));
  EXPECT_EQ(error_of(stale), "stale or missing document_id/expected_version; inspect current state before editing");

  // The person draws: in the Draw view, a press on the page that is held.
  auto view = program.ask(R"({"request_id":"draw","command":"view","view":"draw","zoom":2,"pan":[0,0]})");
  ASSERT_TRUE(view.find("ok")->as_bool()) << error_of(view);
  // View cell (8, 9) at zoom 2 is mosaic pixel (4, 9), in the second block of row 3.
  editor.mouse(left + 8, top + 9, true);
  const auto stroke_held = [&] {
    auto status = program.ask(fmt::format(R"({{"request_id":"held {}","command":"status"}})", ++asked));
    return status.find("data")->find("stroke_active")->as_bool();
  };
  ASSERT_TRUE(editor.wait_for(stroke_held)) << editor.screen();
  auto current = program.ask(R"({"request_id":"while held: ids","command":"status"})");
  auto refused = program.ask(fmt::format(
      R"({{"request_id":"while held","command":"batch","page":"100","subpage":"0",{},"operations":[{{"op":"raw","x":0,"y":7,"byte":67}}]}})",
      ids(current)));
  EXPECT_EQ(error_of(refused), "human drawing stroke is active; page navigation is deferred until release");
  editor.mouse(left + 8, top + 9, false);
  ASSERT_TRUE(editor.wait_for([&] { return !stroke_held(); })) << editor.screen();
  current = program.ask(R"({"request_id":"released: ids","command":"status"})");
  auto after = program.ask(fmt::format(
      R"({{"request_id":"after release","command":"batch","page":"100","subpage":"0",{},"operations":[{{"op":"raw","x":0,"y":7,"byte":67}}]}})",
      ids(current)));
  EXPECT_TRUE(after.find("ok")->as_bool()) << error_of(after);

  // Saved again, the editor quits at once and takes its socket file with it.
  auto last = program.ask(fmt::format(R"({{"request_id":"save again","command":"save","page":"100","subpage":"0",{}}})",
                                      ids(after)));
  ASSERT_TRUE(last.find("ok")->as_bool()) << error_of(last);
  editor.keys("C-q");
  ASSERT_TRUE(editor.wait_for_exit()) << editor.screen();
  EXPECT_EQ(qarto::testing::file_text(editor.file("status")), "0\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket_of(editor))));
}

// Named on the command line, the service opens in the Teletext workspace
// as the asset browser opens it.
TEST(TeletextSocketEndToEnd, AServiceNamedOnTheCommandLineOpensInItsWorkspace) {
  if (editor_tmux_test::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxEditor editor;
  start_on_the_service(editor, "t/e2e.tti");
  ASSERT_TRUE(editor.wait_for_text("opened t/e2e.tti")) << editor.screen();
  EXPECT_TRUE(editor.find("teletext: t/e2e.tti")) << editor.screen();
  EXPECT_TRUE(editor.find("Ｈｅｌｌｏ")) << editor.screen();
  editor.keys("C-q");
  ASSERT_TRUE(editor.wait_for_exit()) << editor.screen();
  EXPECT_EQ(qarto::testing::file_text(editor.file("status")), "0\n");
  EXPECT_EQ(qarto::testing::file_text(editor.file("stderr")), "");
}

}  // namespace teletext_socket_e2e

#endif  // QARTO_EDITOR_PROGRAM
