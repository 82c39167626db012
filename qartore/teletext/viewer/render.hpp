// Drawing the teletext node types.
//
// The service comes through the per-thread cache of parsed services
// (service_cache.hpp), so an unchanged store is not read again.
//
// A viewer draws its page of the service named by `teletext.source` as one
// 80 by 25 layer: the live fields filled for the header time (or the clock),
// columns 0 to 7 of the header showing the wanted page or the digits being
// typed, columns 8 to 39 the header of the page being received. Nothing is
// drawn, and nothing reported, without resources, for an invalid source, a
// service that does not load or a page it lacks.
//
// Hotspots and regions draw only a ">" in their first cell while focused;
// the page or the widget underneath shows through.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"

namespace qartore::teletext::viewer {

std::optional<renderer::LayerRequest> render_teletext(const scene::SceneNode& node,
                                                      const renderer::RenderContext& context);
std::optional<renderer::LayerRequest> render_teletext_hotspot(const scene::SceneNode& node,
                                                              const renderer::RenderContext& context);

// `teletext.header_time` as seconds: decimal digits, an optional "+" before
// them; none for anything else (the clock is used then).
std::optional<std::uint64_t> parse_header_time(std::string_view text);

}  // namespace qartore::teletext::viewer
