/*
 * Turns changes in the fighters' state into flashes, shakes, dust, glow and sounds. LateUpdate
 * compares each fighter with its Watch, the values seen last frame, and acts on the difference, so
 * nothing in the fight has to call in here. Start must size the watches first. Timers for flash
 * and dust are kept per fighter, while the shake and the turn of the hit sounds are shared by all.
 */
#include "frontend/impact_fx.h"

#include <cmath>

#include "combat/attack_status.h"
#include "combat/down_control_single.h"
#include "combat/volume_control_single.h"
#include "core/if_collision.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "frontend/audio_manager.h"
#include "frontend/collision_sound.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitive_object.h"
#include "platform/render/skinned_mesh_renderer.h"
#include "platform/scene.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {
RoleGame* RigOf(GameObject* root) {
  auto* assembly = root ? root->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  return rig ? rig->GetComponent<RoleGame>() : nullptr;
}

SkinnedMeshRenderer* SkinOf(RoleGame* rig) {
  Transform* t = rig ? rig->transform() : nullptr;
  if (!t || t->childCount() == 0) return nullptr;
  return t->GetChild(0)->gameObject()->GetComponent<SkinnedMeshRenderer>();
}

bool Armed(const Ref<GameObject>& hand) {
  auto* status = hand ? hand->GetComponent<AttackStatus>() : nullptr;
  return status && status->ifAttackStatus;
}

// One grain of a dust puff: drifts out and up, grows and fades, then goes.
class DustGrain : public Component {
 public:
  Vector3 drift{0};
  float life = 0.6f;
  std::shared_ptr<Material> paint;

  void Update() override {
    age_ += Time::deltaTime;
    // k runs from 0 to 1 over the grain's life. Halfway, at 0.3 s of 0.6, the scale is 0.355, the
    // alpha 0.275 and the drift half its first speed.
    const float k = std::min(age_ / life, 1.f);
    transform()->SetPosition(transform()->position() + drift * Time::deltaTime * (1 - k));
    transform()->SetLocalScale(Vector3(0.18f + 0.35f * k));
    if (paint) paint->color.a = 0.55f * (1 - k);
    if (age_ >= life) Destroy(gameObject());
  }

 private:
  float age_ = 0;
};

// From the fighter's own trunk where it has a source, so the sound is the fighter's.
void SoundAt(RoleGame* rig, const std::shared_ptr<AudioClip>& clip) {
  GameObject* trunk = rig ? rig->body.Get() : nullptr;
  if (trunk && trunk->GetComponent<AudioSource>()) AudioManager::PlaySound(trunk, clip);
  else AudioManager::PlaySound(clip);
}
}  // namespace

void ImpactFx::Start() {
  watch_.assign(fighters.size(), Watch{});
  // The counters run over the whole game: only jumps from now on count.
  for (size_t i = 0; i < fighters.size(); ++i)
    if (GameObject* root = fighters[i].Get()) watch_[i].jumps = Telemetry::Counter(root->name, "jumps");
}

void ImpactFx::OnDestroy() {
  // The camera can outlive this component, and an offset left on it would stay.
  if (Camera* cam = Camera::main()) cam->shakeOffset = Vector3(0);
}

void ImpactFx::Flash(GameObject* root, float amount) {
  RoleGame* rig = RigOf(root);
  if (!rig) return;
  const Color c(1, 1, 1, amount);
  if (SkinnedMeshRenderer* skin = SkinOf(rig)) skin->flash = c;
  if (rig->head)
    if (auto* head = rig->head->GetComponent<MeshRenderer>()) head->flash = c;
}

void ImpactFx::Glow(GameObject* root) {
  RoleGame* rig = RigOf(root);
  SkinnedMeshRenderer* skin = SkinOf(rig);
  if (!skin) return;
  // One armed hand lights both. The clear colour is written when neither is armed, which puts the
  // glow out again. The rig cannot be null here, since SkinOf found a skin on it.
  const bool armed = Armed(rig->lefthand) || Armed(rig->righthand);
  for (auto& piece : skin->pieces) {
    GameObject* bone = piece.bone.Get();
    if (!bone) continue;
    if (bone == rig->lefthand.Get() || bone == rig->righthand.Get()) piece.glow = armed ? handGlow : Color(0, 0, 0, 0);
  }
}

bool ImpactFx::HumansKnockDown(GameObject* root) {
  if (Seats::SeatOf(root) >= 0) return true;
  // The striker is named by the latest knock-down event of this fighter.
  const auto& events = Telemetry::Events();
  // Newest first, and the first match decides: an earlier knock-down by a human does not count if
  // an AI fighter struck last. Strikers are matched by root name, so fighters need distinct names.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->type != "knockDown" || it->subject != root->name) continue;
    for (int s = 0; s < Seats::Count(); ++s)
      if (GameObject* seat = Seats::Root(s); seat && seat->name == it->detail) return true;
    return false;
  }
  return false;
}

