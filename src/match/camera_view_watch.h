#pragma once
// How well the view shows the fight, sampled once a tick: whether the followed fighter is cut off
// by the edges of the view (inside the safe area) or hidden behind a solid prop (the line from
// the camera to its trunk), while the player is in and after the player is out.
class Camera;
class GameObject;

struct CameraViewFigures {
  long long playingTicks = 0;      // the player in
  long long playerCutOff = 0;      // a part of the player outside the view
  long long playerBlocked = 0;     // a prop between the camera and the player's trunk
  long long threatTicks = 0;       // an opponent within reach of the player
  long long threatOutOfView = 0;   // ... whose trunk is outside the view
  long long spectatingTicks = 0;   // the player out, someone still in
  long long watchedCutOff = 0;     // the followed fighter (every living one when the followed is out) cut off
  long long watchedBlocked = 0;    // ... or hidden behind a prop
};

namespace CameraViewWatch {
void Begin();
void SampleTick();
const CameraViewFigures& Figures();
// The fighter root's parts that must be in view: head, trunk and both legs.
bool InView(GameObject* root, Camera& camera);
bool Blocked(GameObject* root, Camera& camera);
inline constexpr float kThreatReach = 4.0f;  // metres between trunks
}  // namespace CameraViewWatch
