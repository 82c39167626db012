/*
 * Wraps a text to a box, works out from the clock how many of its glyphs are typed, and draws that
 * many with the newest lines in view. The complete text is wrapped first and only then cut to the
 * typed count, so a word keeps its line while it is being typed. Two layouts stand side by side:
 * wrap_generated_dialogue measures by drawing in the node's font, while
 * dialogue_wrapped_line_count adds up plain cell widths and needs neither node nor context. Both
 * split paragraphs and words alike, so a change to the wrapping rules of one belongs in the other
 * too.
 */
#include "qartore/gui/dialogue.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/render/glyph.hpp"

namespace qartore::gui {

using attributes::AttributeSpec;
using renderer::LayerRequest;
using renderer::RenderContext;
using scene::SceneNode;
namespace spec = attributes::spec;

namespace {

using named_colors::white;

// Pieces of `text` between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
  // One piece more than there are separators: "a\n" gives "a" and "", and the empty text gives a
  // single empty piece. Both layouts rely on this, since a blank paragraph has to come through to
  // take up a line. The pieces are views, so `text` must outlive them.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

std::string joined(const DialogueLine& line) {
  std::string text;
  for (const std::string& glyph : line) text += glyph;
  return text;
}

// The last line, when empty, is dropped unless the text ends with "\n".
bool keeps_trailing_empty(std::string_view text) { return !text.empty() && text.back() == '\n'; }

// Widths measured in the node's font, white on nothing, as wrapping asks.
struct FontMeasure {
  const SceneNode& node;
  text::Font font;
  const RenderContext& context;

