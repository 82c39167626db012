#include "qartore/core/numbers.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace qartore::core {
namespace {

// Shortest round-trip decimal digits of a finite, non-zero value: digits and a
// decimal exponent such that value == 0.d1d2d3... × 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;  // value = digits × 10^exponent (digits read as an integer)
};

template <typename F>
Decimal shortest_decimal(F value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  Decimal d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  auto e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exp10 = std::atoi(std::string(text.substr(e + 1)).c_str());
  for (char c : mantissa)
    if (c != '.') d.digits.push_back(c);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = exp10 - static_cast<int>(d.digits.size()) + 1;
  return d;
}

// The layout of the shortest-digit float writers used by JSON documents:
// plain notation while the decimal point stays within `max_int_digits` of the
// digits, else exponent notation.
template <typename F>
std::string json_text(F value, int max_int_digits) {
  if (!std::isfinite(value)) return "null";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  Decimal d = shortest_decimal(value);
  const int length = static_cast<int>(d.digits.size());
  const int k = d.exponent;
  const int kk = length + k;  // position of the decimal point relative to the digits
  std::string out = d.negative ? "-" : "";
  if (k >= 0 && kk <= max_int_digits) {
    out += d.digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_int_digits) {
    out += d.digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += d.digits.substr(static_cast<size_t>(kk));
  } else if (kk > -6 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += d.digits;
  } else {
    out += d.digits[0];
    if (length > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

template <typename F>
std::string debug_text(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  Decimal d = shortest_decimal(value);
  const int length = static_cast<int>(d.digits.size());
  const int sci_exp = d.exponent + length - 1;  // value = d.ddd × 10^sci_exp
  std::string out = d.negative ? "-" : "";
  const F mag = std::fabs(value);
  if (mag < F(1e-4) || mag >= F(1e16)) {
    out += d.digits[0];
    if (length > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(sci_exp);
    return out;
  }
  const int kk = length + d.exponent;
  if (d.exponent >= 0) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent), '0');
    out += ".0";
  } else if (kk > 0) {
    out += d.digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += d.digits.substr(static_cast<size_t>(kk));
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += d.digits;
  }
  return out;
}

}  // namespace

std::string json_float_text(float value) { return json_text(value, 13); }
std::string json_float_text(double value) { return json_text(value, 16); }
std::string debug_float_text(float value) { return debug_text(value); }
std::string debug_float_text(double value) { return debug_text(value); }

}  // namespace qartore::core
