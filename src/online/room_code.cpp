/*
 * Turns numbers into room codes and typed text into their canonical upper-case form.
 */
#include "online/room_code.h"

namespace RoomCode {
std::string FromNumber(uint64_t n) {
  std::string code;
  for (int i = 0; i < kLength; ++i) {
    // The lowest digit comes first: 22 gives 1, 1, 0, 0, 0, 0, so 443333.
    code += kAlphabet[n % kAlphabet.size()];
    n /= kAlphabet.size();
  }
  return code;
}

bool Parse(std::string_view typed, std::string& code) {
  while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.remove_suffix(1);
  if (typed.size() != kLength) return false;
  std::string out;
  for (char c : typed) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (kAlphabet.find(c) == std::string_view::npos) return false;
    out += c;
  }
  // Written only on success; a rejected text leaves the caller's code alone.
  code = out;
  return true;
}
}  // namespace RoomCode
