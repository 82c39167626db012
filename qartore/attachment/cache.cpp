/*
 * Turns an asset path into a shared attached object and keeps the outcome per path. A lookup first
 * makes sure the entries belong to the current key, then searches them, and only on a miss runs
 * the loader, which parses the path, reads the document, builds the scene and makes the object
 * from it. The loader touches no cache state, so it can also be called alone.
 */
#include "qartore/attachment/cache.hpp"

#include <algorithm>
#include <utility>

#include "qartore/assets/path.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"

namespace qartore::attachment {

std::expected<AttachedObject, AttachmentError> load_attached_object(const assets::AssetStore& store,
                                                                    const scene::TypeRegistry& registry,
                                                                    std::string_view path,
                                                                    std::span<const core::Direction2> accepted) {
  // The first three stages' errors are reduced to their text here; the last stage's result passes
  // through as it is.
  const auto load_error = [](std::string text) { return std::unexpected(AttachmentError{{AttachmentError::Load{std::move(text)}}}); };
  auto asset = assets::AssetPath::make(std::string(path));
  if (!asset) return load_error(asset.error().message());
  auto document = scene::SerializedScene::load(store, *asset);
  if (!document) return load_error(document.error().message());
  auto built = scene::from_serialized(registry, *document);
  if (!built) return load_error(built.error().message());
  return AttachedObject::from_scene(std::move(*built), accepted);
}

std::shared_ptr<const AttachedObject> AttachmentCache::get(resources::RenderResources& resources,
                                                           const scene::TypeRegistry& registry,
                                                           std::string_view path,
                                                           std::span<const core::Direction2> accepted) {
  // Facings compare in order, so the same ones listed differently count as another key.
  const bool same_key = key_ && key_->registry == registry.version().identity &&
                        key_->resources == resources.version() && std::ranges::equal(key_->accepted, accepted);
  if (!same_key) {
    clear();
    // Set after clear(), which drops the key too; the facings are copied because the span does not
    // own them.
    key_ = Key{registry.version().identity, resources.version(), {accepted.begin(), accepted.end()}};
  }
  // A found entry may be null: testing the iterator, not the pointer, keeps a failed manifest from
  // being read again.
  if (const auto it = entries_.find(std::string(path)); it != entries_.end()) return it->second;

  std::shared_ptr<const AttachedObject> object;
  if (auto loaded = load_attached_object(resources.assets(), registry, path, accepted)) {
    object = std::make_shared<const AttachedObject>(std::move(*loaded));
  } else {
    // Remembered as none below, so this is said once per path and key.
    core::report("qartore attachment: ", loaded.error().message());
  }
  entries_.emplace(std::string(path), object);
  return object;
}

// Objects already handed out live on through their holders' shared pointers.
void AttachmentCache::clear() {
  entries_.clear();
  key_.reset();
}

}  // namespace qartore::attachment
