// A string for identifiers: up to 24 bytes are kept inside the value, longer
// texts on the heap. Compares and orders as its bytes.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qartore::core {

class SmallString {
 public:
  static constexpr std::size_t inline_capacity = 24;

  SmallString() noexcept {}
  SmallString(std::string_view text) { assign(text); }  // NOLINT: implicit by design
  SmallString(const char* text) : SmallString(std::string_view(text)) {}
  SmallString(const std::string& text) : SmallString(std::string_view(text)) {}
  SmallString(const SmallString& other) {
    if (other.is_inline()) {
      copy_inline(other);
    } else {
      assign(other.view());
    }
  }
  SmallString(SmallString&& other) noexcept { steal(other); }
  SmallString& operator=(const SmallString& other) {
    if (this == &other) return *this;
    if (other.is_inline()) {
      release();
      copy_inline(other);
    } else {
      SmallString copy(other);
      release();
      steal(copy);
    }
    return *this;
  }
  SmallString& operator=(SmallString&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~SmallString() { release(); }

  std::string_view view() const noexcept { return {data(), size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return is_inline() ? inline_ : heap_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  bool is_inline() const noexcept { return size_ <= inline_capacity; }

  // The first sixteen bytes as two big-endian words, zero past the end of a
  // shorter text: the words order as the texts do wherever they differ, so a
  // sorted table of ids can be searched by integers (attribute maps do).
  struct OrderWords {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend constexpr bool operator==(const OrderWords&, const OrderWords&) = default;
  };
  OrderWords order_words() const noexcept {
    // Sixteen bytes are always there to read: the inline array holds 24, and
    // a text on the heap is longer than that.
    std::uint64_t words[2];
    std::memcpy(words, data(), sizeof words);
    if constexpr (std::endian::native == std::endian::little) {
      words[0] = std::byteswap(words[0]);
      words[1] = std::byteswap(words[1]);
    }
    const auto keep = [](std::size_t bytes) -> std::uint64_t {
      return bytes >= 8 ? ~std::uint64_t{0} : bytes == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * bytes);
    };
    return {words[0] & keep(size_), words[1] & keep(size_ > 8 ? size_ - 8 : 0)};
  }

  friend bool operator==(const SmallString& a, const SmallString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SmallString& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SmallString& a, const SmallString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SmallString& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  // Literals and std::string convert to both SmallString and string_view: these
  // make `s == "abc"` and `s == text` unambiguous.
  friend bool operator==(const SmallString& a, const char* b) noexcept { return a.view() == b; }
  friend bool operator==(const SmallString& a, const std::string& b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SmallString& a, const char* b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const SmallString& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  void assign(std::string_view text) {
    size_ = text.size();
    if (is_inline()) {
      if (size_ != 0) std::memcpy(inline_, text.data(), size_);
    } else {
      heap_ = new char[size_ + 1];
      std::memcpy(heap_, text.data(), size_);
      heap_[size_] = '\0';
    }
  }
  // Copies the whole inline array, a fixed size: cells copy glyph texts per
  // frame, and a copy of just `size_` bytes costs a store-forwarding stall.
  void copy_inline(const SmallString& other) noexcept {
    std::memcpy(inline_, other.inline_, inline_capacity);
    size_ = other.size_;
  }
  void release() noexcept {
    if (!is_inline()) delete[] heap_;
    size_ = 0;
  }
  void steal(SmallString& other) noexcept {
    size_ = other.size_;
    if (other.is_inline()) {
      std::memcpy(inline_, other.inline_, inline_capacity);
    } else {
      heap_ = other.heap_;
      other.size_ = 0;
    }
  }

  std::size_t size_ = 0;
  union {
    char inline_[inline_capacity] = {};
    char* heap_;
  };
};

}  // namespace qartore::core

template <>
struct std::hash<qartore::core::SmallString> {
  std::size_t operator()(const qartore::core::SmallString& s) const noexcept {
    return std::hash<std::string_view>{}(s.view());
  }
};
