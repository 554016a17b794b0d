#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGBA picture, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  bool Empty() const { return width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4; }
  // Pixel (x, y) from the top-left; out-of-range reads give transparent black.
  uint32_t PixelRgba(int x, int y) const;
};

// Writes a PNG; false (with a log line) when the image is empty or the file cannot be written.
bool SavePng(const std::string& path, const Image& image);
