// The Assets workspace's pieces that need no editor: what kind an asset is,
// how it is labelled in the flat list, whether a text names it; and previews
// of the asset the workspace highlights: a cell picture for images, sprites
// and teletext services, the facts of a WAV header, or the file's size; and
// the summary line and detail lines shown beside it. Loading never fails:
// every failure is the Error variant with its text. The rows and the actions
// of the asset tree are `AssetsWorkspace` operations (assets.hpp).
//
//   asset_kind, asset_kind_glyph, asset_opening, AssetEntry, asset_search_label, string_refers_to_asset
//   AssetPreview                   seven variants
//   load_asset_preview             reads the store; asset_preview_from_bytes, the bytes already read
//   asset_preview_summary, asset_detail_lines, backdrop_cell (write_panel_lines: qarto/editor/draw.hpp)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/work_control.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/sprite.hpp"

namespace qarto::editor {

// "ansi sprite", "source image", "audio", "teletext", "scene/json" or
// "asset", by the text after the path's last "." (case-sensitive).
std::string_view asset_kind(std::string_view path);
// The row glyph of a kind text: "🧩", "🖼️", "🔊", else "📄".
std::string_view asset_kind_glyph(std::string_view kind);

// Where opening an asset takes it, by the first rule that holds: a texture
// (".ans"), a teletext service (".tti", ".t42", or a JSON asset that reads
// as a service manifest), a sound, an image to import, a scene document
// (any other ".json"), else no editor.
enum class AssetOpening : std::uint8_t { Texture, Teletext, Sound, SourceImage, SceneDocument, NoEditor };
AssetOpening asset_opening(const qartore::assets::AssetStore& store, std::string_view path);

// One listed asset: a texture's layer files fold into one entry named after its stem.
struct AssetEntry {
  std::string path;
  // The name the folder tree shows.
  std::string name;
  std::string kind;
  friend bool operator==(const AssetEntry&, const AssetEntry&) = default;
};

// How a path of the listing shows: none for a texture layer whose base file
// is listed too (the base's row stands for the texture), else the name the
// folder tree shows, a part of the path. `listing` is sorted byte-wise, as
// the store lists.
std::optional<std::string_view> asset_entry_name(std::string_view path,
                                                 std::span<const qartore::assets::AssetPath> listing);
// The entries of a sorted asset listing, in its order.
std::vector<AssetEntry> asset_entries(std::span<const qartore::assets::AssetPath> paths);

// The flat list's label: the folders joined with " · ", a sprite frame file
// under "sprites/" as "frame 3" or "frame 3 (256)".
std::string asset_search_label(std::string_view path);

// Whether a text (an attribute value) names the asset or a folder or stem
// of its path: "sprites/snake/idle" names "sprites/snake/idle/right/0.ans"
// and "sprites/snake/idle.ans" but not "sprites/snake/idler.ans". Texts
// shorter than three bytes (after trailing "/" go) name nothing.
bool string_refers_to_asset(std::string_view text, std::string_view path);

struct AssetPreview {
  // ".tti", ".t42": the first page drawn at 80 × 25 cells.
  struct Teletext {
    std::uint16_t first_page = 0;
    std::size_t page_count = 0;
    qartore::render::Buffer buffer;
  };
  // ".png": the source size in pixels and the glyph preview.
  struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t bytes = 0;
    qartore::render::Sprite sprite;
  };
  struct AnsiSprite {
    std::uint64_t bytes = 0;
    qartore::render::Sprite sprite;
  };
  // ".wav" with every fact of its header; ".ogg" with none.
  struct Audio {
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint32_t> byte_rate;
    std::optional<std::uint16_t> channels;
    std::optional<std::uint16_t> bits_per_sample;
    std::uint32_t data_bytes = 0;
    friend bool operator==(const Audio&, const Audio&) = default;
  };
  struct Text {
    std::uint64_t bytes = 0;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Other {
    std::uint64_t bytes = 0;
    friend bool operator==(const Other&, const Other&) = default;
  };
  struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
  };

  std::variant<Teletext, Image, AnsiSprite, Audio, Text, Other, Error> value;

  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
};

AssetPreview load_asset_preview(const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path);
// The preview of bytes read from `path` (its extension picks the route).
// An image's decoding tells `control` how far it got and stops when asked
// (the preview is then the error "cancelled").
AssetPreview asset_preview_from_bytes(std::string_view path, std::span<const std::uint8_t> bytes,
                                      qartore::core::WorkControl* control = nullptr);

// The cells of an image's glyph preview: 48 columns and as many rows as its
// proportions ask for, cells twice as tall as wide, at most 18 rows (a tall
// image gets 18 rows and fewer columns).
qartore::core::Size2i image_preview_grid(std::uint32_t width, std::uint32_t height);

// "select an asset" without a preview.
std::string asset_preview_summary(const std::optional<AssetPreview>& preview);
std::vector<std::string> asset_detail_lines(const std::optional<AssetPreview>& preview);

// A space on the colour, nothing else.
qartore::render::Cell backdrop_cell(qartore::render::Color color);

}  // namespace qarto::editor
