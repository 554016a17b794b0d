#pragma once
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/render_types.h"
#include "platform/render/ui_draw.h"
#include "platform/ui/sprite.h"

class Font;
class GameObject;
class Renderer;

// One thing the UI draws, in frame pixels; built without GL so layouts can be checked headless.
struct UiDrawCommand {
  enum class Kind { Rect, Sprite, Text, Ring };
  Kind kind = Kind::Rect;
  GameObject* source = nullptr;  // valid during the frame only
  PixelRect rect;
  glm::vec4 colour{1.0f};
  float cornerRadius = 0;  // pixels
  float ringWidth = 0;     // Kind::Ring: pixels
  float fillAmount = 1;    // Kind::Ring: share drawn, clockwise from the top
  SpriteRef sprite;        // Kind::Sprite
  std::string text;        // Kind::Text, already wrapped
  glm::vec2 anchor{0.0f};  // Kind::Text: the point the alignment refers to
  TextStyle style;         // Kind::Text
  bool bold = false;
};

// Draws the active canvases over the 3D scene through the renderer's UI drawing. The window loop
// calls Draw after the scene is submitted and before Renderer::EndFrame.
class UiRenderer {
 public:
  UiRenderer() = delete;

  // Not owned. Detaching (or switching) frees the sprite textures made on the old renderer.
  static void SetRenderer(Renderer* renderer);
  // Not owned; without one, the default CJK-capable font is loaded at the first text.
  static void SetFont(Font* regular, Font* bold = nullptr);

  // Sets the frame size for layout and hit tests (Canvas::SetScreenSize) and queues the UI.
  // Without a renderer it only lays out.
  static void Draw(int screenW, int screenH);
  // What Draw would queue for a frame of that size, bottom first. Texts wrap only when a font
  // is at hand (given, or loaded by an earlier Draw).
  static std::vector<UiDrawCommand> Collect(int screenW, int screenH);

  // Frees fonts and textures that the UI made; call while the GL context still exists.
  static void Shutdown();
};
