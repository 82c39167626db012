/*
 * Turns scene nodes into layers. For a viewer, the options and attributes name a service, the
 * cache supplies it parsed, and a page lookup picks the record; its live fields are then filled,
 * its header patched and the result drawn. The patches go to the prepared page, since the cached
 * service is const and shared between draws. Hotspots need none of this and get a buffer of their
 * own size.
 */
#include "qartore/teletext/viewer/render.hpp"

#include <algorithm>
#include <charconv>

#include "qartore/assets/path.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/options.hpp"
#include "qartore/teletext/viewer/service_cache.hpp"

namespace qartore::teletext::viewer {

namespace {

const render::Color kPointerColor{255, 255, 255};

// A bare cast would wrap: 65536 would turn into 0, where the clamp gives 65535. Negative values
// become 0.
std::uint16_t clamp_u16(std::int32_t value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF)); }

}  // namespace

// The whole text has to be digits: "+90" gives 90, while "+", "1:30" and "-5" give none. After
// that check from_chars can still fail on a number too large for 64 bits, which also gives none.
std::optional<std::uint64_t> parse_header_time(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

std::optional<renderer::LayerRequest> render_teletext(const scene::SceneNode& node,
                                                      const renderer::RenderContext& context) {
  if (!context.resources) return std::nullopt;
  const TeletextOptions& opts = options_entry(context.resources);
  const auto source = node.attr_str(attr_teletext_source(), opts.manifest);
  if (!assets::is_valid_asset_path(source)) return std::nullopt;
  const auto cached = cached_service(context.resources->assets(), source, opts.broadcast_cycle_ms, opts.home_page);
  if (!cached) return std::nullopt;
  // The plain pointer stays good for the whole call because cached shares ownership, even if the
  // cache gives the slot away.
  const LoadedService* loaded = cached->get();

  const std::uint16_t code = parse_page_number(node.attr_int(attr_teletext_page(), opts.default_page));
  const std::uint16_t subpage = clamp_u16(node.attr_int(attr_teletext_subpage(), 0));
  const PageRecord* record = find_page_or_first(loaded->service, code, subpage);
  if (!record) return std::nullopt;

  const auto page_input = node.attr_str(attr_teletext_page_input(), "");
  const std::int32_t received_page = node.attr_int(attr_teletext_received_page(), -1);
  const std::uint16_t received_subpage = clamp_u16(node.attr_int(attr_teletext_received_subpage(), 0));
  const auto header_time = parse_header_time(node.attr_str(attr_teletext_header_time(), ""));
  // A given time of 0 is used as it is; without a given time or a clock the seconds are 0 too.
  const std::uint64_t seconds = header_time ? *header_time : (opts.clock ? opts.clock() : 0);

  auto prepared = prepare_template_page(*record, loaded->manifest, seconds, opts.channel_names);
  apply_decoder_header(prepared.page, code);
  // Has to follow apply_decoder_header: both write the left part of the header, and the digits
  // being typed must win over the wanted page number.
  if (!page_input.empty()) patch_page_input_header(prepared.page, page_input);
  // Checked before the cast, which would turn 0x10000 into page 0.
  if (received_page >= 0 && received_page <= 0xFFFF) {
    const auto* received =
        find_page_or_first(loaded->service, static_cast<std::uint16_t>(received_page), received_subpage);
    if (received) {
      // Filled for the same seconds as the page itself, so that the live fields of both agree.
      const auto shown = prepare_template_page(*received, loaded->manifest, seconds, opts.channel_names);
      patch_received_page_header(prepared.page, shown.page);
    }
  }
  const bool reveal = node.attr_bool(attr_teletext_reveal(), false);
  return renderer::LayerRequest::make(render_page(prepared.page, reveal, context.time));
}

std::optional<renderer::LayerRequest> render_teletext_hotspot(const scene::SceneNode& node,
                                                              const renderer::RenderContext& context) {
  const auto size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto buffer = render::Buffer::make(size.width, size.height);
  if (!buffer) return std::nullopt;
  // The size check above means that cell 0,0 exists, so the result of the write is dropped.
  if (context.focused) (void)buffer->write_cell(0, 0, render::Cell::narrow(">", kPointerColor, std::nullopt, 0));
  return renderer::LayerRequest::make(std::move(*buffer));
}

}  // namespace qartore::teletext::viewer
