/*
 * Reads single pixels from an RGBA image and writes the image out as a PNG through
 * stb_image_write.
 */
#include "platform/render/image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/debug.h"

uint32_t Image::PixelRgba(int x, int y) const {
  if (Empty() || x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Widened to size_t before multiplying, so a large image does not overflow int.
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  // Red goes in the top byte: opaque red reads as 0xFF0000FF.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool SavePng(const std::string& path, const Image& image) {
  if (image.Empty()) {
    Debug::Log("SavePng: nothing to write to " + path + " (empty image)");
    return false;
  }
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
    Debug::Log("SavePng: cannot write " + path);
    return false;
  }
  return true;
}
