// The platform utilities' Windows side.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "qarto/platform/platform.hpp"

namespace qarto::platform {
namespace {

TEST(WindowsPlatform, EnvironmentValuesAreTextWhateverTheCodePage) {
  // Set through the wide call, so the active code page plays no part. The expected bytes are
  // UTF-8: U+00E9 becomes c3 a9, and U+1F40D, a surrogate pair in UTF-16, becomes f0 9f 90 8d.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QARTO_TEST_VAR", L"caf\u00e9 \U0001F40D"));
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), "caf\xc3\xa9 \xf0\x9f\x90\x8d");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QARTO_TEST_VAR", L""));
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), "");
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QARTO_TEST_VAR", L"x\xd800"));  // a lone surrogate is no text
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), std::nullopt);
  // A null value deletes the variable, while the empty text above leaves it set and empty.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QARTO_TEST_VAR", nullptr));
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), std::nullopt);
  EXPECT_EQ(environment::var("A=B"), std::nullopt);
  // Long enough to catch a lookup that cuts values at a small fixed buffer. It is plain ASCII, so
  // the narrow call stores the same text.
  const std::string long_value(5000, 'v');
  ASSERT_TRUE(::SetEnvironmentVariableA("QARTO_TEST_VAR", long_value.c_str()));
  EXPECT_EQ(environment::var("QARTO_TEST_VAR"), long_value);
}

TEST(WindowsPlatform, TheFoldersAreInTheRoamingApplicationData) {
  PWSTR roaming = nullptr;
  ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  // The path copies the text, so the system's buffer can be freed right after this line.
  const std::filesystem::path base = std::filesystem::path(roaming) / "qarto" / "qarto";
  ::CoTaskMemFree(roaming);
  const UserFolders folders = user_folders();
  EXPECT_EQ(folders.config, base / "config");
  EXPECT_EQ(folders.data, base / "data");
  EXPECT_TRUE(base.is_absolute());
}

TEST(WindowsPlatform, SeedsComeFromTheSystem) {
  auto first = random_seed();
  auto second = random_seed();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace qarto::platform
