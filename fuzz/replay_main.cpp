// Replays a fuzz target's corpus without libFuzzer: every regular file of the
// folders (or the files) named on the command line goes through the target
// once, in byte-wise order of the names, so runs are repeatable. A property
// violation aborts inside the target, after the line naming the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"

namespace {

std::vector<std::filesystem::path> inputs_of(const std::vector<std::filesystem::path>& args) {
  std::vector<std::filesystem::path> out;
  for (const auto& arg : args) {
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) out.push_back(entry.path());
    } else {
      out.push_back(arg);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> args(argv + 1, argv + argc);
  const auto inputs = inputs_of(args);
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s <corpus folder or file>... (no inputs found)\n", argv[0]);
    return 2;
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::ifstream file(inputs[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", inputs[i].c_str());
      return 2;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "input %zu: %s\n", i, inputs[i].c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", inputs.size());
  return 0;
}
