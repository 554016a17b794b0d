// For the page's tests: where on screen a UI element is, found by its object's name or its text.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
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

}  // extern "C"
#endif