void ImpactFx::Puff(const Vector3& at) {
  ++puffs_;
  std::uniform_real_distribution<float> spread(-1.f, 1.f);
  for (int i = 0; i < 7; ++i) {
    GameObject* grain = NewGameObject("Dust");
    // Seven grains share the circle, about 51 degrees apart, each shifted by up to 0.3 of a step
    // (15 degrees), so neighbours never change places.
    const float a = 6.2831853f * (static_cast<float>(i) + 0.3f * spread(rng_)) / 7;
    grain->transform()->SetPosition(at + Vector3(std::cos(a) * 0.2f, 0.05f, std::sin(a) * 0.2f));
    grain->transform()->SetLocalScale(Vector3(0.18f));
    auto paint = Material::Create("Dust", Color(0.82f, 0.78f, 0.7f, 0.55f));
    paint->transparent = true;
    MeshRenderer* mr = AddPrimitive(grain, PrimitiveType::Sphere, paint);
    mr->castShadows = false;
    auto* g = grain->AddComponent<DustGrain>();
    g->drift = Vector3(std::cos(a) * 1.4f, 0.5f + 0.3f * spread(rng_), std::sin(a) * 1.4f);
    g->paint = paint;
  }
}

void ImpactFx::LateUpdate() {
  // The two lists are indexed together. If fighters is resized after Start, all effects stop
  // rather than read past the watches.
  if (watch_.size() != fighters.size()) return;
  const float dt = Time::deltaTime;
  for (size_t i = 0; i < fighters.size(); ++i) {
    GameObject* root = fighters[i].Get();
    if (!root) continue;
    Watch& w = watch_[i];
    RoleGame* rig = RigOf(root);

    if (auto* down = root->GetComponent<DownControlSingle>(); down && down->Log() > w.knockDowns) {
      w.knockDowns = down->Log();
      // The shake and the full flash are for what happens to or by a human's fighter; a fight
      // between two AI fighters gets a lighter flash only.
      w.flashStrength = HumansKnockDown(root) ? 0.9f : otherFlash;
      // The strength also decides the shake, so otherFlash has to stay below 0.9 for AI fights to
      // leave the camera still. A second knock-down restarts the time and does not add to it.
      if (w.flashStrength >= 0.9f) shakeLeft_ = shakeSeconds;
      w.flashLeft = flashSeconds;
      w.dustWatch = 1.5f;
    }
    if (w.flashLeft > 0) {
      w.flashLeft = std::max(0.f, w.flashLeft - dt);
      // Fades in a straight line: 0.12 s left of 0.18 at strength 0.9 gives 0.6. The frame that
      // reaches 0 still writes 0, which clears the flash.
      Flash(root, w.flashStrength * w.flashLeft / flashSeconds);
    }
    if (w.dustWatch > 0 && rig && rig->body) {
      w.dustWatch -= dt;
      auto* sensor = rig->body->GetComponent<IfCollision>();
      GameObject* touched = sensor && sensor->ifCollision ? sensor->GetCollisionObject() : nullptr;
      if (touched && touched->CompareTag("Floor")) {
        // Ends the search, so a knock-down raises at most one puff; with no floor contact within
        // 1.5 s there is none.
        w.dustWatch = 0;
        Puff(rig->body->transform()->position() - Vector3(0, 0.3f, 0));
      }
    }

    const double jumps = Telemetry::Counter(root->name, "jumps");
    if (jumps > w.jumps && jumpSound) SoundAt(rig, jumpSound);
    // Kept up to date even without a sound, so a jump is never played late.
    w.jumps = jumps;

    auto* volume = root->GetComponent<VolumeControlSingle>();
    const bool alive = volume && volume->ifSurvival;
    if (w.alive && !alive && deathSound) SoundAt(rig, deathSound);
    w.alive = alive;

    // The hit sound: once it has played, the next variant waits in its place.
    if (rig && rig->body && !hitSounds.empty())
      if (auto* hit = rig->body->GetComponent<CollisionSound>()) {
        // A ready flag that was set last frame and is clear now means the clip has just played.
        // With two variants the index goes 0, 1, 0; it is shared, so a hit on one fighter moves
        // the turn on for the others.
        if (w.hitReady && !hit->ifPlay && hit->audioClip) {
          nextHit_ = (nextHit_ + 1) % hitSounds.size();
          hit->audioClip = hitSounds[nextHit_];
        }
        w.hitReady = hit->ifPlay;
      }
    Glow(root);
  }

  if (Camera* cam = Camera::main()) {
    if (shakeLeft_ > 0) {
      shakeLeft_ = std::max(0.f, shakeLeft_ - dt);
      std::uniform_real_distribution<float> d(-1.f, 1.f);
      // The reach shrinks with the time left: at 0.125 s of 0.25 it is 0.06 m sideways and up, and
      // half that in depth.
      const float k = shakeMetres * shakeLeft_ / shakeSeconds;
      cam->shakeOffset = Vector3(d(rng_), d(rng_), d(rng_) * 0.5f) * k;
    } else {
      cam->shakeOffset = Vector3(0);
    }
  }
}
