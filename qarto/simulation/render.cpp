// Sections: placement · narrow snakes · skeletons · wide snakes · the hook.
#include "qarto/simulation/render.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "qarto/accessory/accessory.hpp"
#include "qarto/accessory/layers.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/skins/chonker.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/unicode/width.hpp"

namespace qarto::simulation {

using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::render::Buffer;
using qartore::render::BufferBuilder;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::OutputColorMode;
using qartore::render::TextStyle;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::scene::SceneNode;
using skins::SnakeSkin;

// --- placement ---------------------------------------------------------------

LayerRequest flat_layer_at(Buffer buffer, std::int32_t x, std::int32_t y) {
  buffer.stamp_row_depths(2, 2 * y + 1);
  return placed_layer(std::move(buffer), x, y);
}

LayerRequest placed_layer(Buffer buffer, std::int32_t x, std::int32_t y) {
  LayerRequest request = LayerRequest::make(std::move(buffer));
  request.offset = {x, y};
  request.material.kind = qartore::render::MaterialKind::Normal;
  request.material.displace.reset();
  request.material.depth_mode = qartore::render::DepthMode::GreaterOrEqual;
  request.material.write_depth = true;
  request.depth_by_row = true;
  return request;
}

namespace {

constexpr Color zap_yellow{255, 255, 100};
constexpr Color spotlight_white{255, 255, 255};
constexpr Color skeleton_background{14, 14, 16};

constexpr char32_t variation_selector_16 = 0xFE0F;

// What every path of the hook reads first.
struct SnakePicture {
  std::vector<Vec2i> cells;  // lattice cells, head first
  std::vector<Direction2> directions;
  Vec2i origin;  // the node's position in its parent
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  friend bool operator==(const SnakePicture&, const SnakePicture&) = default;
};

// h × 31 + byte over the name's bytes, wrapping; 0 without a string name.
std::uint64_t name_seed(const SceneNode& node) {
  // Read for every snake picture and beat reading: the key remembers where
  // the name sat in the last snake's map.
  static const qartore::attributes::AttributeKey name_key(qartore::scene::attr_node_name());
  const qartore::attributes::AttributeValue* stored = node.stored_attribute(name_key);
  const std::string* name = stored ? stored->get_if<std::string>() : nullptr;
  std::uint64_t h = 0;
  if (name) {
    for (const char byte : *name) h = h * 31u + static_cast<unsigned char>(byte);
  }
  return h;
}

// `actor.spotlight`, read for each snake's picture and beat reading.
bool in_spotlight(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_actor_spotlight());
  return slot.read_bool(node, false);
}

// The blink's phase of a snake of that scheme variant.
std::uint64_t snake_seed(const SceneNode& node, std::uint64_t variant) { return name_seed(node) + 7u * variant; }

// Where lattice cell `cell` is drawn in the node's buffer (wrapping, as
// positions from data may be anything; such cells fall outside and are not drawn).
Vec2i buffer_place(Vec2i cell, Vec2i origin) {
  using qartore::core::wrapping_mul;
  using qartore::core::wrapping_sub;
  return {wrapping_mul(2, wrapping_sub(cell.x, geometry::snake_lattice_point(origin.x))),
          wrapping_sub(cell.y, origin.y)};
}

// --- accessories -------------------------------------------------------------

// The accessories composed around the snake's picture `buffer`, which stays
// as it is; the layer lies where the grown picture's top-left cell is,
// relative to the node. None when the grown picture cannot be made.
std::optional<LayerRequest> with_accessories(const Buffer& buffer, std::span<const qartore::assets::AssetPath> paths,
                                             const accessory::AccessoryMount& mount, std::uint64_t beat) {
  auto composed = accessory::compose_accessories_unclipped(buffer, mount, paths, beat);
  if (!composed) return std::nullopt;
  // The snake's picture lies at `second` in the grown one.
  return flat_layer_at(std::move(composed->first), -composed->second.x, -composed->second.y);
}

// Where a narrow snake wears its accessories: the middle of its head cell
// (the origin without a trail), a sausage's set back by one cell, then moved
// onto the head's top or side by heading.
accessory::AccessoryMount narrow_mount(const SceneNode& node, const SnakePicture& picture) {
  const Vec2i lattice_origin{geometry::snake_lattice_point(picture.origin.x), picture.origin.y};
  const Vec2i head = picture.cells.empty() ? Vec2i{0, 0} : picture.cells.front() - lattice_origin;
  const Direction2 heading = snake_heading(node);
  const float setback = snake_render_appearance(node).skin == SnakeSkin::Sausage ? 1.0f : 0.0f;
  float x = static_cast<float>(head.x) + 0.5f;
  float y = static_cast<float>(head.y) + 0.5f;
  float dx = 0.0f;
  float dy = 0.0f;
  switch (heading) {
    case Direction2::Up: y += setback, dx = -1.0f, dy = -0.5f; break;
    case Direction2::Down: y -= setback, dx = 1.0f, dy = -0.5f; break;
    case Direction2::Left: x += setback; break;
    case Direction2::Right: x -= setback, dy = -1.0f; break;
  }
  const auto whole = [](float v) {
    return static_cast<float>(qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(v)));
  };
  return {whole(2.0f * x) + dx, whole(y) + dy, static_cast<float>(snake_width(node)), heading};
}

