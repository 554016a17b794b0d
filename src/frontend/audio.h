#pragma once
#include <string>

// The content of the audio settings file "/Audio.json".
struct Audio {
  float volume = 0;
};

// One compact JSON object, {"volume":0.75}, with the shortest text that reads back as the same
// float. Empty for a value JSON cannot hold (not a number, infinite).
std::string AudioToJson(const Audio& audio);
