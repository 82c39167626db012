/*
 * Draws one frame of the shell. The frame first brings the scene up to date (HUD, backgrounds,
 * page sizes, layout, toast, animators), then draws the visible hosted games and the score boards
 * into pictures of their own, and last composes the scene with those pictures in place of the
 * nodes' own. Much of the work between is kept under the scene's stamp and redone only when the
 * stamp changes, so a step that writes to the scene takes the stamp again afterwards. Overrides
 * and cameras must stay sorted by node id, because composing looks them up by binary search.
 */
#include "qarto/shell/render.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <utility>

#include "qarto/core/to_io.hpp"
#include "qarto/game/high_scores_widget.hpp"
#include "qarto/game/host.hpp"
#include "qarto/render/transition/style.hpp"
#include "qarto/scene/page.hpp"
#include "qarto/shell/carousel.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/animator/evaluation.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/bubble.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::shell {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Size2i;
using qartore::core::Vec2f;
using qartore::core::Vec3i;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::renderer::SharedBuffer;
using qartore::scene::Scene;
using qartore::scene::TypeRegistry;

namespace {

constexpr std::string_view snake = "🐍";
constexpr std::string_view chicken = "🐔";
constexpr std::string_view hud_score = "hud.score";
constexpr std::string_view hud_hiscore = "hud.hiscore";

std::int32_t display_side(std::uint32_t side) {
  // A display that reports 0 still gets a picture, as one of 1 × 1 does.
  return static_cast<std::int32_t>(std::clamp<std::uint32_t>(side, 1, std::numeric_limits<std::int32_t>::max()));
}

// A teletext set is 25 rows and the smallest display 24: one taller than the
// frame rises until its last row, the fastext links, is the frame's last, so
// that the header row goes first; the links are how its pages are reached.
void keep_fastext_rows(Scene& scene, std::span<const NodeId> viewers, std::int32_t height) {
  // The shift is the part that hangs below the frame: a viewer at row 0 with 25 rows on a 24-row
  // display has an excess of 1 and moves to row -1. A viewer that fits is not touched.
  for (const NodeId viewer : viewers) {
    const auto box = scene.global_bounds(viewer);
    if (!box) continue;
    const std::int32_t excess = box->origin.y + box->size.height - height;
    qartore::scene::SceneNode* node = scene.node_mut(viewer);
    if (excess <= 0 || node == nullptr) continue;
    const Vec3i at = node->effective_position();
    node->set_layout_position(Vec3i{at.x, at.y - excess, at.z});
  }
}

// `viewers`: the scene's teletext viewers.
IoResult<void> lay_out(Scene& scene, const TypeRegistry& registry, std::span<const NodeId> viewers,
                       std::int32_t width, std::int32_t height) {
  auto laid = scene.apply_layout(registry, Box3i{{0, 0, 0}, {width, height, 1}});
  if (!laid) return std::unexpected(core::to_io(std::move(laid.error())));
  // Must follow the layout, since it measures the global bounds the layout has just produced and
  // moves the viewers from there.
  keep_fastext_rows(scene, viewers, height);
  return {};
}

SharedBuffer share(qartore::render::Buffer buffer) {
  return std::make_shared<const qartore::render::Buffer>(std::move(buffer));
}

// A request that draws the whole of `buffer` in place of a node's own picture.
LayerRequest whole_picture(SharedBuffer buffer) {
  LayerRequest request;
  // The size is read before the buffer is moved into the request; after the move the pointer would
  // be null.
  request.src = qartore::core::Rect2i{{0, 0}, buffer->size()};
  request.buffer = std::move(buffer);
  return request;
}

void count_renderer(const qartore::renderer::Renderer& renderer, std::string_view hits, std::string_view misses,
                    std::string_view surface_hits, std::string_view surface_misses, std::string_view layers) {
  // With measuring off, nothing is read from the renderer or counted.
  if (!qartore::perf::enabled()) return;
  const auto& counts = renderer.counts();
  qartore::perf::count(hits, counts.render_cache_hits);
  qartore::perf::count(misses, counts.render_cache_misses);
  qartore::perf::count(surface_hits, counts.surface_cache_hits);
  qartore::perf::count(surface_misses, counts.surface_cache_misses);
  qartore::perf::count(layers, counts.layers_composited);
}

// The colour a board lies on: the filling of the bubble that holds it, as
// the output mode's sprites draw it; none elsewhere.
std::optional<qartore::render::Color> board_backdrop(const Scene& scene, NodeId board,
                                                     qartore::resources::RenderResources* resources) {
  // A missing board, a board without a parent and a parent that is not a bubble all end in no
  // backdrop.
  const auto* node = scene.node(board);
  const auto parent = node != nullptr ? node->parent() : std::nullopt;
  const auto* holder = parent ? scene.node(*parent) : nullptr;
  if (holder == nullptr || holder->node_type() != qartore::gui::bubble_type()) return std::nullopt;
  return qartore::gui::frame_colour(*holder, resources);
}

// The boards of the scene, their sizes and backdrops, and the rows' hash,
// worked out again only when what they read has changed.
struct ScoreBoardView {
  // Refers to the layout kept in the director, so a view must not outlive the next refill of that
  // cache.
  const render::ScoreBoardLayout& layout;
  std::uint64_t entries_hash = 0;
};
ScoreBoardView score_board_inputs(Director& director, const TypeRegistry& registry, const scores::HighScores& table) {
  render::ScoreBoardInputs& kept = director.score_board_inputs;
  qartore::resources::RenderResources* resources = registry.render_context().resources;
  // The version belongs to the key because the backdrop colours are read through the resources; a
  // scene left unchanged can still need new colours. Without resources a default version stands in
  // the key.
  const auto version = resources != nullptr ? resources->version() : qartore::resources::ResourceVersion{};
  const auto& layout = kept.layout.get({game::session::scene_stamp(director.scene), resources, version}, [&] {
    render::ScoreBoardLayout found;
    for (const NodeId board : director.scene.nodes_of_type(game::high_scores_type())) {
      // All boards share one scroll offset, so the board with the most visible rows sets the
      // count: boards showing 8 and 12 rows give 12.
      found.rows = std::max(
          found.rows, game::score_visible_rows(director.scene.node(board)->effective_bounds().size.height));
      found.places.push_back(render::ScoreBoardPlace{board, render::game_render_size(director.scene, board),
                                                     board_backdrop(director.scene, board, resources)});
    }
    return found;
  });
  // Keyed by the table's revision, so the rows are hashed once per change of the table and not
  // once per frame.
  const std::uint64_t hash = kept.entries_hash.get(table.entries.revision(), [&] {
    qartore::core::FnvHasher hasher;
    hasher.write_u64(table.entries.size());
    scores::hash_rows(table.entries, hasher);
    return hasher.finish();
  });
  return {layout, hash};
}

using Overrides = std::vector<std::pair<NodeId, LayerRequest>>;

// Puts `request` in place of `node`'s own picture, over one put before.
void put_override(Overrides& overrides, NodeId node, LayerRequest request) {
  // Finds the first entry whose id is not below the node's. Replacing or inserting right there
  // keeps the list sorted and holds one entry per node.
  const auto at = std::ranges::lower_bound(overrides, node, {}, &std::pair<NodeId, LayerRequest>::first);
  if (at != overrides.end() && at->first == node) {
    at->second = std::move(request);
    return;
  }
  overrides.emplace(at, node, std::move(request));
}

// The high-score boards of the scene, eased towards their scroll target and
// drawn, or taken from the cache while nothing they show has changed.
void draw_score_boards(Director& director, const TypeRegistry& registry, const scores::HighScores& table,
                       std::uint64_t elapsed_ms, Overrides& overrides) {
  const ScoreBoardView inputs = score_board_inputs(director, registry, table);
  // While a row is highlighted the picture depends on the elapsed time, which the cache entry does
  // not record. The cache is therefore neither read nor filled during that time.
  const bool highlighted = table.highlight_target_index(elapsed_ms, game::score_highlight_ms).has_value();
  const auto rows = static_cast<std::size_t>(std::max(inputs.layout.rows, 1));
  director.score_board_offset = game::target_score_scroll(table, director.score_board_offset, elapsed_ms, rows);
  // Asks for one more easing step from the new offset at the same moment. If that step gives the
  // same bits, the scroll has come to rest, which outlook() reads to decide whether the boards
  // still need frames.
  director.score_board_settled = std::bit_cast<std::uint32_t>(game::target_score_scroll(
                                     table, director.score_board_offset, elapsed_ms, rows)) ==
                                 std::bit_cast<std::uint32_t>(director.score_board_offset);
  const std::uint64_t entries_hash = inputs.entries_hash;
  const float offset = director.score_board_offset;
  for (const render::ScoreBoardPlace& place : inputs.layout.places) {
    const NodeId board = place.board;
    const Size2i size = place.size;
    const auto& backdrop = place.backdrop;
    const auto cached = director.score_board_cache.find(board);
    // A kept picture is used only if offset, rows, size and backdrop all match. The offset is
    // compared by its bits, so the smallest movement of the scroll draws the board again.
    if (!highlighted && cached != director.score_board_cache.end() &&
        std::bit_cast<std::uint32_t>(cached->second.offset) == std::bit_cast<std::uint32_t>(offset) &&
        cached->second.entries_hash == entries_hash && cached->second.width == size.width &&
        cached->second.height == size.height && cached->second.backdrop == backdrop) {
      put_override(overrides, board, whole_picture(cached->second.buffer));
      continue;
    }
    auto drawn = game::render_high_scores_board(size.width, size.height, table, offset, elapsed_ms, backdrop);
    // A board that could not be drawn gets no override and does not fail the frame.
    if (!drawn || !drawn->buffer) continue;
    if (!highlighted) {
      // The buffer is shared between the cache and the request, so keeping the picture copies no
      // cells.
      director.score_board_cache.insert_or_assign(
          board,
          render::HighScoreBoardCacheEntry{drawn->buffer, size.width, size.height, entries_hash, offset, backdrop});
    }
    put_override(overrides, board, std::move(*drawn));
  }
}

}  // namespace

