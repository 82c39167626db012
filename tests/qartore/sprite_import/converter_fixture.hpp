// What the converter and import tests share: a folder of their own holding a
// program search path with a fake `chafa` script first on it, the temporary
// folder the import makes its working folders in, and a picture drawn here.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

#include "qartore/image/image.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace sprite_import_testing {

namespace fs = std::filesystem;

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) /
            ("sprite-import-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(bin());
    fs::create_directories(temp());
    tmpdir_ = std::make_unique<qartore::testing_env::ScopedEnv>("TMPDIR", temp().c_str());
    path_ = std::make_unique<qartore::testing_env::ScopedEnv>("PATH", ::getenv("PATH"));
  }
  void TearDown() override {
    path_.reset();
    tmpdir_.reset();
    fs::remove_all(root_);
  }

  fs::path bin() const { return root_ / "bin"; }
  fs::path temp() const { return root_ / "tmp"; }
  fs::path root() const { return root_; }

  // A `chafa` that runs the shell text, found before any other.
  void install_fake(const std::string& body) {
    const fs::path script = bin() / "chafa";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  // A search path on which no `chafa` is found.
  void hide_chafa() { ::setenv("PATH", bin().c_str(), 1); }

  // Whether the import left any working folder behind.
  bool temp_is_empty() const { return fs::is_empty(temp()); }

 private:
  fs::path root_;
  std::unique_ptr<qartore::testing_env::ScopedEnv> tmpdir_;
  std::unique_ptr<qartore::testing_env::ScopedEnv> path_;
};

// A width × height picture on a white ground: a red disc in the middle, a
// blue bar along the bottom; every pixel opaque.
inline qartore::image::RgbaImage disc_picture(std::uint32_t width, std::uint32_t height) {
  qartore::image::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  const double r = std::min(width, height) * 0.4;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      const double dx = x + 0.5 - cx;
      const double dy = (y + 0.5 - cy) * 2.0 * width / height / 2.0;
      if (y >= height - height / 8) {
        p[0] = 20, p[1] = 40, p[2] = 200;
      } else if (dx * dx + dy * dy <= r * r) {
        p[0] = 220, p[1] = 30, p[2] = 30;
      }
    }
  }
  return image;
}

// The picture's bytes as a PNG without an alpha channel (its alpha bytes dropped).
inline std::string rgb_png(const qartore::image::RgbaImage& image) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) rgb.insert(rgb.end(), &image.pixels[i], &image.pixels[i] + 3);
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = image.width;
  header.height = image.height;
  header.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&header, nullptr, &size, 0, rgb.data(), 0, nullptr);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&header, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  bytes.resize(size);
  return bytes;
}

inline fs::path write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace sprite_import_testing
