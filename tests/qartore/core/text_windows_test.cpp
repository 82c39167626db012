// Text between the game and Windows: environment values read wide whatever
// the code page (a folder named with "ä" is found), and diagnostics written
// to a console as its own wide text, to a file as UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/environment.hpp"
#include "qartore/core/file_open.hpp"

namespace qartore::core {
namespace {

// U+0151 has no place in code page 1252, so a name that passed through that code page on its way
// in or out would come back changed and the comparison below would fail.
TEST(WindowsText, AFolderNamedOutsideTheCodePageIsFoundThroughTheEnvironment) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"q\u00e4 dir \u0151";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QARTO_TEST_FOLDER", folder.c_str()));
  const auto value = environment_value("QARTO_TEST_FOLDER");
  ASSERT_TRUE(value);
  // The value is UTF-8 text, so it has to go back through path_from_utf8; a path built directly
  // from a narrow string is read in the process's code page on Windows.
  EXPECT_EQ(path_from_utf8(*value), folder);
  EXPECT_TRUE(std::filesystem::is_directory(path_from_utf8(*value)));
  ::SetEnvironmentVariableW(L"QARTO_TEST_FOLDER", nullptr);
  std::filesystem::remove(folder);
}

// Descriptor 2 on `handle` while `body` runs; the one before afterwards.
template <typename Body>
void with_stderr_on(HANDLE handle, Body body) {
  // _open_osfhandle hands the handle over to the descriptor, and _close then closes it. Working on
  // a duplicate leaves the caller's own handle open, so the console can still be read and closed
  // after this returns.
  HANDLE copy = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY);
  ASSERT_GE(fd, 0);
  // Text still buffered belongs to the earlier target, so it goes out before descriptor 2 is
  // switched; the second flush does the same for what the body wrote before descriptor 2 is
  // switched back.
  std::fflush(stderr);
  const int own = ::_dup(2);
  ASSERT_EQ(::_dup2(fd, 2), 0);
  body();
  std::fflush(stderr);
  ::_dup2(own, 2);
  ::_close(own);
  ::_close(fd);
}

TEST(WindowsText, DiagnosticsReachAConsoleAsItsOwnTextAndAFileAsUtf8) {
  const std::string note = "qarto: messages of this run are in C:\\users\\Zo\xc3\xab \xc3\x9cn\xc3\xaf\\qarto.log\n";
  ::AllocConsole();  // fails harmlessly when the process has one
  // Read access is needed as well as write, because the test reads the cells back. A new buffer
  // starts with its cursor at the top left, hence the read from {0, 0}.
  HANDLE screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  with_stderr_on(screen, [&] { write_diagnostics(note); });
  // The newline is left out because it moves the cursor and fills no cell. The 61 characters take
  // 61 cells, although the same text is 64 bytes in UTF-8; bytes shown one by one would not match.
  const std::wstring expected = L"qarto: messages of this run are in C:\\users\\Zo\u00eb \u00dcn\u00ef\\qarto.log";
  std::wstring shown(expected.size(), L'\0');
  DWORD got = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &got));
  shown.resize(got);
  EXPECT_EQ(shown, expected);
  ::CloseHandle(screen);

  const std::filesystem::path log = std::filesystem::temp_directory_path() / "qarto-diagnostics-test.txt";
  HANDLE file = ::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  with_stderr_on(file, [&] { report("qarto: ", "Zo\xc3\xab \xc3\x9cn\xc3\xaf"); });
  ::CloseHandle(file);
  std::ifstream in(log, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::string line = "qarto: Zo\xc3\xab \xc3\x9cn\xc3\xaf";
  // Only the start is compared, so whatever report writes after the message, such as a line end,
  // is left open.
  EXPECT_EQ(written.substr(0, line.size()), line);
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace qartore::core
