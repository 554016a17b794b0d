/*
 * Clicks the lobby's random stage button by simulating the pointer. A click takes two calls of
 * Frame: one presses, and pressing_ makes the next one release, while pressed_ stays set so that
 * there is no second click.
 */
#include "app/autopilot.h"

#include "platform/debug.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"

namespace {
bool ScreenCentre(GameObject* go, Vector2& centre) {
  auto* rect = go ? go->GetComponent<RectTransform>() : nullptr;
  if (!rect) return false;
  const PixelRect r = rect->ScreenRect();
  centre = Vector2(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
  return true;
}
}  // namespace

void Autopilot::Frame() {
  Scene* scene = SceneManager::GetActiveScene();
  if (!scene) return;
  if (scene->name() != "GameLobbySingle") {
    pressing_ = false;
    return;
  }
  GameObject* button = GameObject::Find(kLobbyButton);
  Vector2 at;
  if (pressing_) {
    // Released on the next frame, over the same button: a click.
    pressing_ = false;
    if (ScreenCentre(button, at)) EventSystem::SimulatePointer(at, false);
    return;
  }
  if (pressed_ || Time::timeSinceLevelLoad < kLobbyWait) return;
  // Set before the button is looked for, so a missing button is logged once, not every frame.
  pressed_ = true;
  if (!ScreenCentre(button, at)) {
    Debug::Log("autopilot: the lobby has no \"RandomStage\" button to press");
    return;
  }
  EventSystem::SimulatePointer(at, true);
  pressing_ = true;
}
