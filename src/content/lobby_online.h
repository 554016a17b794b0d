#pragma once
class GameObject;
class Scene;

namespace Content {
// The lobby's 联机对战 screen under `safe` (hidden at first): 创建房间, and 加入房间 by a code typed
// or tapped on a pad of the code's 21 characters (删除, 加入); openButton and 返回 swap it with the
// main screen.
GameObject* BuildRoomEntryScreen(Scene& s, GameObject* safe, GameObject* mainScreen, GameObject* openButton);
}  // namespace Content
