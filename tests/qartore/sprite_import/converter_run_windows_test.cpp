// The converter's run on Windows, through CreateProcessW, its pipes and its
// job, with a stand-in converter (converter_stand_in_windows.cpp) that lies
// beside this program: arguments reach it whole, its streams come back, and
// a failure, a run past the time limit (the stand-in's own children
// included) and a flood end as the POSIX side ends them.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "qartore/core/wide.hpp"
#include "qartore/sprite_import/chafa.hpp"
#include "qartore/sprite_import/converter_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qartore::render::OutputColorMode;
using qartore::sprite_import::run_chafa;
using qartore::sprite_import::run_converter;

fs::path stand_in() {
  wchar_t self[MAX_PATH];
  const DWORD size = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, size)).parent_path() / "converter_stand_in.exe";
}

// The converter's arguments are UTF-8, whatever the system's code page.
std::string utf8(const fs::path& path) { return qartore::core::wide::to_utf8(path.native()).value(); }

std::wstring environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD size = ::GetEnvironmentVariableW(name, value, 32768);
  return std::wstring(value, size);
}

// A folder of its own with the stand-in in it as "chafa.exe", first on the
// search path; the search path and STAND_IN_DOES are put back afterwards.
class WindowsConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qarto-converter-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "empty");
    ASSERT_TRUE(fs::exists(stand_in())) << stand_in();
    fs::copy_file(stand_in(), root_ / "bin" / "chafa.exe");
    path_ = environment(L"PATH");
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"PATH", path_.c_str());
    ::SetEnvironmentVariableW(L"STAND_IN_DOES", nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void stand_in_does(const wchar_t* what) { ::SetEnvironmentVariableW(L"STAND_IN_DOES", what); }
  void chafa_on_path(bool found) {
    const fs::path first = root_ / (found ? "bin" : "empty");
    ::SetEnvironmentVariableW(L"PATH", (first.wstring() + L";" + path_).c_str());
  }

  fs::path root_;
  std::wstring path_;
};

TEST_F(WindowsConverter, ArgumentsArriveWholeAndBothStreamsComeBack) {
  const std::vector<std::string> arguments = {
      "", "a b", "\"", "\\", "\\\\\"", "x\\ y\\", "two  spaces ", "tab\there", "say \"hi\"",
      "C:\\Users\\me\\My Pictures\\cat \"1\".png", "C:\\my art\\", "; del *", "&|<>^%", "caf\xC3\xA9 \xF0\x9F\x90\x8D"};
  std::vector<std::string> argv = {utf8(stand_in())};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  stand_in_does(L"echo");
  auto ran = run_converter(argv, 30s);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  std::vector<std::string> seen;
  for (std::size_t start = 0, end; (end = ran->out.find('\0', start)) != std::string::npos; start = end + 1) {
    seen.push_back(ran->out.substr(start, end - start));
  }
  EXPECT_EQ(seen, arguments);
  // Standard input is the null device: empty, and never waited on.
  EXPECT_EQ(ran->err, "input: 0 bytes\n");
  EXPECT_TRUE(ran->exited_zero);
  EXPECT_FALSE(ran->timed_out);
  EXPECT_FALSE(ran->flooded);
}

TEST_F(WindowsConverter, RunsEndAsTheirErrorsSay) {
  struct Case {
    const char* name;
    const wchar_t* does;  // null: no chafa on the search path
    std::chrono::milliseconds limit;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"not on the search path", nullptr, 30s, "chafa is not installed or not on PATH"},
      {"a drawing", L"draw", 30s, "sprite 2x2"},
      {"status 3 with one error line", L"fail", 30s, "chafa failed: unknown option --fg-only\n"},
      {"never exits", L"sleep", 2s, "chafa failed: timed out after 2s"},
      {"exits but leaves a child holding its output", L"orphan", 2s, "chafa failed: timed out after 2s"},
      {"endless output", L"flood", 60s, "chafa failed: output larger than 16777216 bytes"},
      {"endless error output", L"flood-err", 60s, "chafa failed: output larger than 16777216 bytes"},
  };
  for (const Case& c : cases) {
    chafa_on_path(c.does != nullptr);
    if (c.does) stand_in_does(c.does);
    auto sprite = run_chafa(root_ / "in.png", 4, 2, OutputColorMode::Truecolor, false, c.limit);
    const std::string result = sprite ? "sprite " + std::to_string(sprite->width()) + "x" + std::to_string(sprite->height())
                                      : sprite.error().message();
    EXPECT_EQ(result, c.result) << c.name;
  }
}

// The job ends what the converter started, not only the converter.
TEST_F(WindowsConverter, AChildLeftRunningEndsWithTheJob) {
  stand_in_does(L"orphan");
  auto ran = run_converter({utf8(stand_in())}, 2s);
  ASSERT_TRUE(ran.has_value()) << ran.error().message();
  EXPECT_TRUE(ran->timed_out);
  ASSERT_FALSE(ran->out.empty()) << ran->err;
  const DWORD sleeper = static_cast<DWORD>(std::stoul(ran->out));
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, sleeper);
  if (process != nullptr) {
    EXPECT_EQ(::WaitForSingleObject(process, 5000), WAIT_OBJECT_0) << "process " << sleeper << " still runs";
    ::CloseHandle(process);
  }
}

}  // namespace
