#pragma once
class GameObject;

namespace Content {
// The lobby's 回放 screen on the desktop: the newest stored replays, one button each, that play
// the match again; the button that opens it and the screen's 返回 swap it with the main screen.
GameObject* BuildReplayScreen(GameObject* safe, GameObject* mainScreen, GameObject* openButton);
}  // namespace Content
