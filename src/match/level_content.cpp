/*
 * Runs the timed opening of a level as separate coroutines. Start launches those whose flags are
 * set, and none waits for another: they stay in step only because their delays count from the same
 * moment. The crown part works on demand: CrownLockPlayer gives the crown its target, and the
 * LevelContent event broadcasts that target as SetFollowPlayer. Coroutines that hold a Ref test it
 * again after waiting, since the object may be gone by then.
 */
#include "match/level_content.h"

#include <charconv>
#include <string>

#include "core/event_center.h"
#include "frontend/audio_manager.h"
#include "platform/audio/audio_clip.h"
#include "platform/render/camera.h"
#include "platform/render/text_mesh.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/time.h"
#include "platform/ui/text.h"
#include "match/follow_object.h"

namespace {
// Registration and removal both build the callback here, so they name the same object and method;
// removal depends on that match.
CallBack<> Listener(LevelContent* self) { return CallBack<>::Of(self, &LevelContent::OnLevelContent); }

std::shared_ptr<AudioClip> Clip(const char* path) { return Resources::Load<AudioClip>(path); }

// Whole numbers without a fraction: 70 → "70".
std::string Plain(float v) {
  // to_chars writes the shortest text that reads back as the same float and adds no terminator,
  // hence the explicit end pointer.
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  return std::string(digits, r.ptr);
}

void SwitchOnChildren(const char* name) {
  GameObject* parent = GameObject::Find(name);
  if (!parent) return;
  for (Transform* child : parent->transform()->children()) child->gameObject()->SetActive(true);
}
}  // namespace

void LevelContent::Awake() { EventCenter::AddListener(EventTypes::LevelContent, Listener(this)); }

void LevelContent::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::LevelContent))
    EventCenter::RemoveListener(EventTypes::LevelContent, Listener(this));
}

void LevelContent::Start() {
  if (ifStartTimeHint) StartTimeHint();
  if (ifGameStartAnimation) StartCoroutine(OnGameStartAnimation());
  if (ifPlayerTimeActive) PlayerTimeActive();
  if (ifStartTimer) StartTimer();
}

void LevelContent::OnLevelContent() {
  if (ifLockCrownCamera) LockCrownCamera();
}

void LevelContent::LockCrownCamera() {
  // Repeated from OnLevelContent because this method is public and can be called without it.
  if (!ifLockCrownCamera) return;
  EventCenter::Broadcast(EventTypes::IfLockPlayer, false);
  // IfLockPlayer has already gone out as false by now, so that message is sent even when there is
  // one player or no crown to follow.
  if (GameObject::FindGameObjectsWithTag("Player").size() <= 1) return;
  const std::vector<GameObject*> crowns = GameObject::FindGameObjectsWithTag("Crown");
  if (crowns.empty()) return;
  auto* follow = crowns.front()->GetComponent<FollowObject>();
  // Needs CrownLockPlayer, or a preset target, beforehand: with no target, SetFollowPlayer isn't
  // sent.
  if (follow && follow->followObject) EventCenter::Broadcast(EventTypes::SetFollowPlayer, follow->followObject.Get());
}

void LevelContent::CrownLockPlayer(GameObject* game) {
  if (!ifCrownLockPlayer || !game) return;
  GameObject* crown = GameObject::Find("Crown");
  if (!crown) return;
  auto* follow = crown->GetComponent<FollowObject>();
  if (!follow) return;
  follow->SetEnabled(true);
  follow->followObject = game;
  GameObject* root = game->transform()->root()->gameObject();
  Telemetry::Event("crown", root->name, game->name);
}

void LevelContent::StartTimeHint() {
  if (!text) return;
  StartCoroutine(OnTimeStartTimeHint(text));
}

void LevelContent::GameStartAnimation() { StartCoroutine(OnGameStartAnimation()); }

void LevelContent::PlayerTimeActive() {
  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EventCenter::Broadcast(EventTypes::IfControlSkills, false);
  Telemetry::Event("hold", "", "movement and skills held");
  StartCoroutine(OnTimeActive());
}

void LevelContent::StartTimer() {
  GameObject* timer = GameObject::Find("Timer");
  if (!timer) return;
  if (auto* mesh = timer->GetComponent<TextMesh>()) StartCoroutine(OnTextMeshTime(mesh, 70));
}