// One to five lives are drawn as that many faces, other counts as a face and a number: 3 gives
// three faces, 0 gives one face with "x0", 7 one face with "x7". A kind other than "chicken" gets
// the snake.
std::string lives_text(std::uint8_t lives, std::string_view kind) {
  const std::string_view face = kind == "chicken" ? chicken : snake;
  if (lives == 0 || lives > 5) return fmt::format("{}x{}", face, lives);
  std::string text;
  for (std::uint8_t i = 0; i < lives; ++i) text += face;
  return text;
}

namespace render {

// Sizes the root and each page directly under it to the whole display. Other children of the root
// keep their bounds.
void configure_shell_scene(Scene& scene, std::int32_t width, std::int32_t height) {
  const Box3i area{{0, 0, 0}, {width, height, 1}};
  qartore::scene::SceneNode* root = scene.node_mut(scene.root());
  if (root == nullptr) return;
  root->set_bounds(area);
  // The list is copied, so that writing to the nodes cannot disturb the walk over it.
  const std::vector<NodeId> children = root->children();
  for (const NodeId child : children) {
    qartore::scene::SceneNode* page = scene.node_mut(child);
    if (page == nullptr || page->node_type() != qartore::scene::page_node_type()) continue;
    // Only x and y go to 0; the page keeps its own z.
    const Vec3i at = page->local_position();
    // The node compares before it writes, so a placed page stays unchanged.
    (void)page->set_attribute(qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 0, at.z}));
    page->set_bounds(area);
  }
}

