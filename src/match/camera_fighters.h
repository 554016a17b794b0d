#pragma once
// What the view's helpers (camera, framing, tags, view figures) read of a fighter root.
#include <vector>

class GameObject;
class RoleGame;

namespace CameraFighters {
RoleGame* Rig(GameObject* root);     // the current rig, if it has one yet
GameObject* Trunk(GameObject* root);  // that rig's body
bool Alive(GameObject* root);         // still in the match
// The living fighter nearest to `of` by trunk, closer than `within` metres; null when none.
GameObject* NearestOpponent(GameObject* of, const std::vector<GameObject*>& living, float within);
}  // namespace CameraFighters