// --- narrow snakes -----------------------------------------------------------

bool transparent_cell(SnakeSkin skin, std::size_t index, bool squash_dying) {
  switch (skin) {
    case SnakeSkin::Skinny: return index != 0 || squash_dying;
    case SnakeSkin::Noodle:
    case SnakeSkin::Sausage: return true;
    default: return false;
  }
}

// Writes the cell text piece by piece from `column` until two columns are
// covered: one character per piece, a character with its emoji variation
// selector as one, zero-width pieces dropped.
void write_pieces(BufferBuilder& builder, Vec2i at, std::string_view text, const TextStyle& style,
                  bool transparent) {
  const std::int32_t end = at.x + 2;
  std::int32_t column = at.x;
  std::size_t pos = 0;
  while (pos < text.size() && column < end) {
    const std::size_t start = pos;
    qartore::core::next_code_point_lossy(text, pos);
    std::size_t after = pos;
    if (after < text.size() && qartore::core::next_code_point_lossy(text, after) == variation_selector_16) pos = after;
    const std::string_view piece = text.substr(start, pos - start);
    const std::int32_t width = qartore::unicode::cluster_width(piece);
    if (width == 0) continue;
    if (!(transparent && piece == " ")) builder.write_text(column, at.y, piece, style);
    column += std::max(width, 1);
  }
}

// Everything a narrow snake's picture without accessories is drawn from;
// the beat enters only as the blink, the spotlight's flash and (elsewhere)
// the skeleton.
struct NarrowLook {
  SnakePicture picture;
  skins::SnakeAppearance appearance;  // with the output's colour mode
  std::uint64_t seed = 0;
  bool squash = false;
  bool unwinding = false;
  bool zapped = false;
  bool spotlight = false;  // the spotlight's flash is on this beat
  bool blinking = false;   // the eyes are shut this beat
  friend bool operator==(const NarrowLook&, const NarrowLook&) = default;
};

NarrowLook narrow_look(const SceneNode& node, SnakePicture picture, std::uint64_t beat, OutputColorMode mode) {
  NarrowLook look;
  look.picture = std::move(picture);
  look.appearance = snake_render_appearance(node);
  look.appearance.color_mode = mode;
  look.seed = snake_seed(node, look.appearance.variant);
  look.squash = is_squash_dying(node);
  look.unwinding = is_unwind_dying(node);
  look.zapped = is_zap_animated(node);
  look.spotlight = in_spotlight(node) && beat % 2 == 0;
  look.blinking = skins::eyes_shut(beat, look.seed);
  return look;
}

