#pragma once
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/math.h"
#include "platform/render/image.h"

// A picture for UI images. Sprites are shared and compared by identity (a control that swaps
// between two sprites asks which one its image shows). A sprite without pixels draws as its
// colour, so plain coloured states need no picture files.
struct Sprite {
  std::string name;
  std::shared_ptr<const Image> pixels;  // null: no picture
  glm::vec4 uv{0, 0, 1, 1};             // (u0, v0, u1, v1), v0 at the top row
  Color color = Color::White();         // multiplies the image's colour

  static std::shared_ptr<const Sprite> Create(std::string name, Image pixels);
  static std::shared_ptr<const Sprite> Solid(std::string name, Color color);
  // A PNG, JPEG, BMP or TGA file. Null, with a log line, when it cannot be read.
  static std::shared_ptr<const Sprite> LoadFile(const std::string& path);
};

using SpriteRef = std::shared_ptr<const Sprite>;