  // Draws the text to learn its width, so the node's kerning is included. A text that draws
  // nothing is 0 wide and therefore fits any line.
  std::int32_t width(std::string_view text) const {
    const auto drawn = generated_text_buffer_for_style(node, font, text, white, std::nullopt, context);
    return drawn ? drawn->width() : 0;
  }
};

std::size_t visible_glyphs(std::size_t total, float rate, float started_at, float now) {
  // The negated comparison also catches a NaN rate, which a plain `rate <= 0` would let through to
  // the multiplication.
  if (started_at <= 0.0f || !(rate > 0.0f)) return total;
  // At rate 12, half a second after the start gives 6 glyphs. A clock still before the start
  // counts as 0 seconds and shows none.
  const float typed = std::floor(std::max(now - started_at, 0.0f) * rate);
  return std::min(total, core::saturating_cast<std::size_t>(typed));
}

}  // namespace

attributes::NodeTypeId dialogue_type() { return attributes::NodeTypeId("gui.dialogue"); }

std::vector<AttributeSpec> dialogue_attributes() {
  return {
      spec::string_attr(attr_gui_text(), "text", ""),
      spec::string_choice_attr(attr_gui_font(), "font", "plain", engine_font_choices),
      fg_attr(white),
      bg_attr(std::nullopt),
      spec::float_attr(attr_dialogue_rate(), "rate", 12.0f),
      spec::float_attr(attr_dialogue_started_at(), "started at", 0.0f),
  };
}

std::vector<TextGlyph> text_glyphs(std::string_view text) {
  std::vector<TextGlyph> glyphs;
  for (std::string& glyph : render::text_glyphs(text)) {
    // Measured before the string is moved from on the next line.
    const std::int32_t width = render::text_columns(glyph);
    glyphs.push_back({std::move(glyph), width});
  }
  return glyphs;
}

std::optional<LayerRequest> render_dialogue(const SceneNode& node, const RenderContext& context) {
  const core::Size2i size = node_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto buffer = render::Buffer::make(size.width, size.height);
  if (!buffer) return std::nullopt;
  const render::Color fg = optional_color_attr(node, attr_gui_fg()).value_or(white);
  const render::OptionalColor bg = optional_color_attr(node, attr_gui_bg());
  if (bg) buffer->fill(render::Cell::narrow(" ", std::nullopt, bg, 0));
  const std::string text = attributes::string_or(node.stored_attribute(attr_gui_text()), "");
  // A negative rate becomes 0, which visible_glyphs takes as "show everything". The fallback is 0
  // as well, not the declared default of 12.
  const float rate = std::max(attributes::float_or(node.stored_attribute(attr_dialogue_rate()), 0.0f), 0.0f);
  const float started_at = attributes::float_or(node.stored_attribute(attr_dialogue_started_at()), 0.0f);
  render_generated_dialogue(node, *buffer, text, fg, bg, rate, started_at, context.time, context);
  return LayerRequest::make(std::move(*buffer));
}

void render_generated_dialogue(const SceneNode& node, render::Buffer& buffer, std::string_view text,
                               render::Color fg, render::OptionalColor bg, float rate, float started_at, float now,
                               const RenderContext& context) {
  const std::vector<DialogueLine> lines = wrap_generated_dialogue(node, text, std::max(buffer.width(), 1), context);
  std::size_t total = 0;
  for (const DialogueLine& line : lines) total += line.size();
  std::size_t visible = visible_glyphs(total, rate, started_at, now);

  std::vector<std::string> shown;
  for (const DialogueLine& line : lines) {
    // Lines of 5 and 4 glyphs with 7 visible give pieces of 5 and 2. An empty line uses up no
    // glyphs, so it is kept only while typed glyphs remain for a line after it.
    if (visible == 0) break;
    const std::size_t take = std::min(line.size(), visible);
    shown.push_back(joined(DialogueLine(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(take))));
    visible -= take;
  }

  const text::Font font = node_font_or_plain(node, context);
  // One sample sets the height for every line, so the spacing does not change with the letters a
  // line happens to hold.
  const auto sample = generated_text_buffer_for_style(node, font, "Mg", fg, bg, context);
  const std::int32_t line_height = sample ? std::max(sample->height(), 1) : 1;
  // Rounded up, so a line that fits only in part still counts as a row: height 5 with lines of 2
  // gives 3 rows. With 5 lines shown, drawing then starts at index 2.
  const auto rows = static_cast<std::size_t>(std::max((buffer.height() + line_height - 1) / line_height, 1));
  const std::size_t first = shown.size() > rows ? shown.size() - rows : 0;
  for (std::size_t k = first; k < shown.size(); ++k) {
    const auto drawn = generated_text_buffer_for_style(node, font, shown[k], fg, bg, context);
    // The row comes from the index, so a line that draws nothing still leaves its gap.
    if (!drawn) continue;
    const auto row = core::saturating_mul(static_cast<std::int32_t>(k - first), line_height);
    buffer.blit(*drawn, {0, row});
  }
}

std::vector<DialogueLine> wrap_generated_dialogue(const SceneNode& node, std::string_view text, std::int32_t width,
                                                  const RenderContext& context) {
  const FontMeasure measure{node, node_font_or_plain(node, context), context};
  std::vector<DialogueLine> lines;
  for (const std::string_view paragraph : split(text, '\n')) {
    DialogueLine line;
    for (const std::string_view word : split(paragraph, ' ')) {
      // Empty words come from leading, trailing or repeated spaces; skipping them reduces each run
      // to the single space added between words.
      if (word.empty()) continue;
      const std::vector<std::string> glyphs = render::text_glyphs(word);
      DialogueLine candidate = line;
      if (!candidate.empty()) candidate.emplace_back(" ");
      candidate.insert(candidate.end(), glyphs.begin(), glyphs.end());
      // The whole candidate line is measured, not the word alone, because kerning can make a
      // joined text differ in width from the sum of its parts. At 7 columns in a one-cell font,
      // "one two" fits and "three" moves on.
      if (measure.width(joined(candidate)) <= width) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      // Also reached by a word that merely needs a fresh line; it then breaks only if it is too
      // wide by itself. The check for an empty line lets a glyph wider than the whole width stand
      // alone instead of pushing empty lines.
      for (const std::string& glyph : glyphs) {
        if (!line.empty() && measure.width(joined(line) + glyph) > width) lines.push_back(std::exchange(line, {}));
        line.push_back(glyph);
      }
    }
    lines.push_back(std::move(line));
  }
  // The empty text thus gives no lines, and "a\n " gives one, as its last paragraph holds only a
  // space. "a\n" keeps its empty second line.
  if (!lines.empty() && lines.back().empty() && !keeps_trailing_empty(text)) lines.pop_back();
  return lines;
}

std::size_t dialogue_wrapped_line_count(std::string_view text, std::int32_t width) {
  const std::int32_t w = std::max(width, 1);
  std::size_t count = 0;
  bool last_empty = false;
  for (const std::string_view paragraph : split(text, '\n')) {
    std::int32_t line = 0;
    bool holds = false;  // glyphs on the open line
    std::size_t closed = 0;
    const auto close = [&] {
      ++closed;
      line = 0;
      holds = false;
    };
    for (const std::string_view word : split(paragraph, ' ')) {
      if (word.empty()) continue;
      const std::vector<TextGlyph> glyphs = text_glyphs(word);
      std::int32_t word_width = 0;
      for (const TextGlyph& g : glyphs) word_width = core::saturating_add(word_width, g.width);
      if (word_width > w) {
        if (holds) close();
        for (const TextGlyph& g : glyphs) {
          if (holds && core::saturating_add(line, g.width) > w) close();
          line = core::saturating_add(line, g.width);
          holds = true;
          // A full line closes at once, so at width 4 "abcdefgh" closes two lines and leaves none
          // open. The next word then starts without a joining space.
          if (line >= w) close();
        }
      } else {
        // The joining space counts towards the fit but is dropped when the word moves to a new
        // line. At width 7, "one two" needs 3 + 1 + 3 and fits exactly.
        if (holds && core::saturating_add(core::saturating_add(line, 1), word_width) > w) close();
        else if (holds) line = core::saturating_add(line, 1);
        line = core::saturating_add(line, word_width);
        holds = true;
      }
    }
    // A line left empty by a word that filled it is not drawn; an empty
    // paragraph is drawn as one empty line.
    last_empty = !holds && closed == 0;
    if (holds || closed == 0) close();
    count += closed;
  }
  // `last_empty` is overwritten for each paragraph, so here it describes the last one. This
  // mirrors the dropped line in wrap_generated_dialogue.
  if (count > 0 && last_empty && !keeps_trailing_empty(text)) --count;
  return count;
}

float dialogue_duration(std::string_view text, float rate) {
  // NaN is turned into 0 first, and 0 returns before the division. For a positive rate, 24 glyphs
  // at 12 take 2 seconds.
  const float r = std::isnan(rate) ? 0.0f : std::max(rate, 0.0f);
  if (r == 0.0f) return 0.0f;
  return static_cast<float>(render::text_glyphs(text).size()) / r;
}

bool dialogue_finished(std::string_view text, float rate, float started_at, float now) {
  // The same test as in visible_glyphs, so a text shown whole for want of a start time also counts
  // as finished.
  if (started_at <= 0.0f) return true;
  return now - started_at >= dialogue_duration(text, rate);
}

scene::NodeTypeRegistration dialogue_registration() {
  auto registration = scene::NodeTypeRegistration(dialogue_type(), "dialogue").with_attributes(dialogue_attributes());
  registration.render = render_dialogue;
  // The plain clock, not the focused one: toasts never hold focus and must
  // still type.
  registration.default_sensitivity.time = true;
  return registration;
}

}  // namespace qartore::gui
