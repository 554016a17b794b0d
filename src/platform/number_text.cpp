#include "platform/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <charconv>
#endif

namespace {

// The shortest significant digits that read back as the value, and the decimal exponent of the
// first one: 70 gives "7" and 1, 0.25 gives "25" and -1.
struct Digits {
  std::string digits;
  int exponent = 0;
  bool negative = false;
};

template <class T>
bool ReadsBack(const char* text, T value) {
  if constexpr (sizeof(T) == sizeof(float)) return std::strtof(text, nullptr) == value;
  else return std::strtod(text, nullptr) == value;
}

// Scientific text "d.ddde±x" split into its digits and exponent.
Digits Split(const char* text) {
  Digits d;
  const char* p = text;
  if (*p == '-') d.negative = true, ++p;
  for (; *p && *p != 'e' && *p != 'E'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  if (*p) d.exponent = std::atoi(p + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

template <class T>
Digits ShortestDigits(T value, int maxDigits) {
  char text[64];
#ifndef __EMSCRIPTEN__
  (void)maxDigits;
  const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::scientific);
  *r.ptr = '\0';
#else
  // The web's standard library has no floating-point to_chars: printf with more digits until the
  // text reads back (printf rounds correctly, so the first that does is the shortest).
  for (int digits = 1; digits <= maxDigits; ++digits) {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
    if (ReadsBack(text, value)) break;
  }
#endif
  return Split(text);
}

// Plain decimals from a millionth up to 1e21, the exponent form outside that (as JavaScript
// prints numbers): 70 → "70", 0.000001 → "0.000001", 1e21 → "1e+21", 1e-7 → "1e-7".
std::string Layout(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  const int n = d.exponent + 1;  // digits before the point
  const int k = static_cast<int>(d.digits.size());
  if (k <= n && n <= 21) {
    out += d.digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += d.digits.substr(0, static_cast<size_t>(n)) + "." + d.digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += d.digits;
  } else {
    out += d.digits.substr(0, 1);
    if (k > 1) out += "." + d.digits.substr(1);
    out += d.exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(d.exponent));
  }
  return out;
}

template <class T>
std::string ShortestOf(T value, int maxDigits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  return Layout(ShortestDigits(value, maxDigits));
}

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

// 9 and 17 significant digits tell any two floats, any two doubles apart.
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
