#pragma once
#include <memory>
#include <random>
#include <vector>

#include "platform/component.h"

class AudioClip;

// What a fight feels like, for the eye and the ear only: at a knock-down a short camera shake
// and a white flash on the struck fighter, then a dust puff where it lands; armed hands glow;
// the hit sounds alternate between two clips with a little pitch variation; a jump and a death
// play their sounds. It watches the fighters and never touches the simulation: its own random
// numbers, no forces, no colliders.
class ImpactFx : public Component {
 public:
  std::vector<Ref<GameObject>> fighters;  // the fighter roots
  float shakeSeconds = 0.25f;
  float shakeMetres = 0.12f;
  float flashSeconds = 0.18f;
  float otherFlash = 0.4f;  // the flash of a knock-down between AI fighters (no shake)
  Color handGlow{1, 0.55f, 0.15f, 0.9f};
  std::vector<std::shared_ptr<AudioClip>> hitSounds;  // the variants played in turn
  std::shared_ptr<AudioClip> jumpSound;
  std::shared_ptr<AudioClip> deathSound;

  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // Seconds of shake left (tests).
  float shakeLeft() const { return shakeLeft_; }
  int puffs() const { return puffs_; }

 private:
  struct Watch {
    int knockDowns = 0;
    double jumps = 0;
    bool alive = true;
    float flashLeft = 0;
    float flashStrength = 0.9f;
    float dustWatch = 0;  // after a knock-down: looking for the landing
    bool hitReady = true;
  };
  void Puff(const Vector3& at);
  // A knock-down of or by a human seat's fighter.
  static bool HumansKnockDown(GameObject* root);
  void Flash(GameObject* root, float amount);
  void Glow(GameObject* root);

  std::vector<Watch> watch_;
  float shakeLeft_ = 0;
  int puffs_ = 0;
  size_t nextHit_ = 0;
  std::minstd_rand rng_{20240607};
};
