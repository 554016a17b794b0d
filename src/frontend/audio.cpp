#include "frontend/audio.h"

#include <charconv>
#include <cmath>

std::string AudioToJson(const Audio& audio) {
  if (!std::isfinite(audio.volume)) return {};
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, audio.volume);
  return "{\"volume\":" + std::string(digits, r.ptr) + "}";
}
