/*
 * Converts floats and doubles to their shortest round-trip text and parses text back into a
 * double. Emscripten builds go through printf and strtod, all others through to_chars and
 * from_chars. Parse runs one shape check ahead of either branch, so the accepted grammar does not
 * depend on which library does the conversion.
 */
#include "platform/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <charconv>
#endif

namespace {
#ifdef __EMSCRIPTEN__
// printf with more digits until the text reads back exactly (at most 9 for float, 17 for double).
template <class T>
std::string ShortestByPrintf(T value, int maxDigits) {
  char text[64];
  for (int digits = 1; digits <= maxDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    const double back = std::strtod(text, nullptr);
    // The cast to T comes before the comparison, so 0.1f stops at one digit: "0.1" read as a
    // double rounds to the same float. NaN never equals itself and would otherwise run through
    // every digit count.
    if (static_cast<T>(back) == value || value != value) break;
  }
  return text;
}
#endif

bool PlainNumberShape(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  size_t mantissa = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
  }
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "-" and "."
  // fail.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}
}  // namespace

namespace NumberText {

namespace {
// maxDigits: enough significant digits to tell any two values of T apart.
template <class T>
std::string ShortestOf(T value, int maxDigits) {
#ifdef __EMSCRIPTEN__
  return ShortestByPrintf(value, maxDigits);
#else
  (void)maxDigits;
  char digits[40];
  const auto r = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, r.ptr);
#endif
}
}  // namespace

std::string Shortest(float value) { return ShortestOf(value, 9); }
std::string Shortest(double value) { return ShortestOf(value, 17); }

bool Parse(std::string_view text, double& out) {
  // The length limit leaves room for the terminator in the 128-byte buffer, and holds on both
  // branches so long text is refused alike.
  if (!PlainNumberShape(text) || text.size() >= 128) return false;
#ifdef __EMSCRIPTEN__
  char buffer[128];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  char* end = nullptr;
  const double v = std::strtod(buffer, &end);
  if (end != buffer + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
#else
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars may stop early without an error, so the end pointer is compared too. out is written
  // only on success.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
#endif
}

}  // namespace NumberText
