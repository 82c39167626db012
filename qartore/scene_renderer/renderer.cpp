#include "qartore/scene_renderer/renderer.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "qartore/core/overloaded.hpp"
#include "qartore/scene_renderer/surface_version.hpp"

namespace qartore::renderer {

void Renderer::begin_frame() {
  ++frame_;
  dated_now_ = 0;
  counts_ = RenderCounts{};
}

void Renderer::end_frame() {
  capture_.reset();
  const std::uint64_t threshold = frame_ < 2 ? 0 : frame_ - 2;
  // A still picture finds its entries every frame or every other: most
  // frames would walk every cache to drop nothing. When every entry of the
  // caches was used in this frame, only the few spares and kept surfaces
  // are looked at.
  const bool all_dated = dated_now_ == dated_entries();
  if (!all_dated && !sweep_due_ && threshold <= oldest_use_) return;
  // The oldest date among the entries that stay.
  std::uint64_t oldest = frame_;
  const auto stale_at = [threshold, &oldest](std::uint64_t last_used) {
    if (last_used < threshold) return true;
    oldest = std::min(oldest, last_used);
    return false;
  };
  const auto stale = [&stale_at](const auto& entry) { return stale_at(entry.second.last_used); };
  const std::size_t entries = dated_entries();
  if (!all_dated) {
    std::erase_if(render_cache_, stale);
    std::erase_if(surface_cache_, stale);
    std::erase_if(tile_cache_, stale);
    std::erase_if(last_pictures_, stale);
    std::erase_if(samples_, stale);
    std::erase_if(kept_tiles_, stale);
    std::erase_if(fold_cache_, stale);
  }
  std::erase_if(spares_, [&stale_at](const Spare& spare) { return stale_at(spare.last_used); });
  // A slot goes with its most recently used surface; an empty one at once.
  std::erase_if(retained_, [&stale_at](const auto& slot) {
    if (slot.second.empty()) return true;
    return stale_at(std::ranges::max_element(slot.second, {}, &RetainedSurface::last_used)->last_used);
  });
  if (dated_entries() != entries) ++drops_;
  oldest_use_ = oldest;
  sweep_due_ = false;
}

void Renderer::clear_cache() {
  sweep_due_ = true;
  dated_now_ = 0;
  ++drops_;
  render_cache_.clear();
  surface_cache_.clear();
  tile_cache_.clear();
  last_pictures_.clear();
  samples_.clear();
  kept_tiles_.clear();
  fold_cache_.clear();
  fold_segments_.clear();
  kept_collections_.clear();
  retained_.clear();
  spares_.clear();
}

CacheSizes Renderer::cache_sizes() const {
  return {render_cache_.size(), surface_cache_.size(), tile_cache_.size(), fold_cache_.size()};
}

void Renderer::note_use(const CacheUse& use) {
  for (std::vector<CacheUse>& uses : using_) uses.push_back(use);
}

void Renderer::touch(const CacheUse& use) {
  const auto date_in = [this](auto& cache, const auto& key) {
    if (const auto it = cache.find(key); it != cache.end()) date(it->second.last_used);
  };
  std::visit(core::Overloaded{
                 [&](const RenderKey& key) { date_in(render_cache_, key); },
                 [&](const LastPictureUse& use) { date_in(last_pictures_, use.key); },
                 [&](const SurfaceKey& key) { date_in(surface_cache_, key); },
                 [&](const FoldKey& key) { date_in(fold_cache_, key); },
                 [&](const TileKey& key) { date_in(tile_cache_, key); },
                 [&](const SurfaceSlot& slot) {
                   const auto it = retained_.find(slot);
                   if (it == retained_.end()) return;
                   RetainedSurface* newest = nullptr;
                   for (RetainedSurface& kept : it->second) {
                     if (kept.valid && (newest == nullptr || kept.painted > newest->painted)) newest = &kept;
                   }
                   if (newest != nullptr) newest->last_used = frame_;
                 },
                 [&](const SampleUse& use) { date_in(samples_, use.viewer); },
                 [&](const KeptTileUse& use) { date_in(kept_tiles_, use.key); },
             },
             use);
  if (!using_.empty()) note_use(use);
}

std::size_t Renderer::dated_entries() const {
  return render_cache_.size() + surface_cache_.size() + tile_cache_.size() + last_pictures_.size() + samples_.size() +
         kept_tiles_.size() + fold_cache_.size();
}

void Renderer::date_uses(CachedSurface& found) {
  // A still picture's surface is found every frame and its uses dated every
  // other: their places are looked up once, not at every dating.
  const std::size_t entries = dated_entries();
  if (found.dates_owner != this || found.dates_drops != drops_ || found.dates_entries != entries) {
    const auto place = [](auto& cache, const auto& key) -> std::uint64_t* {
      const auto it = cache.find(key);
      return it != cache.end() ? &it->second.last_used : nullptr;
    };
    found.dates.clear();
    found.dates.reserve(found.uses.size());
    for (const CacheUse& use : found.uses) {
      found.dates.push_back(std::visit(core::Overloaded{
                                           [&](const RenderKey& key) { return place(render_cache_, key); },
                                           [&](const LastPictureUse& u) { return place(last_pictures_, u.key); },
                                           [&](const SurfaceKey& key) { return place(surface_cache_, key); },
                                           [&](const FoldKey& key) { return place(fold_cache_, key); },
                                           [&](const TileKey& key) { return place(tile_cache_, key); },
                                           [](const SurfaceSlot&) -> std::uint64_t* { return nullptr; },
                                           [&](const SampleUse& u) { return place(samples_, u.viewer); },
                                           [&](const KeptTileUse& u) { return place(kept_tiles_, u.key); },
                                       },
                                       use));
    }
    found.dates_owner = this;
    found.dates_drops = drops_;
    found.dates_entries = entries;
  }
  for (std::size_t i = 0; i < found.uses.size(); ++i) {
    if (std::holds_alternative<SurfaceSlot>(found.uses[i])) {
      touch(found.uses[i]);
    } else if (found.dates[i] != nullptr) {
      date(*found.dates[i]);
    }
  }
}

std::optional<LayerRequest> Renderer::find_render(const RenderKey& key) {
  const LayerRequest* found = find_render_in_place(key);
  if (found == nullptr) return std::nullopt;
  return *found;
}

const LayerRequest* Renderer::find_render_in_place(const RenderKey& key) {
  const auto it = render_cache_.find(key);
  if (it == render_cache_.end()) return nullptr;
  date(it->second.last_used);
  if (!using_.empty()) note_use(key);
  ++counts_.render_cache_hits;
  return &it->second.value;
}

bool Renderer::store_render(const RenderKey& key, const LayerRequest& request) {
  // Only plain pictures are the same next frame; viewports, tiles and
  // transitions show other nodes, whose changes this key does not see.
  if (!request.cacheable || !std::holds_alternative<LayerSource::Plain>(request.source.value)) return false;
  CacheEntry<LayerRequest>& entry = render_cache_[key];
  entry.value = request;
  date(entry.last_used);
  if (!using_.empty()) note_use(key);
  return true;
}

SharedBuffer Renderer::find_surface(const SurfaceKey& key) {
  if (!capture_) {
    if (const auto it = surface_cache_.find(key); it != surface_cache_.end()) {
      date(it->second.last_used);
      ++counts_.surface_cache_hits;
      // Entries dated one frame ago live through this frame's end, so a
      // surface found every frame dates them every other frame; inside a
      // composition they are noted for it every time. Touching dates
      // entries in place and adds none, so `it` stays valid.
      CachedSurface& found = it->second.value;
      if (!using_.empty() || frame_ >= found.uses_dated + 2) {
        if (using_.empty()) {
          date_uses(found);
        } else {
          for (const CacheUse& use : found.uses) touch(use);
        }
        found.uses_dated = frame_;
      }
      if (!using_.empty()) note_use(key);
      return found.picture;
    }
  }
  ++counts_.surface_cache_misses;
  return nullptr;
}

void Renderer::store_surface(const SurfaceKey& key, SharedBuffer surface, std::vector<CacheUse> uses) {
  CachedSurface cached;
  cached.picture = std::move(surface);
  cached.uses = std::move(uses);
  cached.uses_dated = frame_;
  CacheEntry<CachedSurface>& entry = surface_cache_[key];
  entry.value = std::move(cached);
  date(entry.last_used);
  if (!using_.empty()) note_use(key);
}

const FoldProbe* Renderer::find_fold(const FoldKey& key, std::uint64_t content_version) {
  const auto it = fold_cache_.find(key);
  if (it == fold_cache_.end() || it->second.content_version != content_version) return nullptr;
  date(it->second.last_used);
  if (!using_.empty()) note_use(key);
  return &it->second;
}

const FoldProbe* Renderer::find_fold(const FoldKey& key, const scene::Scene& scene) {
  const auto it = fold_cache_.find(key);
  if (it == fold_cache_.end()) return nullptr;
  FoldProbe& probe = it->second;
  if (probe.content_version != scene.content_version()) {
    // Something changed somewhere: the fold still stands when it was nowhere
    // the fold looked, which every subtree version it read tells at once.
    const auto stands = [&scene](const FoldRead& read) {
      return scene.subtree_version(read.node) == read.subtree_version;
    };
    if (probe.reads.empty() || probe.lookup_version != scene.lookup_version() ||
        !std::ranges::all_of(probe.reads, stands))
      return nullptr;
    probe.content_version = scene.content_version();
  }
  date(probe.last_used);
  if (!using_.empty()) note_use(key);
  return &probe;
}

const std::vector<FoldSite>* Renderer::folded_sites(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                    core::NodeId root) const {
  const auto it = fold_cache_.find(FoldKey{scene.identity(), registry.version(), root});
  if (it == fold_cache_.end() || it->second.content_version != scene.content_version()) return nullptr;
  return &it->second.sites;
}

const FoldProbe& Renderer::store_fold(const FoldKey& key, FoldProbe probe) {
  if (!using_.empty()) note_use(key);
  FoldProbe& kept = fold_cache_[key];
  const std::uint64_t last_used = kept.last_used;
  kept = std::move(probe);
  kept.last_used = last_used;
  date(kept.last_used);
  return kept;
}

NodeFacts Renderer::node_facts(const scene::Scene& scene, const scene::TypeRegistry& registry,
                               const scene::SceneNode& node) {
  const auto check_of = [&](FactsCheck& check) {
    check.made = true;
    check.lookup_version = scene.lookup_version();
    check.specs = &node.specs();
    check.registration = registry.node_type(node.node_type());
    check.unshown_in_place = check.registration != nullptr && scene::unshown_in_place(*check.registration, node);
  };
  const auto fill = [&](NodeFacts& f, const FactsCheck& check) {
    const std::uint64_t look_version =
        check.unshown_in_place ? scene::look_version_in_place(*check.registration, node) : node.version();
    // A type's sensitivity is part of how its pictures are drawn, so it reads
    // only what they show: while the look version stands, so does the
    // sensitivity. A snake counts its steps at every world step, and asking
    // its hook again for each would cost more than the blink it tells of.
    const bool same_look = f.version != 0 && f.registration == check.registration && f.look_version == look_version;
    if (!same_look) f.sensitivity = node_sensitivity(check.registration, node);
    f.version = node.version() + 1;
    f.registration = check.registration;
    f.look_version = look_version;
    f.layer = node.layer();
  };
  // Ids count up from 1 and are never reused, so a table stays as long as
  // the most nodes its scene ever held; an id past this is not kept.
  constexpr std::uint64_t most_kept = std::uint64_t{1} << 20;
  const std::uint64_t id = node.id().value;
  if (id >= most_kept || scene.node(node.id()) != &node) {
    FactsCheck check;
    check_of(check);
    NodeFacts made;
    fill(made, check);
    return made;
  }
  // The table drawn last is nearly always the one wanted.
  const core::ContentVersion scene_stamp = scene.identity();
  const core::ContentVersion& registry_stamp = registry.version();
  auto table = std::ranges::find_if(
      facts_, [&](const FactsTable& t) { return t.scene == scene_stamp && t.registry == registry_stamp; });
  if (table == facts_.end()) {
    constexpr std::size_t most_tables = 4;
    if (facts_.size() < most_tables) {
      table = facts_.insert(facts_.end(), FactsTable{});
    } else {
      table = std::ranges::min_element(facts_, {}, &FactsTable::last_used);
      table->facts.clear();
      table->checks.clear();
    }
    table->scene = scene_stamp;
    table->registry = registry_stamp;
  }
  table->last_used = ++facts_uses_;
  if (id >= table->facts.size()) {
    table->facts.resize(id + 1);
    table->checks.resize(id + 1);
  }
  NodeFacts& f = table->facts[id];
  if (f.version != node.version() + 1) {
    FactsCheck& check = table->checks[id];
    if (!check.made || check.lookup_version != scene.lookup_version() || check.specs != &node.specs()) {
      check_of(check);
      // Look versions counted another way are not compared.
      f.version = 0;
    }
    fill(f, check);
  }
  return f;
}

void Renderer::arm_capture(std::filesystem::path folder, std::string label) {
  capture_.reset();
  capture_ = scene::CaptureState{std::move(folder), std::move(label), 0};
}

void Renderer::capture_composed(const scene::Scene& scene, core::NodeId root, std::span<const ResolvedLayer> layers,
                                const render::Buffer& composed) {
  if (!capture_) return;
  scene::capture_pass(capture_->directory, capture_->name, capture_->pass, scene, root, layers, composed);
  ++capture_->pass;
}

}  // namespace qartore::renderer