Size2i game_render_size(const Scene& scene, NodeId node) {
  const qartore::scene::SceneNode* found = scene.node(node);
  // A missing node counts as 40 × 10. A node that is there has both sides raised to at least 1, so
  // callers never get an empty size.
  if (found == nullptr) return {40, 10};
  const auto size = found->effective_bounds().size;
  return {std::max(size.width, 1), std::max(size.height, 1)};
}

}  // namespace render

// ---- the HUD and the backgrounds ---------------------------------------------------

void Director::sync_play_hud(const scores::HighScores& high_scores) {
  // The playing page and the host the HUD follows, looked up again only when
  // the scene changed.
  const std::optional<HudCache::Place>& place =
      hud_cache.place.get(game::session::scene_stamp(scene), [&]() -> std::optional<HudCache::Place> {
        const auto playing = scene.find_by_name(pages::playing);
        if (!playing) return std::nullopt;
        const std::vector<NodeId> page = page_hosts(*playing);
        if (page.empty()) return std::nullopt;
        // With several hosts on the playing page, the HUD follows the first one.
        return HudCache::Place{*playing, page.front()};
      });
  // The HUD is left as it stands while another page is on top, such as the pause page.
  if (!place || top_page() != place->page) return;
  const auto entry = hosts.find(place->host);
  if (entry == hosts.end() || !entry->second.mode) return;
  const std::optional<host::EntrantView> human = entry->second.mode->human_view();
  if (!human) return;

  HudCache::Shown& shown = hud_cache.shown;
  // A copy, because `shown` refers to the cache and is overwritten next; the comparisons below
  // need the old values.
  const HudCache::Shown previous = shown;
  shown.score = std::max(human->scorer.score, 0);
  shown.lives = human->lives;
  shown.kind = human->scorer.kind;
  // These two modes show the score without lives.
  shown.lives_hidden = entry->second.mode_name == "chonk" || entry->second.mode_name == "winner_stays_on";
  shown.high_score = hud_cache.best.get(high_scores.entries.revision(), [&] { return high_scores.best(); });

  // The flag is empty until the HUD has been filled once, so it doubles as the mark of a first
  // run, in which both texts are written whatever the values are.
  const bool first = !previous.lives_hidden.has_value();
  if (first || previous.score != shown.score || previous.lives != shown.lives ||
      previous.kind != shown.kind || previous.lives_hidden != shown.lives_hidden) {
    std::string text = score_text(shown.score);
    // A score of 120 with two snake lives reads "SCORE 000120 🐍🐍".
    if (!*shown.lives_hidden) text += " " + lives_text(shown.lives, shown.kind);
    set_node_attr(scene, hud_score, qartore::gui::attr_gui_text(), AttributeValue::string(std::move(text)));
  }
  if (first || previous.high_score != shown.high_score) {
    set_node_attr(scene, hud_hiscore, qartore::gui::attr_gui_text(),
                  AttributeValue::string(fmt::format("HI {:06}", shown.high_score)));
  }
}

