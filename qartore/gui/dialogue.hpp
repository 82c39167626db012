// The dialogue `gui.dialogue`: a block of text word-wrapped to the node's
// width in its font and, once started, typed out glyph by glyph. Typing is a
// pure function of the text, the rate, the start time and the render
// context's clock; the node keeps no state of its own.
//
// The three free functions serve callers outside the scene (the toaster sizes
// a toast by the line count and waits for the duration).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::gui {

attributes::NodeTypeId dialogue_type();  // gui.dialogue

// text "", font "plain", fg white, bg unset, rate 12, started at 0.
std::vector<attributes::AttributeSpec> dialogue_attributes();

// One grapheme cluster of non-zero width and its columns.
struct TextGlyph {
  std::string text;
  std::int32_t width = 0;
  friend bool operator==(const TextGlyph&, const TextGlyph&) = default;
};
std::vector<TextGlyph> text_glyphs(std::string_view text);

// A wrapped line: its glyph texts in order.
using DialogueLine = std::vector<std::string>;

// Nothing below one cell in either direction.
std::optional<renderer::LayerRequest> render_dialogue(const scene::SceneNode& node,
                                                      const renderer::RenderContext& context);
// Draws the part of `text` typed by `now` into `buffer`, the newest lines
// kept in view. A start above 0 with no positive rate shows the whole text,
// as `dialogue_finished` reports it done.
void render_generated_dialogue(const scene::SceneNode& node, render::Buffer& buffer, std::string_view text,
                               render::Color fg, render::OptionalColor bg, float rate, float started_at, float now,
                               const renderer::RenderContext& context);
// Paragraphs at "\n", words at spaces; a word that does not fit starts a new
// line, one wider than the whole width is broken between glyphs.
std::vector<DialogueLine> wrap_generated_dialogue(const scene::SceneNode& node, std::string_view text,
                                                  std::int32_t width, const renderer::RenderContext& context);

// The lines of the text measured in plain cells (width raised to 1). A
// paragraph's last line counts when it holds glyphs or the paragraph gave no
// line at all, as the drawing shows it.
std::size_t dialogue_wrapped_line_count(std::string_view text, std::int32_t width);
// Glyphs / rate in seconds; 0 for a rate that is not positive.
float dialogue_duration(std::string_view text, float rate);
// True when not typed (start <= 0) or the duration has passed.
bool dialogue_finished(std::string_view text, float rate, float started_at, float now);

// Render hook only; redrawn as the clock moves, focused or not.
scene::NodeTypeRegistration dialogue_registration();

}  // namespace qartore::gui
