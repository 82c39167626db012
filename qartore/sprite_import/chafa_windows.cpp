// The converter's run on Windows: CreateProcessW with one command line of
// quoted arguments and no shell, the program found as the system finds
// "chafa.exe"; the pipes' child ends the only handles it inherits; each
// stream drained by a thread; the child in a job of its own, so that
// killing the job ends everything it started.
#include <windows.h>

#include <atomic>
#include <thread>

#include "qartore/core/wide.hpp"
#include "qartore/core/windows_error.hpp"
#include "qartore/sprite_import/chafa.hpp"
#include "qartore/sprite_import/converter_run.hpp"

namespace qartore::sprite_import {
namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kPollMilliseconds = 25;

SpriteImportError io_error(DWORD code) { return SpriteImportError{SpriteImportError::Io{core::from_windows_error(code)}}; }

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void reset() {
    if (h_ != nullptr) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// One captured stream: read until its end or the bound, on a thread.
struct Reader {
  std::thread thread;
  std::string bytes;
  std::atomic<bool> done{false};
  std::atomic<bool> overflowed{false};

  void start(HANDLE pipe) {
    thread = std::thread([this, pipe] {
      char chunk[65536];
      for (DWORD got = 0; ::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0;) {
        if (got > kChafaStreamLimit - bytes.size()) {
          bytes.append(chunk, kChafaStreamLimit - bytes.size());
          overflowed.store(true);
          break;
        }
        bytes.append(chunk, got);
      }
      done.store(true);
    });
  }
  void join() {
    if (thread.joinable()) thread.join();
  }
};

std::optional<std::wstring> command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += ' ';
    line += quote_command_line_argument(argument);
  }
  return core::wide::from_utf8(line);
}

}  // namespace

ImportResult<ConverterRun> run_converter(std::vector<std::string> argv, std::chrono::milliseconds time_limit,
                                         const core::WorkControl* control) {
  std::optional<std::wstring> line = command_line(argv);
  if (!line) return std::unexpected(io_error(ERROR_NO_UNICODE_TRANSLATION));

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read, out_write, err_read, err_write;
  if (!::CreatePipe(out_read.out(), out_write.out(), &inheritable, 0) ||
      !::CreatePipe(err_read.out(), err_write.out(), &inheritable, 0)) {
    return std::unexpected(io_error(::GetLastError()));
  }
  // Our ends stay here.
  ::SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  Handle null_input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                  0, nullptr));
  if (null_input.get() == nullptr) return std::unexpected(io_error(::GetLastError()));

  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) return std::unexpected(io_error(::GetLastError()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Should this process end first, the converter goes with it.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

  // Only these three handles are inherited, whatever else is inheritable.
  HANDLE inherited[3] = {null_input.get(), out_write.get(), err_write.get()};
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_bytes(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &list_size) ||
      !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                   nullptr)) {
    return std::unexpected(io_error(::GetLastError()));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so nothing it starts escapes.
  const BOOL started = ::CreateProcessW(nullptr, line->data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                        nullptr, &startup.StartupInfo, &process);
  const DWORD start_error = ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  if (!started) {
    if (start_error == ERROR_FILE_NOT_FOUND || start_error == ERROR_PATH_NOT_FOUND) {
      return std::unexpected(SpriteImportError{SpriteImportError::ChafaMissing{}});
    }
    return std::unexpected(io_error(start_error));
  }
  Handle child(process.hProcess);
  Handle child_thread(process.hThread);
  if (!::AssignProcessToJobObject(job.get(), child.get())) {
    const DWORD error = ::GetLastError();
    ::TerminateProcess(child.get(), 1);
    ::WaitForSingleObject(child.get(), INFINITE);
    return std::unexpected(io_error(error));
  }
  ::ResumeThread(child_thread.get());
  // The child holds its own copies; ours would keep the readers from ever
  // seeing the end of the streams.
  out_write.reset();
  err_write.reset();
  null_input.reset();

  Reader out_reader;
  Reader err_reader;
  out_reader.start(out_read.get());
  err_reader.start(err_read.get());

  ConverterRun run;
  const Clock::time_point deadline = Clock::now() + time_limit;
  const auto overflowed = [&] { return out_reader.overflowed.load() || err_reader.overflowed.load(); };
  bool exited = false;
  std::optional<DWORD> wait_error;
  for (;;) {
    const DWORD woke = ::WaitForSingleObject(child.get(), kPollMilliseconds);
    if (woke == WAIT_OBJECT_0) {
      exited = true;
      break;
    }
    if (woke == WAIT_FAILED) {
      wait_error = ::GetLastError();
      break;
    }
    if (overflowed()) {
      run.flooded = true;
      break;
    }
    if (Clock::now() >= deadline) {
      run.timed_out = true;
      break;
    }
    if (core::stop_requested(control)) {
      run.cancelled = true;
      break;
    }
  }
  // Whatever the child left running may still hold the streams open: it gets
  // what remains of the time limit to let go.
  while (exited && !(out_reader.done.load() && err_reader.done.load())) {
    if (overflowed()) {
      run.flooded = true;
    } else if (Clock::now() >= deadline) {
      run.timed_out = true;
    } else if (core::stop_requested(control)) {
      run.cancelled = true;
    } else {
      ::Sleep(kPollMilliseconds);
      continue;
    }
    break;
  }
  // Ends the child, when it still runs, and all it started: the pipes close
  // with the last of them, and the readers see their end.
  ::TerminateJobObject(job.get(), 1);
  ::WaitForSingleObject(child.get(), INFINITE);
  // A reader stopped at its bound leaves its pipe unread; nothing writes to
  // it any more.
  out_reader.join();
  err_reader.join();

  if (wait_error) return std::unexpected(io_error(*wait_error));
  DWORD code = 1;
  ::GetExitCodeProcess(child.get(), &code);
  run.exited_zero = exited && code == 0;
  run.out = std::move(out_reader.bytes);
  run.err = std::move(err_reader.bytes);
  return run;
}

}  // namespace qartore::sprite_import