// Points each page's background target at the node to show. The pages, their targets and their
// hosts are kept under the scene's stamp, while the games are asked anew on every call.
void Director::sync_backgrounds() {
  const auto& pages = background_cache.get(game::session::scene_stamp(scene), [&] {
    std::vector<BackgroundPage> found;
    for (const NodeId page : scene.nodes_of_type(qartore::scene::page_node_type())) {
      const qartore::scene::SceneNode* node = scene.node(page);
      std::string target = node->attr_name(qarto::scene::attr_page_background_target());
      // A page that names no target has nowhere to show a background and is left out of the list.
      if (target.empty()) continue;
      found.push_back({std::move(target), node->attr_name(qarto::scene::attr_page_background()), page_hosts(page)});
    }
    return found;
  });
  // What the hosted games want changes with their play, not with the scene.
  for (const BackgroundPage& page : pages) {
    std::string background = page.background;
    for (const NodeId host : page.hosts) {
      const auto entry = hosts.find(host);
      if (entry == hosts.end() || !entry->second.mode) continue;
      // The first host with a wish ends the search, even if no node has the wished name; the
      // page's own background then stays, and later hosts are not asked.
      if (auto name = entry->second.mode->page_background()) {
        if (scene.find_by_name(*name)) background = std::move(*name);
        break;
      }
    }
    set_node_attr(scene, page.target, qartore::effect::attr_effect_source(),
                  AttributeValue(qartore::attributes::NodeName{std::move(background)}));
  }
}

// ---- visible hosts -----------------------------------------------------------------

void Director::collect_visible_sampled_hosts(const TypeRegistry& registry, NodeId start, bool below_start,
                                             std::set<NodeId>& found, std::unordered_set<NodeId>& visited) const {
  // Depth first in child order: later children go on the stack first.
  std::vector<std::pair<NodeId, bool>> pending{{start, below_start}};
  // An explicit stack takes the place of recursion. The visited set ends the walk when render
  // sources lead back to a node already seen, and keeps a shared node from being walked twice.
  while (!pending.empty()) {
    const auto [id, below] = pending.back();
    pending.pop_back();
    if (!visited.insert(id).second) continue;
    const qartore::scene::SceneNode* node = scene.node(id);
    // Hidden nodes cut off everything below them. An internal node is skipped only when reached as
    // a child; one reached as a render source is still followed.
    if (node == nullptr || node->hidden() || node->deck_hidden() || (below && node->internal())) continue;
    if (node->node_type() == game::host_type()) {
      // A host is a leaf here: it is collected, and nothing below it is searched.
      found.insert(id);
      continue;
    }
    const std::vector<NodeId>& children = node->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(*child, true);
    const auto* registration = registry.node_type(node->node_type());
    if (registration != nullptr && registration->render_sources != nullptr) {
      // Some node types draw other nodes that are not their children. Those count as visible too,
      // so a host shown only through such a node is found.
      const std::vector<NodeId> sources = registration->render_sources(scene, id);
      for (auto source = sources.rbegin(); source != sources.rend(); ++source) pending.emplace_back(*source, false);
    }
  }
}

