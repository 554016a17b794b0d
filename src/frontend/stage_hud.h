#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

class AttackControlSingle;
class CameraFollowPlayer;
class Canvas;
class SkillsControlSingle;
class TapLatch;
class Text;
class UiImage;

// The stage's screen: lays the widgets out inside the safe area with thumb-sized touch buttons,
// counts the fighters still in, points at opponents off screen, fills 出拳 while the hands are
// armed and rings 出拳 and 技能 while they cool down, shows the two hints during the first
// countdown, and once the player is out hides the controls and, 2 s after the fighter the view
// follows is out, moves the view to a living one. It reads the game and moves UI only; the
// view change goes through the camera's own event.
class StageHud : public Component {
 public:
  Ref<Canvas> canvas;
  Ref<GameObject> player;  // the player's fighter root
  std::vector<Ref<GameObject>> fighters;  // every fighter root, the player's first

  // Widgets (any may be unset).
  Ref<GameObject> joystick, attack, jump, skill, help, status, counter, crownTimer, switchButton, pauseButton;
  Ref<GameObject> countdown, banner, strikeHint, ruleHint, resultCard;
  Ref<UiImage> attackFill, attackRing, skillRing;
  Ref<Text> counterText;
  std::vector<Ref<GameObject>> arrows;  // one per opponent, in fighters' order after the player
  Ref<AttackControlSingle> attackControl;
  Ref<SkillsControlSingle> skillControl;

  float thumbMillimetres = 9;  // smallest touch button
  float margin = 28;           // canvas units from the safe area's edges and between widgets
  float hintSeconds = 5;       // the first countdown
  float spectateAfter = 2;     // seconds after the followed fighter is out
  bool firstLevel = true;      // set at start from "LevelInt"

  void Start() override;
  void LateUpdate() override;

  // Places every widget for a screen of that size (the current safe area and density).
  void Layout(Vector2 screen);

 private:
  void Place(GameObject* go, Vector2 centre, Vector2 size);
  void UpdateRings();
  void UpdateArrows(Vector2 screen);
  void UpdateSpectator();

  float armedFor_ = 0;
  float attackCycle_ = -1;  // seconds into the swing and its cool-down; -1 when ready
  float skillCycle_ = -1;
  float followedOutFor_ = 0;
  bool controlsHidden_ = false;
  const Text* countedText_ = nullptr;  // what the counter shows, so that it is written on change
  int countedIn_ = -1;
  size_t countedOf_ = 0;
  Ref<CameraFollowPlayer> follow_;  // found once, again only if it goes
};
