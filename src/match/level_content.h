#pragma once
#include "platform/component.h"

class Camera;
class Text;
class TextMesh;

// Stages the opening of a level (countdown, lights, fighters, camera zoom, music), holds the
// fighters until the countdown is over, runs the 70 s level timer and hands out the crown.
class LevelContent : public Component {
 public:
  Ref<Text> text;
  bool ifLockCrownCamera = false;
  bool ifStartTimeHint = false;
  bool ifGameStartAnimation = false;
  bool ifPlayerTimeActive = false;
  bool ifCrownLockPlayer = false;
  bool ifStartTimer = false;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

  void OnLevelContent();
  void LockCrownCamera();
  // The crown trails game (a fighter's body) from now on.
  void CrownLockPlayer(GameObject* game);
  void StartTimeHint();
  void GameStartAnimation();
  void PlayerTimeActive();
  void StartTimer();

  Routine OnTimeStartTimeHint(Ref<Text> text);
  Routine OnTextLucency(Ref<Text> text, float t);
  Routine OnGameStartAnimation();
  Routine OnTimeCamera(Ref<Camera> camera, float maxValue);
  Routine OnTimeActive();
  Routine OnTextMeshTime(Ref<TextMesh> textMesh, float v);
};
