/*
 * Turns audio settings into JSON text, refusing non-finite volumes before formatting.
 */
#include "frontend/audio.h"

#include <cmath>

#include "platform/number_text.h"

std::string AudioToJson(const Audio& audio) {
  if (!std::isfinite(audio.volume)) return {};
  return "{\"volume\":" + NumberText::Shortest(audio.volume) + "}";
}