Routine LevelContent::OnTimeStartTimeHint(Ref<Text> hint) {
  // g drops before it is shown, so the first text is 3 after one second, then 2 and 1, the closing
  // call at four seconds, and the object is hidden at five.
  int g = 4;
  for (;;) {
    co_await WaitForSeconds{1};
    --g;
    if (!hint) co_return;
    // Undoes the fade left by the previous text before the next one appears.
    hint->color.a = 0.9f;
    if (g > 0) {
      hint->text = std::to_string(g);
      AudioManager::PlaySound(Clip("声音\\UI\\倒计时1"));
      Telemetry::Event("countdown", "", hint->text);
      StartCoroutine(OnTextLucency(hint, 0.1f));
    } else if (g == 0) {
      hint->text = "击倒对方";
      AudioManager::PlayLoop(Clip("声音\\UI\\欢快1"));
      Telemetry::Event("countdown", "", hint->text);
      StartCoroutine(OnTextLucency(hint, 0.1f));
    } else {
      hint->gameObject()->SetActive(false);
      co_return;
    }
  }
}

Routine LevelContent::OnTextLucency(Ref<Text> fade, float t) {
  for (;;) {
    co_await WaitForSeconds{t};
    if (!fade) co_return;
    // Each step takes an eighteenth of what is left, 0.9 to 0.85 at first, so the fade slows down
    // as it goes.
    const float alpha = fade->color.a - fade->color.a / 18;
    if (!(alpha > 0)) co_return;
    fade->color.a = alpha;
  }
}

Routine LevelContent::OnGameStartAnimation() {
  co_await WaitForSeconds{2};
  if (GameObject::Find("Light")) {
    AudioManager::PlaySound(Clip("声音\\UI\\开灯1"));
    SwitchOnChildren("Light");
    Telemetry::Event("startAnimation", "", "lights on");
  }
  co_await WaitForSeconds{1};
  if (GameObject::Find("Role")) {
    SwitchOnChildren("Role");
    Telemetry::Event("startAnimation", "", "fighters appear");
  }
  co_await WaitForSeconds{1};
  if (GameObject* cameraObject = GameObject::Find("MainCamera"))
    if (auto* camera = cameraObject->GetComponent<Camera>()) StartCoroutine(OnTimeCamera(camera, 60));
  AudioManager::PlayLoop(Clip("声音\\UI\\平静1"));
  Telemetry::Event("startAnimation", "", "camera zoom, calm music");
}

Routine LevelContent::OnTimeCamera(Ref<Camera> camera, float maxValue) {
  // 0.7 degrees a frame at the 60 frames a second the zoom was set for: as long a zoom at any rate.
  constexpr double kZoomPerSecond = 0.7 * 60;
  // Read before the first wait, so the time spent in that wait counts towards the first step.
  double last = Time::timeAsDouble;
  for (;;) {
    co_await WaitForSeconds{0.00001f};
    if (!camera) co_return;
    const double now = Time::timeAsDouble;
    camera->fieldOfView -= static_cast<float>(kZoomPerSecond * (now - last));
    last = now;
    // maxValue is the lower end: the angle narrows to it and is clamped there. From 81 to 60 takes
    // half a second.
    if (camera->fieldOfView <= maxValue) {
      camera->fieldOfView = maxValue;
      co_return;
    }
  }
}

Routine LevelContent::OnTimeActive() {
  // Four seconds match the hint's closing call when both start together; skills follow at nine.
  co_await WaitForSeconds{4};
  EventCenter::Broadcast(EventTypes::IfControlMove, true);
  Telemetry::Event("hold", "", "movement released");
  co_await WaitForSeconds{5};
  EventCenter::Broadcast(EventTypes::IfControlSkills, true);
  Telemetry::Event("hold", "", "skills released");
}

Routine LevelContent::OnTextMeshTime(Ref<TextMesh> textMesh, float v) {
  if (!textMesh) co_return;
  Telemetry::Event("timer", "", "started");
  // With v = 70 the passes show 00:70 down to 00:1, unpadded, and the pass with i = 70 ends the
  // level after 70 waits.
  for (int i = 0;; ++i) {
    if (static_cast<float>(i) < v) {
      if (!textMesh) co_return;
      textMesh->text = "00:" + Plain(v - static_cast<float>(i));
      co_await WaitForSeconds{1};
    } else {
      Telemetry::Event("timer", "", "time up");
      StoredSettings::SetString("levelString", "ChallengeSingle1");
      StoredSettings::SetInt("LevelInt", 1);
      SceneManager::LoadScene("ToLoad1");
      co_return;
    }
  }
}