// ---- capture and caches ------------------------------------------------------------

void Director::arm_render_capture(const std::filesystem::path& folder) {
  renderer.arm_capture(folder, "shell");
  for (auto& [id, entry] : hosts) {
    std::string label = node_name(id).value_or("");
    // A host without a name is labelled by its id, for example "host-NodeId(7)", so that it can
    // still be told from the others.
    if (label.empty()) label = fmt::format("host-NodeId({})", id.value);
    entry.renderer.arm_capture(folder, std::move(label));
    // A kept picture would not be drawn, and so not captured.
    entry.picture.forget();
  }
}

void Director::clear_render_caches() {
  renderer.clear_cache();
  for (auto& [id, entry] : hosts) {
    entry.renderer.clear_cache();
    // The pictures kept per host lie outside the renderer's own cache. Clearing that cache alone
    // would let a standing game go on showing its old picture.
    entry.picture.forget();
  }
}

// Pairs each viewport with the node it looks into. The reference is to the cache and holds until
// the cache is filled again.
const std::vector<std::pair<NodeId, NodeId>>& Director::kept_viewport_sources() {
  return viewport_sources.get(game::session::scene_stamp(scene), [&] { return host::viewport_sources(scene); });
}

// ---- hosted games' pictures --------------------------------------------------------

IoResult<SharedBuffer> Director::host_picture(HostEntry& hosted, const TypeRegistry& registry, const FrameTimes& at,
                                              std::string_view scope) {
  // Draws the game afresh and adds its counts. A kept picture bypasses this, so the counts cover
  // real drawing only.
  const auto draw = [&] {
    const auto host_scope = qartore::perf::scope(scope);
    IoResult<SharedBuffer> picture = hosted.mode->render(hosted.renderer, registry, at);
    count_renderer(hosted.renderer, "host.render_cache_hits", "host.render_cache_misses", "host.surface_cache_hits",
                   "host.surface_cache_misses", "host.layers_composited");
    return picture;
  };
  // A game that stands (paused, or not stepped since) shows the picture it
  // last drew: it is neither drawn nor looked up again.
  const auto stamp = hosted.mode->picture_stamp();
  // A game that gives no stamp cannot be recognised as unchanged and is drawn on every call.
  if (!stamp) return draw();
  const auto* resources = registry.resources().get();
  // The key holds what the picture is made from: the game's stamp and times, the registry's
  // version, and the resources with their version. A change in one of them draws the game again.
  const host::HostPictureKey key{*stamp, at, registry.version(), resources,
                                 resources != nullptr ? std::optional(resources->version()) : std::nullopt};
  // The cache's callback can return only a picture, so an error is carried out through this
  // variable.
  std::optional<qartore::core::IoError> failed;
  SharedBuffer picture = hosted.picture.get(key, [&]() -> SharedBuffer {
    IoResult<SharedBuffer> drawn_now = draw();
    if (drawn_now) return std::move(*drawn_now);
    failed = std::move(drawn_now.error());
    return nullptr;
  });
  if (failed) {
    // The cache has just kept a null picture for this key. Forgetting it makes the next call try
    // again, where it would otherwise return the null as a good result.
    hosted.picture.forget();
    return std::unexpected(std::move(*failed));
  }
  return picture;
}

// ---- the frame ---------------------------------------------------------------------

