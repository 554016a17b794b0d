/*
 * Moves its own object onto a target each physics step: the mean of the living humans' trunks when
 * there are several seats, otherwise the object that an event or a view change last put in
 * followPlayer. Events also set the lock that a view change checks first. A view change gathers
 * the tagged roots anew, then steps to the next living one.
 */
#include "match/camera_follow_player.h"

#include "core/event_center.h"
#include "fighter/seats.h"
#include "match/camera_fighters.h"
#include "platform/debug.h"
#include "platform/time.h"

namespace {
CallBack<bool> LockListener(CameraFollowPlayer* self) {
  return CallBack<bool>::Of(self, &CameraFollowPlayer::OnIfLockPlayer);
}
// Adding and removing each build their own callback, so removal depends on two callbacks to the
// same object and method matching.
CallBack<GameObject*> FollowListener(CameraFollowPlayer* self) {
  return CallBack<GameObject*>::Of(self, &CameraFollowPlayer::OnSetFollowPlayer);
}

using CameraFighters::Alive;
GameObject* CurrentBody(GameObject* root) { return CameraFighters::Trunk(root); }
}  // namespace

void CameraFollowPlayer::Awake() {
  EventCenter::AddListener(EventTypes::IfLockPlayer, LockListener(this));
  EventCenter::AddListener(EventTypes::SetFollowPlayer, FollowListener(this));
}

void CameraFollowPlayer::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::IfLockPlayer))
    EventCenter::RemoveListener(EventTypes::IfLockPlayer, LockListener(this));
  if (EventCenter::HasEntry(EventTypes::SetFollowPlayer))
    EventCenter::RemoveListener(EventTypes::SetFollowPlayer, FollowListener(this));
}

void CameraFollowPlayer::OnIfLockPlayer(bool b) { ifLockPlayer = b; }

void CameraFollowPlayer::OnSetFollowPlayer(GameObject* game) { followPlayer = game; }

void CameraFollowPlayer::FixedUpdate() {
  if (Seats::Count() > 1 && FrameSeats()) return;
  if (GameObject* target = followPlayer.Get()) transform()->SetPosition(target->transform()->position());
}

bool CameraFollowPlayer::FrameSeats() {
  Vector3 sum(0);
  int at = 0;
  for (int i = 0; i < Seats::Count(); ++i) {
    GameObject* root = Seats::Root(i);
    GameObject* body = Alive(root) ? CurrentBody(root) : nullptr;
    if (!body) continue;
    sum += body->transform()->position();
    ++at;
  }
  if (at == 0) return false;  // the last human is out: the view goes on as for one player
  // A mean, not the middle of the extremes: trunks at x 0, 0 and 6 put the rig at 2.
  transform()->SetPosition(sum / static_cast<float>(at));
  return true;
}

void CameraFollowPlayer::OnChangingViews() {
  gameObjects.emplace();
  for (GameObject* go : GameObject::FindGameObjectsWithTag("Player")) gameObjects->emplace_back(go);
  if (ifLockPlayer) return;
  Debug::Log("kkkk");
  // The count reaches the list's size only when no listed fighter is alive, or when the list is
  // empty (0 >= 0); switching then locks itself.
  if (ChangingViewsSingle(gameObjects) >= static_cast<std::int32_t>(gameObjects->size())) ifLockPlayer = true;
}

std::int32_t CameraFollowPlayer::ChangingViewsSingle(const std::optional<ObjectList>& games) {
  if (!games || games->empty()) return 0;
  std::int32_t count = 0;
  std::vector<GameObject*> living;
  for (const Ref<GameObject>& entry : *games) {
    // A destroyed entry counts as not alive too.
    if (GameObject* go = entry.Get(); go && Alive(go)) living.push_back(go);
    else ++count;
  }
  GameObject* followed = followPlayer.Get();
  for (size_t i = 0; i < living.size(); ++i) {
    GameObject* body = CurrentBody(living[i]);
    // followPlayer holds a trunk rather than a root, so the match is made on the body's transform.
    if (!body || !followed || body->transform() != followed->transform()) continue;
    // Wraps round: of three living, index 2 leads to 0; a lone survivor leads to itself.
    GameObject* next = living[(i + 1) % living.size()];
    if (!Alive(next)) continue;
    if (GameObject* nextBody = CurrentBody(next)) {
      followPlayer = nextBody;
      return count;
    }
  }
  // Reached when the followed object is no living fighter's trunk, or the next fighter has no body
  // yet. If the random pick lacks a body as well, the view stays where it was.
  if (!living.empty()) {
    GameObject* pick = living[static_cast<size_t>(Random::Range(0, static_cast<int>(living.size())))];
    if (GameObject* body = CurrentBody(pick)) followPlayer = body;
  }
  return count;
}
