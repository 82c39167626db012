/*
 * Gives the calling thread its name through pthreads, cut to 15 bytes first.
 */
#include <pthread.h>

#include <string>

#include "qartore/core/thread_name.hpp"

namespace qartore::core {

void set_thread_name(std::string_view name) {
  const std::string cut(name.substr(0, 15));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace qartore::core
