/*
 * Builds sprites from pixels, a plain colour or an image file, with stb_image compiled privately
 * into this unit for four formats.
 */
#include "platform/ui/sprite.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <cstring>

#include "platform/debug.h"

SpriteRef Sprite::Create(std::string name, Image pixels) {
  auto s = std::make_shared<Sprite>();
  s->name = std::move(name);
  // An empty image leaves the sprite's pixels unset instead of sharing an image without data.
  if (!pixels.Empty()) s->pixels = std::make_shared<const Image>(std::move(pixels));
  return s;
}

SpriteRef Sprite::Solid(std::string name, Color color) {
  auto s = std::make_shared<Sprite>();
  s->name = std::move(name);
  s->color = color;
  return s;
}

SpriteRef Sprite::LoadFile(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // The 4 forces RGBA output whatever the file holds, which the buffer size below relies on; n
  // receives the file's own channel count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    Debug::Log("Sprite: cannot read " + path + " (" + stbi_failure_reason() + ")");
    return nullptr;
  }
  Image img;
  img.width = w;
  img.height = h;
  // The cast comes before the multiplication because 30000 x 30000 x 4 does not fit a 32-bit int.
  img.rgba.resize(static_cast<size_t>(w) * h * 4);
  std::memcpy(img.rgba.data(), data, img.rgba.size());
  stbi_image_free(data);
  return Create(path, std::move(img));
}