IoResult<SharedBuffer> Director::render_frame(const TypeRegistry& registry, const scores::HighScores& high_scores,
                                              std::uint32_t display_width, std::uint32_t display_height,
                                              const FrameTimes& times) {
  const std::int32_t width = display_side(display_width);
  const std::int32_t height = display_side(display_height);
  frame_size = Size2i{width, height};

  {
    const auto sync_scope = qartore::perf::scope("render.shell_sync");
    {
      const auto hud_scope = qartore::perf::scope("render.hud");
      sync_play_hud(high_scores);
    }
    sync_backgrounds();
    // Fitting the pages again to a scene left as it was writes nothing.
    if (const auto stamp = game::session::scene_stamp(scene);
        fitted_pages.scene != stamp || fitted_pages.width != width || fitted_pages.height != height) {
      render::configure_shell_scene(scene, width, height);
      // The stamp is taken after the pages were fitted, because fitting may itself change it. With
      // the earlier stamp the next frame would fit them again for nothing.
      fitted_pages = {game::session::scene_stamp(scene), width, height};
    }
    // The page transition draws whole pages: at any other size than theirs
    // a page would jump to the top left for the length of a transition.
    if (!fitted_transition || *fitted_transition != std::tuple(game::session::scene_stamp(scene), width, height)) {
      // Runs after the pages are fitted; the stamp kept for it below is again the one after the
      // write.
      set_node_bounds(scene, "shell.transition", width, height);
      fitted_transition = std::tuple(game::session::scene_stamp(scene), width, height);
    }
    // An idle toaster's nodes are hidden: they are placed when a toast
    // starts, in the frame that first shows it.
    if (toaster.phase != ToastPhase::Idle) {
      if (auto placed = lay_out_toast(scene, registry, width, height); !placed) {
        return std::unexpected(std::move(placed.error()));
      }
    }
    // Which nodes are viewers changes only with the scene; laying out moves them.
    const std::vector<NodeId>& viewers = all_teletext_viewers.get(game::session::scene_stamp(scene), [&] {
      return scene.nodes_of_type(qartore::attributes::NodeTypeId("teletext.viewer"));
    });
    // The toast is placed before this, so that the layout already covers its nodes.
    if (auto laid = lay_out(scene, registry, viewers, width, height); !laid) {
      return std::unexpected(std::move(laid.error()));
    }
    // A snap puts the carousel on its target at once, without easing. The target is asked for
    // after the layout; if there is none yet, the flag stays set and the next frame tries again.
    if (carousel_snap) {
      if (const auto target = carousel_target_offset()) {
        carousel_snap = false;
        carousel_offset = *target;
        // A second layout is needed only if the written offset differs from the one the scene was
        // just laid out with.
        if (write_carousel_offset(carousel_offset_int(*target))) {
          if (auto laid = lay_out(scene, registry, viewers, width, height); !laid) {
            return std::unexpected(std::move(laid.error()));
          }
        }
      }
    }
    if (!shown_toast || *shown_toast != std::pair(game::session::scene_stamp(scene), toaster.phase)) {
      show_toast_nodes(scene, toaster.phase);
      shown_toast = std::pair(game::session::scene_stamp(scene), toaster.phase);
    }
    const NodeId page = top_page();
    if (!top_page_animators(page).empty()) {
      // Animator commands are applied after the layout, so they act on nodes already placed for
      // this frame.
      auto applied = qartore::scene::apply_commands(
          scene, &registry, qartore::animator::animator_commands(scene, page, times.now, false), runtime);
      if (!applied) return std::unexpected(core::to_io(std::move(applied.error().error)));
    }
  }

  // The hosted games on the shown pages, drawn by their own renderers;
  // found again only when the pages or the scene changed.
  const std::set<NodeId>* visible = nullptr;
  {
    // Holds the top page and, during a transition, the pages it goes from and to: three at most.
    // The list is part of the cache key below, so each page is entered only once.
    ShownPages pages{{top_page()}, 1};
    if (transition_active) {
      for (const auto& attribute : {qartore::effect::attr_effect_from(), qartore::effect::attr_effect_to()}) {
        const auto page = transition_page(attribute);
        const auto shown = std::span(pages.first).first(pages.second);
        if (page && std::ranges::find(shown, *page) == shown.end()) pages.first[pages.second++] = *page;
      }
    }
    visible = &visible_hosts_cache.get({game::session::scene_stamp(scene), registry.version(), pages}, [&] {
      std::set<NodeId> hosts;
      std::unordered_set<NodeId> visited;
      for (const NodeId page : std::span(pages.first).first(pages.second)) {
        // Hosts come from two sources, the page's own list and the walk through its visible nodes;
        // the set merges them and orders them by id.
        for (const NodeId host : page_hosts(page)) hosts.insert(host);
        collect_visible_sampled_hosts(registry, page, false, hosts, visited);
      }
      return hosts;
    });
  }
  // The frame's gatherings hold pictures: they are let go however the
  // frame ends, so that a renderer may draw into its buffers again.
  FrameScratch& scratch = frame_scratch;
  struct LetGo {
    FrameScratch& scratch;
    ~LetGo() {
      scratch.drawn.clear();
      scratch.overrides.clear();
      scratch.cameras.clear();
    }
  } let_go{scratch};
  // In the order of `visible`, so by id.
  auto& drawn = scratch.drawn;
  for (const NodeId host : *visible) {
    const auto entry = hosts.find(host);
    // A host with warming time left is not drawn here; the fallback below may fill its place.
    if (entry == hosts.end() || !entry->second.mode || entry->second.warm > 0.0f) continue;
    HostEntry& hosted = entry->second;
    // The game's own clock turns the frame's times into its own, which leave out its pauses.
    auto picture = host_picture(hosted, registry, hosted.clock.at(times), "render.hosts");
    if (!picture) return std::unexpected(std::move(picture.error()));
    if (*picture) drawn.emplace_back(host, std::move(*picture));
  }

  // A host still warming up shows the first drawn game rather than nothing,
  // unless it is warmed in the background, which keeps its own content.
  Overrides& overrides = scratch.overrides;
  // The first drawn picture belongs to the drawn host with the lowest id. With no game drawn there
  // is no fallback, and the waiting hosts get no override.
  const SharedBuffer fallback = drawn.empty() ? nullptr : drawn.front().second;
  auto own = drawn.begin();
  for (const NodeId host : *visible) {
    SharedBuffer buffer;
    // Both lists are in id order, so one iterator moving forward pairs them up. With hosts 3, 5
    // and 8 visible and 5 missing from the drawn ones, the iterator waits at 8 while 5 gets the
    // fallback.
    if (own != drawn.end() && own->first == host) {
      buffer = (own++)->second;
    } else if (fallback) {
      const auto& config = host_config_for(host);
      if (!config || !config->prewarm) buffer = fallback;
    }
    if (!buffer) continue;
    if (auto* node = scene.node_mut(host)) node->set_bounds(Box3i{{0, 0, 0}, {buffer->width(), buffer->height(), 1}});
    // Appending keeps the overrides sorted, since the visible hosts come in id order. The boards
    // added afterwards go through put_override, which finds their place.
    overrides.emplace_back(host, whole_picture(std::move(buffer)));
  }

  {
    const auto scores_scope = qartore::perf::scope("render.scores");
    draw_score_boards(*this, registry, high_scores, times.elapsed_ms, overrides);
  }

  // Where each viewport looks: its game's camera, else its own target.
  const auto& sources = kept_viewport_sources();
  auto& cameras = scratch.cameras;
  for (const auto& [viewport, source] : sources) {
    // The game's camera is taken if it has one. Otherwise the target is worked out from the
    // viewport and the size of the node it shows.
    if (const auto entry = hosts.find(source); entry != hosts.end() && entry->second.camera_center) {
      cameras.emplace_back(viewport, *entry->second.camera_center);
      continue;
    }
    const Size2i size = render::game_render_size(scene, source);
    cameras.emplace_back(viewport,
                         qartore::gui::viewport_camera_target(*scene.node(viewport), size.width, size.height));
  }
  // Looked up for every node drawn. A viewport named twice looks where it
  // was first found to.
  std::ranges::stable_sort(cameras, {}, &std::pair<NodeId, Vec2f>::first);
  const auto repeated = std::ranges::unique(cameras, {}, &std::pair<NodeId, Vec2f>::first);
  cameras.erase(repeated.begin(), repeated.end());

  std::optional<NodeId> focused_row;
  std::optional<NodeId> caret;
  {
    const std::vector<NodeId> rows = page_rows(top_page());
    // A selection past the last row, or a page without rows, focuses nothing and shows no caret.
    if (selected_row < rows.size()) {
      const NodeId row = rows[selected_row];
      if (const auto* node = scene.node(row)) {
        // Only a row whose font is something other than "plain" is drawn as focused.
        if (node->attr_str(qartore::gui::attr_gui_font(), "plain") != "plain") focused_row = row;
        if (name_edit) {
          // The caret belongs to the text input, which is either the row itself or a node
          // somewhere inside it.
          caret = node->node_type() == qartore::gui::text_input_type() ? std::optional<NodeId>(row)
                                                          : descendant_by_type(row, qartore::gui::text_input_type());
        }
      }
    }
  }

  SharedBuffer frame;
  {
    const auto compose_scope = qartore::perf::scope("render.shell_compose");
    const RenderContext base = registry.render_context();
    // Builds what one node needs to draw itself at this frame: beat and time, its camera if it is
    // a viewport, its focus and its caret.
    const auto frame_context = [&](NodeId node) {
      RenderContext made = base;
      made.beat = times.ticks;
      made.time = times.now;
      if (const auto camera = std::ranges::lower_bound(cameras, node, {}, &std::pair<NodeId, Vec2f>::first);
          camera != cameras.end() && camera->first == node) {
        made.camera_target = camera->second;
      }
      made.focused = node == focused_row || node == caret;
      // The caret blinks with the ticks: shown on even ones, hidden on odd ones.
      made.caret_visible = node == caret && times.ticks % 2 == 0;
      return made;
    };
    {
      const auto still_scope = qartore::perf::scope("render.still_moments");
      // Settling works from the plain context of the frame. The context used for drawing, below,
      // passes through hold() as well, so this has to come before the scene is rendered.
      still_moments.settle(scene, registry, frame_context);
    }
    const auto context = [&](NodeId node) {
      RenderContext made = frame_context(node);
      still_moments.hold(node, made);
      return made;
    };
    const auto override_of = [&](NodeId node) -> std::optional<LayerRequest> {
      const auto found = std::ranges::lower_bound(overrides, node, {}, &std::pair<NodeId, LayerRequest>::first);
      if (found == overrides.end() || found->first != node) return std::nullopt;
      // The request is returned as a copy, but its buffer is shared, so no picture is copied.
      return found->second;
    };
    renderer.begin_frame();
    frame = renderer.render_scene_with_overrides(scene, registry, scene.root(), width, height, context, override_of);
    // From here on the frame is never null; the code below reads its size without asking.
    if (!frame) frame = share(qartore::render::black_buffer(width, height));
    renderer.end_frame();
  }
  count_renderer(renderer, "shell.render_cache_hits", "shell.render_cache_misses", "shell.surface_cache_hits",
                 "shell.surface_cache_misses", "shell.layers_composited");

  // Only a shell with a playing page wipes between hosts and keeps its last frame. The style is
  // checked against the table before it is used as an index.
  if (has_playing_page.get(game::session::scene_stamp(scene), [&] { return page_named(pages::playing); })) {
    if (host_wipe && host_wipe->snapshot && host_wipe->style < qarto::render::transition::transition_styles.size()) {
      const HostWipe& wipe = *host_wipe;
      // At the very start the wipe shows nothing but the snapshot, so the buffer itself is handed
      // on. After a change of display size it has to go through the composition, which yields the
      // new size.
      if (wipe.progress == 0.0f && wipe.snapshot->size() == frame->size()) {
        frame = wipe.snapshot;
      } else {
        // The snapshot is put on a black picture of the current size, so that both sides of the
        // wipe match. An 80 × 24 snapshot on a 100 × 30 display leaves 20 black columns at the
        // right and 6 black rows at the bottom.
        qartore::render::Buffer frozen = qartore::render::black_buffer(width, height);
        frozen.blit(*wipe.snapshot, {0, 0});
        // Progress is counted in seconds, so dividing by the wipe's length gives the share already
        // done.
        const auto transition = qarto::render::transition::with_style_at(
            qartore::render::Color{0, 255, 0}, qartore::render::Color{128, 0, 128},
            qarto::render::transition::transition_styles[wipe.style], wipe.progress / wipe_seconds, wipe.seed);
        frame = share(transition.compose(frozen, *frame));
      }
    }
    // The frame is kept after the wipe was applied, so it is the same picture the caller receives.
    host_frame = frame;
  }
  return frame;
}

}  // namespace qarto::shell
