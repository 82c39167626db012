// The attachment catalog: object manifests by asset path, loaded and built
// once per key (the type registry's identity, the render resources' version
// and the accepted source facings) and shared. A manifest that fails to load
// is remembered as none and not read again until the key changes; its error
// is reported once on standard error ("qartore attachment: " and the text).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qartore/attachment/attached_object.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::attachment {

class AttachmentCache {
 public:
  // Empty, with no key.
  AttachmentCache() = default;

  // The object at `path`, or none when its manifest cannot be read, built or
  // accepted. A different key than the last lookup's empties the cache first.
  std::shared_ptr<const AttachedObject> get(resources::RenderResources& resources,
                                            const scene::TypeRegistry& registry, std::string_view path,
                                            std::span<const core::Direction2> accepted);

  // Drops every entry and the key.
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Key {
    std::uint64_t registry = 0;
    resources::ResourceVersion resources;
    std::vector<core::Direction2> accepted;
    friend bool operator==(const Key&, const Key&) = default;
  };

  std::unordered_map<std::string, std::shared_ptr<const AttachedObject>> entries_;
  std::optional<Key> key_;
};

// Reads and builds the manifest at `path` and its object.
std::expected<AttachedObject, AttachmentError> load_attached_object(const assets::AssetStore& store,
                                                                    const scene::TypeRegistry& registry,
                                                                    std::string_view path,
                                                                    std::span<const core::Direction2> accepted);

}  // namespace qartore::attachment
