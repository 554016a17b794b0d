// For the page's tests: where on screen a UI element is, found by its object's name or its text.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/game_object.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_walk.h"

extern "C" {

// {"found":bool, "x","y","width","height" (frame pixels, top-left origin), "frameWidth","frameHeight"}
// for the topmost active element named `what` or showing the text `what`.
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_ui_find(const char* what) {
  static std::string text;
  const std::string wanted = what ? what : "";
  const Vector2 screen = Canvas::ScreenSize();
  bool found = false;
  PixelRect rect;
  UiWalk::Visit(screen, [&](const UiWalk::Node& node) {
    const Text* label = node.gameObject->GetComponent<Text>();
    if (node.gameObject->name == wanted || (label && label->text == wanted)) {
      found = true;
      rect = node.screenRect;
    }
  });
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                "{\"found\":%s,\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f,\"frameWidth\":%.0f,"
                "\"frameHeight\":%.0f}",
                found ? "true" : "false", rect.x, rect.y, rect.width, rect.height, screen.x, screen.y);
  text = buffer;
  return text.c_str();
}

// What the active object named `name` shows (its UI text or its 3D text); empty when none.
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_object_text(const char* name) {
  static std::string text;
  text.clear();
  if (GameObject* go = name ? GameObject::Find(name) : nullptr) {
    if (const Text* label = go->GetComponent<Text>()) text = label->text;
    else if (const TextMesh* mesh = go->GetComponent<TextMesh>()) text = mesh->text;
  }
  return text.c_str();
}

// Every button and slider on screen: [{"name", "x","y","width","height"}] in frame pixels, with the
// frame's size and density ({"frameWidth","frameHeight","pixelsPerMm","targets":[...]}).
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_ui_targets() {
  static std::string text;
  const Vector2 screen = Canvas::ScreenSize();
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "{\"frameWidth\":%.0f,\"frameHeight\":%.0f,\"pixelsPerMm\":%.4f,\"targets\":[",
                screen.x, screen.y, Canvas::PixelsPerMillimetre());
  text = buffer;
  bool first = true;
  UiWalk::Visit(screen, [&](const UiWalk::Node& node) {
    const auto* target = node.gameObject->GetComponent<Selectable>();
    const PixelRect& r = node.screenRect;
    if (!target || !target->enabled() || !node.interactable) return;
    if (r.x >= screen.x || r.y >= screen.y || r.x + r.width <= 0 || r.y + r.height <= 0) return;  // slid away
    std::snprintf(buffer, sizeof buffer, "%s{\"name\":\"%s\",\"x\":%.1f,\"y\":%.1f,\"width\":%.1f,\"height\":%.1f}",
                  first ? "" : ",", node.gameObject->name.c_str(), r.x, r.y, r.width, r.height);
    text += buffer;
    first = false;
  });
  text += "]}";
  return text.c_str();
}

}  // extern "C"
#endif
