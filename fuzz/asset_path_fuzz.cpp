// Asset path validation over any bytes. The rule, checked segment by segment
// against an independent reading; a valid path is built unchanged and joins
// onto a folder as exactly its segments, staying inside the folder; an
// invalid one is refused with its whole text. Folder prefixes match only at
// segment boundaries.
//
// The rule allows NUL bytes, which system calls take as the end of the name
// ("..\0x" reaches the parent folder there): the file store resolves every
// joined path and refuses what lands outside its folder, so the containment
// checked here is that of the name's bytes.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "qartore/assets/path.hpp"

namespace assets = qartore::assets;

namespace {

std::vector<std::string_view> segments_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    out.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

bool expected_valid(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.find('\\') != std::string_view::npos) return false;
  for (std::string_view segment : segments_of(text))
    if (segment.empty() || segment == "." || segment == "..") return false;
  return true;
}

void check_join(const assets::AssetPath& path) {
  const std::filesystem::path folder = "/assets";
  const std::filesystem::path joined = path.join_to(folder);
  const auto segments = segments_of(path.view());
  std::vector<std::string> components;
  for (auto it = joined.begin(); it != joined.end(); ++it) components.push_back(it->native());
  fuzz::check(components.size() == 2 + segments.size(), "a path joins as one component per segment", path.view());
  for (std::size_t i = 0; i < segments.size(); ++i)
    fuzz::check(components[2 + i] == segments[i], "each segment joins unchanged", path.view());

  const std::string normal = joined.lexically_normal().native();
  fuzz::check(normal.starts_with("/assets/") && normal.size() > 8, "a joined path stays inside its folder", normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const bool valid = assets::is_valid_asset_path(text);
  fuzz::check(valid == expected_valid(text), "the validity rule", text);

  auto made = assets::AssetPath::make(std::string(text));
  fuzz::check(made.has_value() == valid, "make applies the validity rule", text);
  if (made) {
    fuzz::check(made->view() == text, "a valid path keeps its text", text);
    check_join(*made);
  } else {
    const auto* invalid = std::get_if<assets::AssetError::InvalidPath>(&made.error().value);
    fuzz::check(invalid && invalid->text == text, "an invalid path is refused with its whole text", text);
  }

  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    const std::string_view prefix = text.substr(0, cut);
    fuzz::check(assets::asset_matches_prefix(text, prefix) == (text[cut] == '/'),
                "a prefix matches exactly at a segment boundary", text);
    fuzz::check(!assets::asset_matches_prefix(prefix, text), "a longer prefix never matches", text);
  }
  fuzz::check(assets::asset_matches_prefix(text, text), "a path lies in itself", text);
  return 0;
}
