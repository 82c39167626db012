// The attachment catalog: one per thread, kept among the render resources'
// configuration documents. It holds a node-type registry with every game type
// (built without render resources, so building it never reaches the thread's
// resources) and the cache through which accessory objects are loaded. The
// cache is lent to one user at a time; borrowing it again from inside a loan
// stops the program.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "qartore/attachment/cache.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::accessory {

class AttachmentCatalog {
 public:
  // Over a registry holding the core types with the page attributes and every
  // game type (`game_resources::attachment_catalog` builds it); an empty cache,
  // not borrowed.
  explicit AttachmentCatalog(qartore::scene::TypeRegistry registry)
      : registry_(std::move(registry)), state_(std::make_unique<State>()) {}

  const qartore::scene::TypeRegistry& registry() const { return registry_; }
  bool borrowed() const { return state_->borrow != 0; }

  // Runs `f(const TypeRegistry&, AttachmentCache&)` with the cache borrowed.
  // The catalog is shared read-only through the resources; only the cache
  // and its flag change.
  template <typename F>
  decltype(auto) borrow(F&& f) const {
    State& state = *state_;
    if (state.borrow != 0) qartore::core::fatal("attachment catalog already borrowed");
    state.borrow = -1;
    Release release{state.borrow};
    return std::forward<F>(f)(registry_, state.cache);
  }

 private:
  struct State {
    qartore::attachment::AttachmentCache cache;
    std::int64_t borrow = 0;  // 0 free, -1 borrowed
  };
  struct Release {
    std::int64_t& borrow;
    ~Release() { borrow = 0; }
  };

  qartore::scene::TypeRegistry registry_;
  std::unique_ptr<State> state_;
};

}  // namespace qarto::accessory
