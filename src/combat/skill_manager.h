#pragma once
#include <optional>
#include <vector>

#include "platform/component.h"

class AttackControlSingle;
class RoleGame;
class StartSound;

// The six special skills of a rig. A flag both says the rig has a skill and that it is ready:
// firing clears it and the skill's own timers set it again.
class SkillManager : public Component {
 public:
  Ref<GameObject> intensify;    // carries the fighter's attack control (needle swing)
  Ref<GameObject> throwing;     // not read
  Ref<GameObject> needle;       // carries the needle spawner
  Ref<GameObject> speedUp;      // effect object with a SetMobilityControl
  Ref<GameObject> cloned;       // carries the clone spawner
  Ref<RoleGame> roleGame;       // this rig; its parent is the fighter root
  Ref<GameObject> swordShield;  // the shield shown during the sword-shield skill
  Ref<StartSound> startSound;   // played as a skill starts
  float intensifyTime = 0.6f;   // not read
  bool ifThrowing = false;
  bool ifNeedle = false;
  bool ifSpeedUp = false;
  bool ifCloned = false;
  bool ifStrengthen = false;
  bool ifSwordShield = false;
  bool activeSelfs = false;  // whether this object was active at the last Skill()

  static constexpr float kNeedleLife = 6;
  static constexpr float kSpeedUpBonus = 1.5f;
  static constexpr float kCloneLife = 15;
  static constexpr float kStrengthenDownForce = 25;

  void Awake() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

  void Skill();
  void ThrowingWeapon();
  void Needle();
  void SpeedUp();
  void Cloned();
  void Strengthen();
  void SwordShield();

 private:
  void OnSkill();
  void Fired(const char* skill);
  void MarkSpawned(GameObject* copy) const;
  GameObject* FighterRoot() const;
  Routine OnTimeThrowing(Ref<AttackControlSingle> attack, float t);
  Routine OnTimeNeedle();
  Routine OnTimesend();
  Routine OnTimeDestroy(Ref<GameObject> copy);
  Routine OnSpeedUp(float oldSpeed);
  Routine OnTimeCloned(std::optional<std::vector<Ref<GameObject>>> clones);
  Routine OnCloned();
  Routine OnTimeStrengthen();
  Routine OnTimeIfStrengthen();
  Routine OnTimeSwordShield();
};
