#pragma once
#include <cstdint>

#include <glm/glm.hpp>

// Small value types shared by the renderer, the UI drawing and their users.

struct MeshHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const MeshHandle&) const = default;
};

struct TextureHandle {
  uint32_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TextureHandle&) const = default;
};

// A rectangle in frame pixels: origin at the top-left corner, y downwards.
struct PixelRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  bool Contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

enum class TextAlign { Left, Center, Right };
enum class TextVerticalAlign { Top, Middle, Baseline, Bottom };
