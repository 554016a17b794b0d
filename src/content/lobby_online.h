#pragma once
class GameObject;
class Scene;

namespace Content {
// The lobby's 加入房间 screen under `safe` (hidden at first): the code as typed, a pad of the
// code's 21 characters, 删除, 加入 and 返回; openButton and 返回 swap it with the main screen.
GameObject* BuildRoomEntryScreen(Scene& s, GameObject* safe, GameObject* mainScreen, GameObject* openButton);
}  // namespace Content
