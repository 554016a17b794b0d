#pragma once
class GameObject;
class Scene;

namespace Content {
// The lobby's 同屏对战 screen under `safe` (hidden at first), and its button in the main screen's
// column; the button and the screen's 返回 swap the two screens.
GameObject* BuildLocalPlayScreen(Scene& s, GameObject* safe, GameObject* mainScreen, GameObject* openButton);
}  // namespace Content
