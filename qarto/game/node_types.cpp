/*
 * Describes the game's node types to the scene registry and draws two of them, the spawn marker
 * and the score popup. Both render functions start from a blank builder of the node's size, write
 * one piece of text and hand the buffer on as a layer. For the attributes declared here they fall
 * back to the declared defaults, so a node that stores nothing looks like one that stores the
 * defaults. Registration takes the simulation's types first and stops at the first failure;
 * nothing here takes back what was registered before it.
 */
#include "qarto/game/node_types.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "qarto/game/high_scores_widget.hpp"
#include "qarto/game/host.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/builder.hpp"

namespace qarto::game {

namespace {

using qartore::attributes::AttributeSpec;
using qartore::render::Color;
namespace spec = qartore::attributes::spec;

constexpr std::array<std::string_view, 4> direction_choices = {"right", "down", "left", "up"};
constexpr std::array<std::string_view, 2> species_choices = {"snake", "chicken"};

constexpr Color white{255, 255, 255};
constexpr Color navy{0, 0, 128};
constexpr Color grey{128, 128, 128};

// A blank builder the node's size, each side at least 1.
std::optional<qartore::render::BufferBuilder> blank_for(const qartore::scene::SceneNode& node) {
  // An empty side is raised to 1, so a node of 0 by 3 still gets a buffer of 1 by 3. The builder
  // can still be refused, and the render functions then return no layer.
  const qartore::core::Box3i bounds = node.effective_bounds();
  auto builder = qartore::render::BufferBuilder::make(std::max(bounds.size.width, 1), std::max(bounds.size.height, 1));
  if (!builder) return std::nullopt;
  return std::move(*builder);
}

// Text that is none of the other three directions falls through to the right arrow, which matches
// the declared default.
std::string_view marker_glyph(std::string_view direction) {
  if (direction == "down") return "v";
  if (direction == "left") return "<";
  if (direction == "up") return "^";
  return ">";
}

// Counts steps, not bytes: a letter stored in two UTF-8 bytes moves `pos` by 2 but `count` by 1.
// Centring by byte length would push such text to the left.
std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) qartore::core::next_code_point_lossy(text, pos);
  return count;
}

}  // namespace

NodeTypeId snake_spawn_type() { return NodeTypeId("game.snake_spawn"); }
NodeTypeId score_popup_type() { return NodeTypeId("game.score_popup"); }
AttributeId attr_spawn_direction() { return AttributeId("spawn.direction"); }
AttributeId attr_spawn_length() { return AttributeId("spawn.length"); }
AttributeId attr_spawn_ready_delay() { return AttributeId("spawn.ready_delay"); }
AttributeId attr_spawn_max_width() { return AttributeId("spawn.max_width"); }
AttributeId attr_spawn_player_slot() { return AttributeId("spawn.player_slot"); }
AttributeId attr_spawn_species() { return AttributeId("spawn.species"); }
AttributeId attr_score_popup_text() { return AttributeId("score_popup.text"); }
AttributeId attr_score_popup_fg() { return AttributeId("score_popup.fg"); }

std::vector<AttributeSpec> snake_spawn_attributes() {
  return {
      spec::string_choice_attr(attr_spawn_direction(), "direction", "right", direction_choices),
      spec::int_attr(attr_spawn_length(), "length", 4),
      spec::float_attr(attr_spawn_ready_delay(), "get-ready pause (seconds)", 2.0f),
      spec::int_attr(attr_spawn_max_width(), "maximum snake width", 8),
      spec::bool_attr(attr_spawn_player_slot(), "player slot", true),
      spec::string_choice_attr(attr_spawn_species(), "species", "snake", species_choices),
  };
}

std::vector<AttributeSpec> score_popup_attributes() {
  // Built field by field, with the colour given both as the value's kind and as the editor's hint;
  // the default is the same white that the drawing falls back to.
  AttributeSpec fg{attr_score_popup_fg(), "foreground", qartore::attributes::KindIndex::Color,
                   qartore::attributes::AttributeValue(white),
                   qartore::attributes::EditorHint::of(qartore::attributes::EditorHint::Kind::Color), 0};
  // The lifecycle ids belong to the simulation's schema and are only declared here for the popup.
  // Both the lifecycle and the removal at its end default to off, so whoever creates a popup that
  // should vanish has to set them.
  return {
      spec::string_attr(attr_score_popup_text(), "text", "+1"),
      std::move(fg),
      spec::bool_attr(simulation::attr_lifecycle_enabled(), "lifecycle enabled", false),
      spec::running_state(spec::float_attr(simulation::attr_lifecycle_age(), "lifecycle age", 0.0f)),
      spec::float_attr(simulation::attr_lifecycle_duration(), "lifecycle duration", 1.0f),
      spec::bool_attr(simulation::attr_lifecycle_remove_on_finished(), "remove on finished", false),
      spec::string_attr(simulation::attr_lifecycle_state(), "lifecycle state", "default"),
  };
}

