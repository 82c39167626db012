#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream out;
  out << file.rdbuf();
  return out.str();
}

// Measuring the font again, as `make content-glyph-dataset` does, writes the
// committed file byte for byte (the tool also converts a white and a black
// picture with what it wrote, and fails when they come out otherwise).
TEST(GlyphDatasetBuild, TheToolWritesTheCommittedBytes) {
  const fs::path out = fs::temp_directory_path() / ("glyph_dataset_test_" + std::to_string(::getpid()) + ".json");
  const std::string command = std::string(GLYPH_DATASET) + " " + out.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string written = read_bytes(out);
  fs::remove(out);
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(written == read_bytes(fs::path(QARTO_SOURCE_DIR) / "assets-dev" / "glyph-dataset.json"));
}

}  // namespace