void draw_narrow(BufferBuilder& builder, const NarrowLook& narrow, std::uint64_t beat) {
  const skins::SnakeAppearance& appearance = narrow.appearance;
  const SnakePicture& picture = narrow.picture;
  const std::vector<Vec2i>& cells = picture.cells;
  for (std::size_t i = cells.size(); i-- > 0;) {
    skins::SnakeCellContext context;
    context.index = i;
    context.tick = beat;
    context.phase = narrow.seed;
    if (i > 0) context.toward_head = skins::neighbour_side(cells[i], cells[i - 1]);
    if (i + 1 < cells.size()) context.toward_tail = skins::neighbour_side(cells[i], cells[i + 1]);
    context.heading = picture.directions[i];
    context.eyes = i == 0 && !narrow.unwinding;
    const skins::SnakeCellLook look = appearance.cell(context);

    const bool transparent = transparent_cell(appearance.skin, i, narrow.squash);
    TextStyle style;
    if (narrow.zapped) {
      style.fg = zap_yellow;
      if (!transparent) style.bg = zap_yellow;
    } else {
      style.fg = narrow.spotlight ? spotlight_white : look.fg;
      if (!transparent) style.bg = look.bg;
    }
    const Vec2i at = buffer_place(cells[i], picture.origin);
    if (!transparent) builder.fill_rect({at, {2, 1}}, Cell::narrow(" ", std::nullopt, style.bg, 0));
    write_pieces(builder, at, look.text, style, transparent);
  }
}

// A few fields of a look folded together: looks that differ mostly differ here.
std::uint64_t picture_key(const SnakePicture& p, std::uint64_t seed, std::uint64_t flags) {
  qartore::core::FnvHasher h;
  h.write_word(p.cells.size());
  if (!p.cells.empty()) {
    h.write_i32(p.cells.front().x);
    h.write_i32(p.cells.front().y);
    h.write_i32(p.cells.back().x);
    h.write_i32(p.cells.back().y);
  }
  h.write_i32(p.origin.x);
  h.write_i32(p.origin.y);
  h.write_word(seed);
  h.write_word(flags);
  return h.finish();
}

std::uint64_t key_of(const NarrowLook& look) {
  return picture_key(look.picture, look.seed,
                     std::uint64_t{look.spotlight} | std::uint64_t{look.blinking} << 1 | std::uint64_t{look.zapped} << 2);
}

// The pictures of snakes without accessories, kept on the thread by
// everything they are drawn from (`Look`). Snakes are drawn again at every
// beat, and most beats change nothing in a snake's picture (it steps a few
// times a second, and blinks and flashes only now and then): such a frame
// shares the picture drawn before instead of drawing it again. A picture
// depends on its look alone, whichever node asks.
template <typename Look>
class KeptPictures {
 public:
  static constexpr std::size_t capacity = 64;
  // The most cells kept in all: a body across the whole world is drawn
  // afresh rather than held.
  static constexpr std::size_t max_cells = 65536;

  // The picture drawn for `look`, made the most recently used; null when none
  // is kept. Valid until the next `keep`.
  const LayerRequest* find(const Look& look) {
    const std::uint64_t key = key_of(look);
    for (Entry& e : entries_) {
      if (e.key == key && e.look == look) {
        e.used = ++clock_;
        return &e.picture;
      }
    }
    return nullptr;
  }
  // Keeps the picture, dropping the least recently used until it fits.
  void keep(Look look, const LayerRequest& picture) {
    const std::size_t cells = picture.buffer ? static_cast<std::size_t>(picture.buffer->width()) *
                                                   static_cast<std::size_t>(picture.buffer->height())
                                             : 0;
    if (cells > max_cells) return;
    while (!entries_.empty() && (entries_.size() >= capacity || held_cells_ + cells > max_cells)) {
      const auto oldest = std::ranges::min_element(entries_, {}, &Entry::used);
      held_cells_ -= oldest->cells;
      if (oldest != entries_.end() - 1) *oldest = std::move(entries_.back());
      entries_.pop_back();
    }
    held_cells_ += cells;
    entries_.push_back({key_of(look), std::move(look), picture, cells, ++clock_});
  }
  void clear() {
    entries_.clear();
    held_cells_ = 0;
  }

