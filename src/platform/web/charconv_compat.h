/*
 * Adds float and double overloads to namespace std, built on snprintf, strtof and strtod. The
 * to_chars overloads share Shortest and the from_chars overloads share Parse; both work in a local
 * buffer, so the caller's range needs no terminator.
 */
#pragma once
// Forced into every file of the web build: emscripten's libc++ has std::to_chars and
// std::from_chars for integers only. These give the floating-point forms the code uses: the
// shortest text that reads back as the same value, and strict parsing (no spaces, no '+', no hex).
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace std {

namespace ragbrawl_charconv {
// Raises the precision until the text reads back equal: 0.25 fails as 0.2 with one digit and stops
// at 0.25 with two.
template <class T>
inline to_chars_result Shortest(char* first, char* last, T value, int maxDigits) {
  char text[64];
  int n = 0;
  for (int digits = 1; digits <= maxDigits; ++digits) {
    n = std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (n <= 0) return {last, errc::value_too_large};
    const T back = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(text, nullptr))
                                              : static_cast<T>(std::strtod(text, nullptr));
    if (back == value || value != value) break;  // NaN never compares equal
  }
  // Nothing is written to the caller's buffer unless the whole text fits.
  if (n > last - first) return {last, errc::value_too_large};
  std::memcpy(first, text, static_cast<size_t>(n));
  return {first + n, errc()};
}

template <class T>
inline from_chars_result Parse(const char* first, const char* last, T& value) {
  const size_t length = static_cast<size_t>(last - first);
  char text[128];
  // One byte is kept for the terminator, so at most 127 characters are accepted.
  if (length == 0 || length >= sizeof text) return {first, errc::invalid_argument};
  std::memcpy(text, first, length);
  text[length] = '\0';
  const char* digits = text[0] == '-' ? text + 1 : text;
  // strtof and strtod would accept these forms, so they are refused first, also after a minus
  // sign.
  if (*digits == '+' || *digits == ' ' || (*digits >= '\t' && *digits <= '\r') ||
      (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')))
    return {first, errc::invalid_argument};
  char* end = nullptr;
  errno = 0;
  const T parsed = sizeof(T) == sizeof(float) ? static_cast<T>(std::strtof(text, &end))
                                              : static_cast<T>(std::strtod(text, &end));
  if (end == text) return {first, errc::invalid_argument};
  // Maps the stop position back into the caller's range: "1.5abc" ends at the 'a'.
  const from_chars_result result{first + (end - text), errno == ERANGE ? errc::result_out_of_range : errc()};
  // On a range error the caller's value stays as it was.
  if (result.ec == errc()) value = parsed;
  return result;
}
}  // namespace ragbrawl_charconv

// Nine significant digits are enough to restore any finite float, and seventeen any finite double.
inline to_chars_result to_chars(char* first, char* last, float value) {
  return ragbrawl_charconv::Shortest(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return ragbrawl_charconv::Shortest(first, last, value, 17);
}
// The format argument is accepted but does not change the parsing.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return ragbrawl_charconv::Parse(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return ragbrawl_charconv::Parse(first, last, value);
}

}  // namespace std
