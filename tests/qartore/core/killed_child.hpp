// A copy of the running test program, started with one test selected and an
// environment variable set, that the test kills at once, without warning, as
// a power cut or the task manager would: the child has no chance to tidy up.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <string>

namespace test_support {

class KilledChild {
 public:
  KilledChild(const std::string& filter, const std::string& variable, const std::string& value) {
    const std::string filter_arg = "--gtest_filter=" + filter;
#ifdef _WIN32
    ::SetEnvironmentVariableA(variable.c_str(), value.c_str());
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + std::wstring(filter_arg.begin(), filter_arg.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
    ::SetEnvironmentVariableA(variable.c_str(), nullptr);
    if (started_) ::CloseHandle(info_.hThread);
#else
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv(variable.c_str(), value.c_str(), 1);
      ::execl("/proc/self/exe", "child", filter_arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    started_ = pid_ > 0;
#endif
  }
  KilledChild(const KilledChild&) = delete;
  KilledChild& operator=(const KilledChild&) = delete;
  ~KilledChild() { kill(); }

  bool started() const { return started_; }

  // Ends the child at once and waits until it is gone.
  void kill() {
    if (!started_) return;
    started_ = false;
#ifdef _WIN32
    ::TerminateProcess(info_.hProcess, 9);
    ::WaitForSingleObject(info_.hProcess, INFINITE);
    ::CloseHandle(info_.hProcess);
#else
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
#endif
  }

 private:
  bool started_ = false;
#ifdef _WIN32
  PROCESS_INFORMATION info_{};
#else
  pid_t pid_ = -1;
#endif
};

}  // namespace test_support