  static KeptPictures& thread() {
    thread_local KeptPictures kept;
    return kept;
  }

 private:
  struct Entry {
    std::uint64_t key = 0;
    Look look;
    LayerRequest picture;
    std::size_t cells = 0;
    std::uint64_t used = 0;
  };
  std::vector<Entry> entries_;
  std::size_t held_cells_ = 0;
  std::uint64_t clock_ = 0;
};

// --- skeletons ---------------------------------------------------------------

void draw_skeleton(BufferBuilder& builder, const SnakePicture& picture) {
  const TextStyle style{std::nullopt, skeleton_background, 0, {}};
  for (std::size_t i = picture.cells.size(); i-- > 0;) {
    const std::string_view glyph = i == 0 ? "💀" : "🦴";
    const std::int32_t width = std::max(qartore::unicode::cluster_width(glyph), 1);
    const Vec2i at = buffer_place(picture.cells[i], picture.origin);
    for (std::int32_t column = at.x; column < at.x + 2; column += width) {
      builder.write_text(column, at.y, glyph, style);
      if (width >= 2) break;
    }
  }
}

// --- wide snakes -------------------------------------------------------------

// A wide snake's canvas and body picture.
struct WideCanvas {
  std::optional<qartore::render::PixelGrid> grid;
  Buffer body = *Buffer::make(1, 1);
};

// The thread's canvas, kept between frames. Drawing an accessory may render
// another snake on the same thread; such a nested drawing finds the canvas
// lent and works on a fresh one of its own.
class WideScratch {
 public:
  WideScratch() {
    if (!lent_) lent_ = &kept();
    else own_.emplace();
  }
  ~WideScratch() {
    if (!own_) lent_ = nullptr;
  }
  WideScratch(const WideScratch&) = delete;
  WideScratch& operator=(const WideScratch&) = delete;
  WideCanvas* operator->() { return own_ ? &*own_ : lent_; }

 private:
  static WideCanvas& kept() {
    thread_local WideCanvas canvas;
    return canvas;
  }
  static thread_local WideCanvas* lent_;
  std::optional<WideCanvas> own_;
};
thread_local WideCanvas* WideScratch::lent_ = nullptr;

// Everything a wide snake's picture is drawn from; the beat enters only as
// the eyes' closing and the skeleton's flash.
struct WideLook {
  SnakePicture picture;
  std::vector<std::int32_t> widths;
  skins::SnakeAppearance appearance;  // with the output's colour mode
  std::int32_t width = 1;
  Direction2 heading = Direction2::Right;
  std::uint64_t seed = 0;
  std::optional<float> tongue;
  bool zapped = false;
  bool skeleton = false;     // the skeleton shows this beat
  bool eyes_closed = false;  // this beat
  friend bool operator==(const WideLook&, const WideLook&) = default;
};

std::uint64_t key_of(const WideLook& look) {
  return picture_key(look.picture, look.seed,
                     std::uint64_t{look.skeleton} | std::uint64_t{look.eyes_closed} << 1 |
                         std::uint64_t{look.zapped} << 2 | std::uint64_t{look.tongue.has_value()} << 3);
}

skins::Chonker chonker_of(std::vector<Vec2i> cells, std::vector<std::int32_t> widths,
                          const skins::SnakeAppearance& appearance, std::int32_t width, Direction2 heading) {
  skins::Chonker chonker;
  chonker.segment_widths = std::move(widths);
  chonker.cells = std::move(cells);
  chonker.appearance = appearance;
  chonker.nose = 0.0f;
  chonker.width = static_cast<float>(width);
  chonker.length = chonker.cells.empty() ? 0.0f : static_cast<float>(chonker.cells.size() - 1);
  chonker.scale = 2.0f;
  chonker.heading = heading;
  chonker.cell_aligned = true;
  return chonker;
}

