// The window's faces and emoji data as `make content-window` wrote them,
// read once from the source tree, for the font stack's and atlas's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qartore/fb/fonts.hpp"

namespace qartore::fb::testing {

// Reads the bytes unchanged in binary mode. A file that cannot be opened gives an empty vector and
// no error. QARTO_SOURCE_DIR has to be defined by the build.
inline std::vector<std::uint8_t> window_file(const char* name) {
  std::ifstream in(std::filesystem::path(QARTO_SOURCE_DIR) / "assets-window" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lives as long as the program, as the built-in data does.
struct WindowFaces {
  std::vector<std::uint8_t> mono_regular = window_file("qarto-mono-regular.ttf");
  std::vector<std::uint8_t> mono_bold = window_file("qarto-mono-bold.ttf");
  std::vector<std::uint8_t> symbols = window_file("qarto-symbols.ttf");
  std::vector<std::uint8_t> fallback = window_file("qarto-fallback.ttf");
  std::vector<std::uint8_t> extras = window_file("qarto-extras.ttf");
  std::vector<std::uint8_t> cjk = window_file("qarto-cjk.otf");
  std::vector<std::uint8_t> images = window_file("emoji-images.bin");
  std::vector<std::uint8_t> manifest_bytes = window_file("emoji-manifest.json");
  std::vector<std::uint8_t> presentation_bytes = window_file("emoji-presentation.json");
  // Members are initialised in the order of declaration, so both text copies must stay below the
  // byte vectors they are made from.
  std::string manifest{manifest_bytes.begin(), manifest_bytes.end()};
  std::string presentation{presentation_bytes.begin(), presentation_bytes.end()};

  fonts::FontSources sources() const {
    fonts::FontSources s;
    // The span refers to the vector's own memory, so this object must outlive any use of the
    // returned sources.
    s.emoji_images = std::span<const std::uint8_t>(images);
    s.mono_regular = mono_regular;
    s.mono_bold = mono_bold;
    s.symbols = symbols;
    s.fallback = fallback;
    s.extras = extras;
    s.cjk = cjk;
    s.emoji_manifest = manifest;
    s.emoji_presentation = presentation;
    return s;
  }
};

// The files are read on the first call, and later calls return the same object. Callers get a
// reference, which keeps views into the faces valid until the program ends.
inline const WindowFaces& window_faces() {
  static const WindowFaces faces;
  return faces;
}

// Builds a new stack on each call over the shared faces. The result of make is dereferenced
// without a check, so it is a precondition that make succeeds.
inline fonts::FontStack window_stack() { return *fonts::FontStack::make(window_faces().sources()); }

}  // namespace qartore::fb::testing
