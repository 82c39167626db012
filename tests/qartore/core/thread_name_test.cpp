/*
 * Names a fresh thread and reads the name back from inside it, to show that a short name survives
 * whole and a long one keeps its beginning.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qartore/core/thread_name.hpp"

namespace {

std::string name_in_thread(std::string_view name) {
  std::string seen;
  // The lambda writes to seen by reference, so the join must come before the return.
  std::thread([&] {
    qartore::core::set_thread_name(name);
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen = buffer;
  }).join();
  return seen;
}

TEST(ThreadName, TheThreadCarriesItsNameAndALongOneIsCutNotRefused) {
  EXPECT_EQ(name_in_thread("qarto-save"), "qarto-save");
  const std::string long_name = "qarto-a-name-too-long-for-posix";
  const std::string seen = name_in_thread(long_name);
  // Linux holds 15 characters and a closing null; a platform with more room may keep more of the
  // 31 given.
  EXPECT_GE(seen.size(), 15u);
  EXPECT_TRUE(long_name.starts_with(seen)) << seen;
}

}  // namespace