std::optional<LayerRequest> draw_wide(const SceneNode& node, SnakePicture picture, std::vector<std::int32_t> widths,
                                      std::uint64_t beat, OutputColorMode mode) {
  WideLook look;
  look.picture = std::move(picture);
  look.widths = std::move(widths);
  look.appearance = snake_render_appearance(node);
  look.seed = snake_seed(node, look.appearance.variant);
  look.appearance.color_mode = mode;
  look.width = snake_width(node);
  look.heading = snake_heading(node);
  look.tongue = tongue_phase(node);
  look.zapped = is_zap_animated(node);
  look.eyes_closed = skins::eyes_shut(beat, look.seed);
  look.skeleton = look.zapped && beat % 2 == 0;
  const std::vector<qartore::assets::AssetPath> paths = accessory::snake_accessories_from_node(node);
  KeptPictures<WideLook>& kept = KeptPictures<WideLook>::thread();
  if (paths.empty()) {
    if (const LayerRequest* drawn = kept.find(look)) return *drawn;
  }
  const SnakePicture& p = look.picture;

  std::vector<Vec2i> relative;
  relative.reserve(p.cells.size());
  const Vec2i lattice_origin{geometry::snake_lattice_point(p.origin.x), p.origin.y};
  for (const Vec2i cell : p.cells) relative.push_back(cell - lattice_origin);

  skins::Chonker chonker = chonker_of(std::move(relative), look.widths, look.appearance, look.width, look.heading);
  chonker.tongue_out = look.tongue.has_value();
  chonker.tongue_phase = look.tongue.value_or(0.0f);
  chonker.eyes_closed = look.eyes_closed;
  chonker.skeleton = look.skeleton;
  chonker.flash = look.zapped;
  const float setback = look.appearance.skin == SnakeSkin::Sausage ? chonker.width : 0.0f;
  const std::optional<qartore::core::Vec2f> mount = chonker.head_mount_with_setback(setback);

  // The canvas, and the body's picture when accessories are composed around
  // it, are the thread's scratch: a warm frame draws without allocating them.
  WideScratch scratch;
  if (!scratch->grid || scratch->grid->width() != p.columns || scratch->grid->height() != 2 * p.rows) {
    scratch->grid = qartore::render::PixelGrid::make(p.columns, 2 * p.rows);
    if (!scratch->grid) return std::nullopt;
  } else {
    scratch->grid->clear();
  }
  chonker.render_into(*scratch->grid);
  if (!mount) return std::nullopt;
  const accessory::AccessoryMount worn{mount->x, mount->y, chonker.width, chonker.heading};
  if (paths.empty()) {
    Buffer buffer = scratch->grid->to_buffer();
    chonker.overlay_face(buffer);
    LayerRequest request = flat_layer_at(std::move(buffer), 0, 0);
    kept.keep(std::move(look), request);
    return request;
  }
  scratch->grid->to_buffer_into(scratch->body);
  chonker.overlay_face(scratch->body);
  return with_accessories(scratch->body, paths, worn, beat);
}

}  // namespace

// --- the hook ----------------------------------------------------------------

Direction2 snake_heading(const SceneNode& node) { return snake_lead_direction(node); }

skins::Chonker snake_chonker(const SceneNode& node, std::vector<Vec2i> cells, std::vector<std::int32_t> widths) {
  return chonker_of(std::move(cells), std::move(widths), snake_render_appearance(node), snake_width(node),
                    snake_heading(node));
}

void forget_kept_snake_pictures() {
  KeptPictures<NarrowLook>::thread().clear();
  KeptPictures<WideLook>::thread().clear();
}

SnakeBeatReading snake_beat_reading(const SceneNode& node) {
  // What render_snake reads of the beat: the flashes of a zap and of the
  // spotlight turn at every beat, accessories are composed at the beat, and
  // otherwise only the eyes' blink moves with it.
  // Read again whenever the snake changes, so through slots; the blink's
  // phase needs only the variant of the appearance, which no death changes.
  static const qartore::attributes::AttributeId accessories_id = accessory::attr_snake_accessories();
  thread_local const AttributeSlot accessories_slot(accessories_id);
  const qartore::attributes::AttributeValue* worn = accessories_slot.find(node);
  const auto* accessories = worn ? worn->get_if<qartore::attributes::AttributeList>() : nullptr;
  if (is_zap_animated(node) || in_spotlight(node) || (accessories && !accessories->items.empty()))
    return {true, 0};
  return {false, snake_seed(node, snake_variant(node))};
}

