#pragma once
#include <cstdint>
#include <vector>

#include "platform/component.h"

class AttackControlSingle;
class BalanceControlSingle;
class JumpingControlSingle;
class MobilityControlSingle;
class RoleGame;
class SkillsControlSingle;
class StartSound;
class VolumeControlSingle;

// Knock-down: a striker on head, chest or body switches the fighter's controls off, makes its
// legs limp, pushes it away, costs health and retags it "Die"; a routine brings it back over 7 s.
class DownControlSingle : public Component {
 public:
  Ref<RoleGame> roleGame;
  // The hit-sensing parts: head, chest, body in entries 0, 1, 2, each with an IfCollision.
  std::vector<Ref<GameObject>> games;
  float downForce = 3;     // momentum (mass x speed) a "Weapon" hit needs
  float diaupForce = 600;  // knock-away push, an acceleration
  Ref<StartSound> startSound;
  bool ifDown = false;  // set at start
  bool ifPlayer = false;

  static constexpr int kDownLayer = 11;
  static constexpr float kMinWeaponSpeed = 1.6f;

  std::int32_t Log() const { return log; }
  // Who dealt each knock-down, in order: the striking fighter's root (a needle or a clone counts
  // for the fighter that spawned it); none when no fighter is behind the striker.
  const std::vector<Ref<GameObject>>& KnockedDownBy() const { return knockedDownBy; }
  // The fighter root behind a striking object.
  static GameObject* AttackerOf(GameObject* striker);

  void Start() override;
  bool WantsUpdate() const override { return false; }

  // One knock-down check; DownManager calls it every frame while ifDown is true.
  void Down();

 private:
  void KnockDown(int i, GameObject* striker);
  void ResetRole(int i);
  void SetRoleGameTag(bool b);
  Routine IfControlBalance();

  Ref<MobilityControlSingle> mobilitySingle;
  Ref<AttackControlSingle> attackSingle;
  Ref<BalanceControlSingle> balanceSingle;
  Ref<VolumeControlSingle> volumeSingle;
  Ref<JumpingControlSingle> jumpingSingle;
  Ref<SkillsControlSingle> skillsSingle;
  std::int32_t log = 0;
  std::vector<Ref<GameObject>> knockedDownBy;
};
