#pragma once
#include <memory>

#include "platform/component.h"

class AttackControlSingle;
class BalanceControlSingle;
class DownControlSingle;
class JumpingControlSingle;
class Light;
class Material;
class MobilityControlSingle;
class SkillsControlSingle;
class Text;

// Health: knock-downs take it, it slowly comes back, and at 0 (or after ten knock-downs) the
// fighter dies: every control off, parts tagged "Die", the body painted with the death material.
class VolumeControlSingle : public Component {
 public:
  Ref<Text> text;  // label for the demise message; may be unset
  bool ifSurvival = false;  // set at start
  bool ifPlayer = false;
  float sumVolume = 5;

  static constexpr const char* kDeathMaterialPath = "材质\\角色\\Materials\\Role_H";
  static constexpr const char* kDeathMaterialPathAgain = "Materials\\角色\\Materials\\Role_H";
  static constexpr int kMaxKnockDowns = 9;

  float SumVolume() const { return sumVolume; }
  void SetSumVolume(float v) { sumVolume = v; }
  float Volume() const { return volume; }
  void SetVolume(float v) { volume = v; }
  // The death material shared by every fighter, once loaded.
  static const std::shared_ptr<Material>& DeathMaterial() { return material; }

  void Start() override;
  bool WantsUpdate() const override { return false; }

  void ReduceVolume(float v);
  void PlayerDemise();
  void SetIfSurvival(bool b) { ifSurvival = b; }
  // false: the demise; true: back to life with full health and a new regeneration loop.
  void ResetVolume(bool b);

 private:
  Routine OnAddVolume();
  Routine OnIfAddVolume();
  Routine OnLightChange(Ref<Light> light, float intens);
  void PaintDead(GameObject* body, GameObject* head);

  Ref<MobilityControlSingle> mobilitySingle;
  Ref<AttackControlSingle> attackSingle;
  Ref<JumpingControlSingle> jumpingSingle;
  Ref<SkillsControlSingle> skillsSingle;
  Ref<BalanceControlSingle> balanceSingle;
  Ref<DownControlSingle> downSingle;
  float volume = 0;
  bool ifAddVolume = false;
  static std::shared_ptr<Material> material;
};
