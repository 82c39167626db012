#include <pthread.h>

#include <string>

#include "qartore/core/thread_name.hpp"

namespace qartore::core {

// The threads are MinGW's winpthreads threads, and its names are the ones
// a debugger of this toolchain shows.
void set_thread_name(std::string_view name) {
  const std::string copy(name);
  pthread_setname_np(pthread_self(), copy.c_str());
}

}  // namespace qartore::core
