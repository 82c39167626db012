// The game's event payload, carried by the engine without knowing its type.
//
// Why type-erased and not a template parameter of commands, events and the
// registry: the engine's modules that handle events (registry, runtime,
// widgets) stay ordinary code compiled once in the engine's libraries, node-type
// hooks stay plain function pointers of one signature, and the engine never
// names the game's type. Payloads are immutable, so copies share one value: a
// copy is as good as a deep copy, and copying an event costs one reference
// count.
//
//   auto payload = EventPayload::make(GameEvent{...});
//   if (const auto* event = payload.get<GameEvent>()) ...
#pragma once

#include <memory>
#include <typeinfo>
#include <utility>

#include "qartore/core/debug.hpp"

namespace qartore::scene {

namespace payload_detail {
// The held value's own debug form, found by argument-dependent lookup.
template <typename T>
core::DebugRepr repr_of(const T& value) {
  using core::debug_repr;
  return debug_repr(value);
}
}  // namespace payload_detail

class EventPayload {
 public:
  // What every held value offers the engine.
  class Model {
   public:
    virtual ~Model() = default;
    virtual const std::type_info& type() const noexcept = 0;
    // Only called with a model of the same type.
    virtual bool equals(const Model& other) const = 0;
    virtual core::DebugRepr debug_repr() const = 0;
  };

  template <typename T>
  static EventPayload make(T value) {
    return EventPayload(std::make_shared<const Holder<T>>(std::move(value)));
  }

  // Copies share the value. There is no empty payload: a moved-from payload
  // still holds its value (moving copies the handle).
  EventPayload(const EventPayload&) = default;
  EventPayload& operator=(const EventPayload&) = default;

  // The held value when it is a T, else nullptr.
  template <typename T>
  const T* get() const {
    if (model_->type() != typeid(T)) return nullptr;
    return &static_cast<const Holder<T>&>(*model_).value;
  }

  const std::type_info& type() const noexcept { return model_->type(); }

  // Payloads of one type compare by value; of two types they differ.
  friend bool operator==(const EventPayload& a, const EventPayload& b) {
    if (a.model_ == b.model_) return true;
    return a.model_->type() == b.model_->type() && a.model_->equals(*b.model_);
  }

  // The held value's debug form.
  friend core::DebugRepr debug_repr(const EventPayload& payload) { return payload.model_->debug_repr(); }

 private:
  template <typename T>
  struct Holder final : Model {
    explicit Holder(T v) : value(std::move(v)) {}
    const std::type_info& type() const noexcept override { return typeid(T); }
    bool equals(const Model& other) const override { return value == static_cast<const Holder&>(other).value; }
    core::DebugRepr debug_repr() const override { return payload_detail::repr_of(value); }
    T value;
  };

  explicit EventPayload(std::shared_ptr<const Model> model) : model_(std::move(model)) {}

  std::shared_ptr<const Model> model_;
};

}  // namespace qartore::scene