std::optional<qartore::renderer::LayerRequest> render_snake_spawn(const qartore::scene::SceneNode& node,
                                                                  const qartore::renderer::RenderContext&) {
  auto builder = blank_for(node);
  if (!builder) return std::nullopt;
  std::string_view glyph = marker_glyph(node.attr_str(attr_spawn_direction(), "right"));
  // The species overrides the arrow, so a chicken's marker does not show its direction.
  if (node.attr_str(attr_spawn_species(), "snake") == "chicken") glyph = "C";
  const auto* slot = node.stored_attribute(attr_spawn_player_slot());
  // Only a stored bool that is false turns the marker grey. A missing value, or one of another
  // kind, counts as a player slot, in line with the declared default of true.
  const bool unplayable = slot != nullptr && slot->get_if<bool>() != nullptr && !*slot->get_if<bool>();
  builder->write_text(0, 0, glyph, qartore::render::TextStyle{white, unplayable ? grey : navy, 0, {}});
  return qartore::renderer::LayerRequest::make(std::move(*builder).into_buffer());
}

std::optional<qartore::renderer::LayerRequest> render_score_popup(const qartore::scene::SceneNode& node,
                                                                  const qartore::renderer::RenderContext&) {
  auto builder = blank_for(node);
  if (!builder) return std::nullopt;
  // An owned copy, because the turned text may replace it below.
  std::string text(node.attr_str(attr_score_popup_text(), "+1"));
  if (node.attr_str(qartore::scene::attr_node_direction(), "right") == "down") {
    text = qartore::glyph::transform_line(text, qartore::glyph::GlyphTransform::Both);
  }
  const Color fg = node.attr_color(attr_score_popup_fg(), white);
  // Counted after the turn, so the centring uses the text that is really drawn. The count is
  // signed so that a text wider than the node gives a negative difference instead of wrapping:
  // width 3 with 5 characters gives -1, which becomes column 0, while width 10 with 4 gives column
  // 3.
  const auto n = static_cast<std::int64_t>(code_points(text));
  const std::int32_t x = static_cast<std::int32_t>(std::max<std::int64_t>((builder->width() - n) / 2, 0));
  // With an even height this is the lower of the two middle rows: height 4 gives row 2.
  builder->write_text(x, builder->height() / 2, text,
                      qartore::render::TextStyle{fg, std::nullopt, 0, qartore::render::Modifier::BOLD});
  return qartore::renderer::LayerRequest::make(std::move(*builder).into_buffer());
}

// The world ages a popup at every step until it goes; its picture does not
// show the age, so the popup is not drawn again for it.
bool score_popup_shows(const AttributeId& id) { return id != simulation::attr_lifecycle_age(); }

qartore::scene::SceneResult<void> register_game_types(qartore::scene::TypeRegistry& registry) {
  // A failure is passed on as it is, before any of the game's own types is tried.
  if (auto done = simulation::register_simulation_types(registry); !done) return done;

  // The board's node only marks where a page wants it: the shell sizes, draws
  // and scrolls the board itself.
  qartore::scene::NodeTypeRegistration board(high_scores_type(), "high scores");
  qartore::scene::NodeTypeRegistration spawn(snake_spawn_type(), "snake spawn");
  spawn.specs = snake_spawn_attributes();
  // Only the marker and the popup get a render function; the board and the host are registered
  // without one.
  spawn.render = render_snake_spawn;
  qartore::scene::NodeTypeRegistration popup(score_popup_type(), "score popup");
  popup.specs = score_popup_attributes();
  popup.render = render_score_popup;
  popup.shows_attribute = score_popup_shows;
  qartore::scene::NodeTypeRegistration host(host_type(), "game host");
  host.specs = host_attributes();
  // The list holds pointers so that each registration can be moved into the registry instead of
  // copied. All fields must be set before this loop, and the locals must not be used after it.
  for (auto* registration : {&board, &spawn, &popup, &host}) {
    if (auto done = registry.register_type(std::move(*registration)); !done) return done;
  }
  return {};
}

}  // namespace qarto::game
