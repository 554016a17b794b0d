#pragma once
// Room codes: six characters a friend can read off a phone and type without doubt. Left out:
// 0 O D Q, 1 I L, 2 Z, 5 S, 8 B, G (for 6) and U (for V); 21^6 = 86 million codes.
#include <cstdint>
#include <string>
#include <string_view>

namespace RoomCode {
constexpr int kLength = 6;
constexpr std::string_view kAlphabet = "34679ACEFHJKMNPRTVWXY";
// A code from a random number (each character a digit of it in the alphabet's base).
std::string FromNumber(uint64_t n);
// A code as typed: case and surrounding spaces do not matter. False for anything else.
bool Parse(std::string_view typed, std::string& code);
}  // namespace RoomCode
