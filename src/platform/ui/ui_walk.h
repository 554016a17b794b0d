#pragma once
// The walk over every active canvas in drawing order, shared by drawing and hit testing.
#include <functional>

#include "platform/render/render_types.h"
#include "platform/ui/rect_transform.h"

class Canvas;
class GameObject;

namespace UiWalk {

struct Node {
  GameObject* gameObject = nullptr;
  Canvas* canvas = nullptr;  // the root canvas
  float scale = 1;           // pixels per canvas unit
  Vector2 screenSize{0};
  UiRect rect;               // canvas units
  PixelRect screenRect;      // frame pixels
  float alpha = 1;           // canvas groups' product
  bool blocksRaycasts = true;
  bool interactable = true;
};

// Calls f for each active object under each active root canvas, parents before children,
// siblings in order: what comes later is drawn on top.
void Visit(Vector2 screenSize, const std::function<void(const Node&)>& f);

}  // namespace UiWalk
