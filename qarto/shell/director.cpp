// The Director's construction, its lookups and what Back does.
#include "qarto/shell/director.hpp"

#include <algorithm>
#include <utility>

#include "qarto/core/to_io.hpp"
#include "qarto/game/host.hpp"
#include "qarto/scene/page.hpp"
#include "qarto/shell/menu.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/instance.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "qartore/teletext/viewer/regions.hpp"

namespace qarto::shell {

namespace {

constexpr std::string_view shell_scene_path = "game/main.json";

// The named nodes of a white-space separated list, unknown names skipped.
std::vector<NodeId> resolve_names(const qartore::scene::Scene& scene, std::string_view names) {
  std::vector<NodeId> nodes;
  for (const std::string_view name : qartore::core::split_white_space(names)) {
    // The list's order is kept, and a name given twice gives its node twice.
    if (const auto node = scene.find_by_name(name)) nodes.push_back(*node);
  }
  return nodes;
}

}  // namespace

// ---- construction ------------------------------------------------------------------

IoResult<Director> Director::from_shell_asset(const qartore::scene::TypeRegistry& registry,
                                              const qartore::assets::AssetStore& assets,
                                              host::SessionFactory factory) {
  auto path = qartore::assets::AssetPath::make(std::string(shell_scene_path));
  if (!path) return std::unexpected(core::to_io(std::move(path.error())));
  // Shared with the games the hosts start, which read the same document.
  auto document = qartore::scene::SerializedScene::load_shared(assets, *path);
  if (!document) return std::unexpected(core::to_io(std::move(document.error())));
  // The scene is built in three steps whose order counts: the nodes first, then the instances
  // expanded into it, then the composites synced, so that the sync covers what the expansion
  // added. The start page is looked up by name only after that, in with_scene, and may thus come
  // from an instance.
  auto scene = qartore::scene::from_serialized(registry, **document);
  if (!scene) return std::unexpected(core::to_io(std::move(scene.error())));
  if (auto expanded = qartore::scene::expand_instances(*scene, registry, (*document)->root); !expanded) {
    return std::unexpected(core::to_io(std::move(expanded.error())));
  }
  if (auto synced = qartore::scene::sync_composites(*scene, registry); !synced) {
    return std::unexpected(core::to_io(std::move(synced.error())));
  }
  return with_scene(std::move(*scene), pages::attract_full,
                    std::make_unique<host::SessionFactory>(std::move(factory)));
}

IoResult<Director> Director::with_scene(qartore::scene::Scene scene, std::string_view start_page,
                                        std::unique_ptr<host::ModeFactory> factory) {
  // The start page is checked before a Director exists, so the stack is not made without a page.
  const auto start = scene.find_by_name(start_page);
  if (!start) {
    return std::unexpected(
        qartore::core::IoError::other("missing shell page " + qartore::core::debug_quote(start_page)));
  }
  Director director;
  for (const NodeId id : scene.nodes_of_type(game::host_type())) {
    if (game::host_config(*scene.node(id)).prewarm) director.prewarm_queue.push_back(id);
  }
  // Either node may be missing; one that exists starts hidden, whatever the scene document says.
  for (const std::string_view name : {pages::toast, pages::toast_performer}) {
    if (const auto node = scene.find_by_name(name)) scene.node_mut(*node)->set_hidden(true);
  }
  // Moved only once the lookups above are done, as they read the parameter; the ids they found are
  // values, not pointers, and still name the same nodes in the moved scene.
  director.scene = std::move(scene);
  director.factory = std::move(factory);
  director.stack = {*start};
  director.name_edit_session = qartore::input::method::SessionId::fresh();
  director.runtime.set_max_events_per_drain(1024);
  // Starting on the full attract page counts as having seen it.
  director.attract_seen_full = start_page == pages::attract_full;
  // A steady clock does not jump when the system time is set, which would distort the measured
  // warm-up.
  director.warm_clock = [] { return std::chrono::steady_clock::now(); };
  return director;
}

// ---- lookups -----------------------------------------------------------------------

NodeId Director::top_page() const {
  // Calling back() on an empty vector is undefined behaviour, so a broken stack stops the program
  // here with a message.
  if (stack.empty()) qartore::core::fatal("shell stack is never empty");
  return stack.back();
}

const Director::PageReads* Director::page_reads(NodeId page) const {
  PageReadsCache& cache = page_reads_cache;
  // A new stamp drops the whole list at once, so the entries need no stamp of their own.
  if (const auto stamp = game::session::scene_stamp(scene); cache.scene != stamp) {
    cache.scene = stamp;
    cache.found.clear();
  }
  for (const PageReads& known : cache.found) {
    if (known.page == page) return &known;
  }
  const auto* node = scene.node(page);
  // A missing page is not kept: the scene is asked again at each call for it.
  if (!node) return nullptr;
  // Room is made by dropping everything, so the ninth page asked about in one scene starts the
  // list afresh. The clearing and the growth of the vector both invalidate pointers handed out
  // earlier, so a caller must be done with one before asking for another page.
  if (cache.found.size() == PageReadsCache::most) cache.found.clear();
  const std::string_view music =
      qartore::core::trim_white_space(node->attr_str(qarto::scene::attr_page_music(), ""));
  return &cache.found.emplace_back(PageReads{
      .page = page,
      .name = node->attr_string(qartore::scene::attr_node_name(), ""),
      .auto_advance = node->attr_float(qarto::scene::attr_page_auto_advance(), 0.0f),
      .advances = !qartore::core::trim_white_space(node->attr_name(qarto::scene::attr_page_auto_advance_to())).empty(),
      .own_music = !music.empty() && qartore::assets::is_valid_asset_path(music),
  });
}

std::string Director::page_name(NodeId page) const {
  const PageReads* reads = page_reads(page);
  return reads ? reads->name : std::string{};
}

bool Director::page_is(NodeId page, std::string_view name) const {
  const PageReads* reads = page_reads(page);
  // Compares without the copy page_name makes; a missing page counts as named "", so it matches
  // only an empty name.
  return (reads ? std::string_view(reads->name) : std::string_view{}) == name;
}

std::optional<std::string> Director::node_name(NodeId node) const {
  const auto* found = scene.node(node);
  if (!found) return std::nullopt;
  return found->attr_string(qartore::scene::attr_node_name(), "");
}

std::vector<NodeId> Director::page_hosts(NodeId page) const {
  PageHostsCache& cache = page_hosts_cache;
  if (const auto stamp = game::session::scene_stamp(scene); cache.scene != stamp) {
    cache.scene = stamp;
    cache.found.clear();
  }
  for (const auto& [known, hosts] : cache.found) {
    if (known == page) return hosts;
  }
  const auto* node = scene.node(page);
  // A missing page's empty list is kept like any other answer, unlike in page_reads.
  std::vector<NodeId> hosts =
      node ? resolve_names(scene, node->attr_string(qarto::scene::attr_page_hosts(), "")) : std::vector<NodeId>{};
  if (cache.found.size() == PageHostsCache::most) cache.found.clear();
  cache.found.emplace_back(page, hosts);
  // Returned by value, so a later call that clears the cache leaves the caller's list intact.
  return hosts;
}

std::optional<NodeId> Director::descendant_by_type(NodeId root, const qartore::attributes::NodeTypeId& type) const {
  // The menus ask for the same few every frame (the top page's viewer, the
  // modes card's snake), and each answer walks a whole subtree: answers are
  // kept until the scene changes.
  DescendantCache& cache = descendant_cache;
  if (const auto stamp = game::session::scene_stamp(scene); cache.scene != stamp) {
    cache.scene = stamp;
    cache.found.clear();
  }
  for (const DescendantCache::Found& known : cache.found) {
    if (known.root == root && known.type == type) return known.node;
  }
  std::optional<NodeId> node;
  for (const NodeId id : scene.descendants(root)) {
    if (scene.node(id)->node_type() == type) {
      node = id;
      break;
    }
  }
  if (cache.found.size() == DescendantCache::most) cache.found.clear();
  // Not finding the type is kept as well; otherwise a page without a viewer would cost a full walk
  // at each question.
  cache.found.push_back({root, type, node});
  return node;
}

const std::vector<NodeId>& Director::top_page_animators(NodeId page) {
  return animator_cache.get({page, scene.content_version()}, [&] {
    std::vector<NodeId> nodes;
    // Goes through the animators of the scene and tests each for lying below the page, rather than
    // walking the page's subtree.
    for (const NodeId id : scene.nodes_of_type(qartore::animator::animator_node_type())) {
      if (id != page && scene.is_descendant_of(id, page)) nodes.push_back(id);
    }
    return nodes;
  });
}

const std::optional<HostConfig>& Director::host_config_for(NodeId node) const {
  // Asked for each running game every frame; reading it looks up six
  // attributes by name and copies the session's path. Entries are updated
  // in place and never dropped, so that a caller's reference stays good;
  // there are as many as the host nodes asked about.
  const SceneStamp stamp = game::session::scene_stamp(scene);
  // A std::map keeps references to its elements valid when others are inserted, which a vector
  // would not. A new entry is read whatever its stamp, as its default one could equal the scene's.
  auto [kept, made] = host_configs.try_emplace(node);
  if (made || kept->second.scene != stamp) {
    const auto* found = scene.node(node);
    std::optional<HostConfig> read;
    if (found && found->node_type() == game::host_type()) read = game::host_config(*found);
    // An equal answer leaves the kept one untouched: a caller may hold views
    // into it while it asks again.
    if (read != kept->second.config) kept->second.config = std::move(read);
    // Written even when the answer was equal, so the next call in this scene skips the reading.
    kept->second.scene = stamp;
  }
  return kept->second.config;
}

std::vector<NodeId> Director::page_rows(NodeId page) const {
  // Asked for several times a frame; finding them walks the page's whole
  // subtree for a viewer, so they are found again only when the page or
  // the scene changes.
  return rows_cache.get({game::session::scene_stamp(scene), page}, [&]() -> std::vector<NodeId> {
    const auto* node = scene.node(page);
    if (!node) return {};
    if (const auto viewer = descendant_by_type(page, qartore::teletext::viewer::teletext_type())) {
      if (auto regions = qartore::teletext::viewer::interactive_regions(scene, *viewer); !regions.empty()) {
        return regions;
      }
    }
    return resolve_names(scene, node->attr_string(qarto::scene::attr_page_rows(), ""));
  });
}

std::optional<NodeId> Director::top_page_carousel() const {
  const auto* node = scene.node(top_page());
  if (!node) return std::nullopt;
  // The name must outlive the view trimmed from it, so it is held in a variable of its own.
  const std::string name = node->attr_name(qarto::scene::attr_page_carousel());
  const std::string_view trimmed = qartore::core::trim_white_space(name);
  // A blank attribute means no carousel and is not looked up as an empty name.
  if (trimmed.empty()) return std::nullopt;
  return scene.find_by_name(trimmed);
}

bool Director::node_enabled(NodeId node) const { return !node_disabled(scene, node); }

bool Director::page_named(std::string_view name) const { return scene.find_by_name(name).has_value(); }

// ---- Back --------------------------------------------------------------------------

BackDisposition Director::back_disposition() const {
  // Asked every frame; the pause page it opens follows from the scene and
  // the top page alone.
  const auto& pause = back_cache.get({game::session::scene_stamp(scene), top_page()}, [&] {
    const auto hosts_of_top = page_hosts(top_page());
    const bool human_host = std::any_of(hosts_of_top.begin(), hosts_of_top.end(), [&](NodeId host) {
      const auto config = host_config_for(host);
      return config && config->humans;
    });
    // One human host is enough; with none, or without a pause page in the scene, Back goes on to
    // the stack.
    return human_host ? scene.find_by_name(pages::paused) : std::nullopt;
  });
  // Pausing comes before popping: with a menu below a game page, a human game gives Pause, a game
  // of computer players alone gives Pop, and a single page without humans gives Nothing. The
  // stack's depth is tested outside the kept answer, since it is not part of the key and the same
  // top page can lie at different depths.
  if (pause) return back::Pause{*pause};
  if (stack.size() >= 2) return back::Pop{};
  return back::Nothing{};
}

bool Director::back_consumes() const { return !std::holds_alternative<back::Nothing>(back_disposition()); }

}  // namespace qarto::shell
