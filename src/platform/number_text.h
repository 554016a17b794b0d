#pragma once
#include <string>
#include <string_view>

// Numbers as text, the same on every target (the web's standard library has no floating-point
// to_chars / from_chars).
namespace NumberText {
// The shortest decimal text that reads back as the same value: 0.1f gives "0.1", 70 gives "70".
std::string Shortest(float value);
std::string Shortest(double value);
// The whole text as one number in the C locale (an optional '-', digits, a point, an exponent);
// false for anything else, including spaces, '+', hex, "inf", "nan" and out-of-range values.
bool Parse(std::string_view text, double& out);
}  // namespace NumberText