std::uint64_t snake_next_look_change(const SnakeBeatReading& reading, std::uint64_t beat) {
  if (reading.every_beat) return beat + 1;
  return skins::eyes_turn_after(beat, reading.blink_phase);
}

namespace {

// A picture that reads the beat only through the blink is one picture with
// the eyes open and one with them shut.
std::uint64_t eyes_shut_reading(std::uint64_t beat, std::uint64_t phase) {
  return skins::eyes_shut(beat, phase) ? 1 : 0;
}

}  // namespace

qartore::scene::RenderContextSensitivity snake_render_context_sensitivity(const SceneNode& node) {
  qartore::scene::RenderContextSensitivity flags;
  flags.beat = true;
  if (const SnakeBeatReading reading = snake_beat_reading(node); !reading.every_beat) {
    flags.beat_reading = eyes_shut_reading;
    flags.beat_phase = reading.blink_phase;
  }
  return flags;
}

std::optional<LayerRequest> render_snake(const SceneNode& node, const RenderContext& context) {
  const qartore::core::Box3i bounds = node.effective_bounds();
  if (bounds.size.width < 1 || bounds.size.height <= 0 || bounds.size.depth <= 0) return std::nullopt;
  SnakePicture picture;
  picture.columns = static_cast<std::int32_t>((std::int64_t{bounds.size.width} + 1) / 2 * 2);
  picture.rows = bounds.size.height;
  picture.cells = snake_trail(node);
  for (Vec2i& cell : picture.cells) cell.x = geometry::snake_lattice_point(cell.x);
  picture.directions = snake_segment_directions(node, picture.cells.size());
  const qartore::core::Vec3i position = node.effective_position();
  picture.origin = {position.x, position.y};

  // A wide snake's canvas refuses the same sizes a buffer does.
  // The skins pick their own sixteen colours; the resources' mode is part of
  // their version, so a change of mode draws the snakes again.
  const OutputColorMode mode = context.resources ? context.resources->color_mode() : OutputColorMode::Truecolor;
  std::vector<std::int32_t> widths = snake_segment_widths(node);
  const std::int32_t widest = widths.empty() ? snake_width(node) : std::ranges::max(widths);
  if (widest >= 2) return draw_wide(node, std::move(picture), std::move(widths), context.beat, mode);
  if (is_zap_animated(node) && context.beat % 2 == 0) {
    auto builder = BufferBuilder::make(picture.columns, picture.rows);
    if (!builder) return std::nullopt;
    draw_skeleton(*builder, picture);
    return flat_layer_at(std::move(*builder).into_buffer(), 0, 0);
  }
  const std::vector<qartore::assets::AssetPath> paths = accessory::snake_accessories_from_node(node);
  if (!paths.empty()) {
    auto builder = BufferBuilder::make(picture.columns, picture.rows);
    if (!builder) return std::nullopt;
    const accessory::AccessoryMount mount = narrow_mount(node, picture);
    draw_narrow(*builder, narrow_look(node, std::move(picture), context.beat, mode), context.beat);
    return with_accessories(std::move(*builder).into_buffer(), paths, mount, context.beat);
  }
  NarrowLook look = narrow_look(node, std::move(picture), context.beat, mode);
  KeptPictures<NarrowLook>& kept = KeptPictures<NarrowLook>::thread();
  if (const LayerRequest* drawn = kept.find(look)) return *drawn;
  auto builder = BufferBuilder::make(look.picture.columns, look.picture.rows);
  if (!builder) return std::nullopt;
  draw_narrow(*builder, look, context.beat);
  LayerRequest request = flat_layer_at(std::move(*builder).into_buffer(), 0, 0);
  kept.keep(std::move(look), request);
  return request;
}

}  // namespace qarto::simulation
