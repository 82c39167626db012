// A stand-in for the converter, for the Windows tests of its run: what it
// does is chosen by the variable STAND_IN_DOES, which it inherits.
//   echo     writes each argument as the C runtime split them (UTF-8, each
//            ended by a NUL byte) and how many bytes standard input held
//   draw     writes a 2 × 2 drawing
//   fail     writes an error line and exits with status 3
//   sleep    never exits in time
//   orphan   starts a copy of itself that sleeps holding the streams, writes
//            that copy's process id and exits with status 0
//   flood    writes without end
//   flood-err the same on standard error
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

void put(HANDLE stream, const std::string& bytes) {
  DWORD wrote = 0;
  ::WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
}

std::string does() {
  wchar_t value[64] = L"echo";
  ::GetEnvironmentVariableW(L"STAND_IN_DOES", value, 64);
  return utf8(value);
}

void flood(HANDLE stream) {
  const std::string chunk(1 << 16, 'y');
  for (;;) put(stream, chunk);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  const std::string what = does();
  if (what == "echo") {
    std::size_t input = 0;
    char chunk[4096];
    for (DWORD got = 0; ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), chunk, sizeof chunk, &got, nullptr) && got > 0;) {
      input += got;
    }
    for (int i = 1; i < argc; ++i) put(out, utf8(argv[i]) + '\0');
    put(err, "input: " + std::to_string(input) + " bytes\n");
    return 0;
  }
  if (what == "draw") {
    put(out, "\x1b[31mAB\x1b[0m\nCD\n");
    return 0;
  }
  if (what == "fail") {
    put(err, "unknown option --fg-only\n");
    return 3;
  }
  if (what == "sleep") {
    ::Sleep(60'000);
    return 0;
  }
  if (what == "orphan") {
    ::SetEnvironmentVariableW(L"STAND_IN_DOES", L"sleep");
    std::wstring line = L"\"" + std::wstring(argv[0]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      put(err, "could not start the sleeper\n");
      return 4;
    }
    put(out, std::to_string(process.dwProcessId) + "\n");
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return 0;
  }
  if (what == "flood") flood(out);
  if (what == "flood-err") flood(err);
  put(err, "unknown STAND_IN_DOES: " + what + "\n");
  return 5;
}
