/*
 * Keeps one fighter's health and carries out its death. Start fills the health and launches a loop
 * that wakes every 0.7 seconds, heals a little and ends in the demise once health is gone or the
 * knock-downs run out. A hit lowers health at once and holds healing back for a while, through a
 * flag the loop reads. The demise switches the controls off first, since that needs no rig, and
 * then tags, dims and paints what the chosen rig offers.
 */
#include "combat/volume_control_single.h"

#include <algorithm>
#include <stdexcept>

#include "ai/ai_trigger.h"
#include "combat/attack_control_single.h"
#include "combat/down_control_single.h"
#include "combat/jumping_control_single.h"
#include "combat/skills_control_single.h"
#include "core/event_center.h"
#include "fighter/balance_control_single.h"
#include "fighter/create_player_single.h"
#include "fighter/mobility_control_single.h"
#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "platform/debug.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/skinned_mesh_renderer.h"
#include "platform/resources.h"
#include "platform/telemetry.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"

std::shared_ptr<Material> VolumeControlSingle::material;

namespace {
constexpr float kRegenPeriod = 0.7f;
// Seconds after a hit during which the loop keeps waking but adds no health.
constexpr float kRegenPause = 2;
constexpr float kLightDim = 0.8f;
// Serves both as the seconds between two fade steps and as the intensity changed in each step.
constexpr float kLightStep = 0.01f;
}  // namespace

void VolumeControlSingle::Start() {
  ifSurvival = true;
  ifAddVolume = true;
  volume = sumVolume;
  mobilitySingle = GetComponent<MobilityControlSingle>();
  attackSingle = GetComponent<AttackControlSingle>();
  jumpingSingle = GetComponent<JumpingControlSingle>();
  skillsSingle = GetComponent<SkillsControlSingle>();
  balanceSingle = GetComponent<BalanceControlSingle>();
  downSingle = GetComponent<DownControlSingle>();
  StartCoroutine(OnAddVolume());
  if (!material) material = Resources::Load<Material>(kDeathMaterialPath);
}

Routine VolumeControlSingle::OnAddVolume() {
  for (;;) {
    co_await WaitForSeconds{kRegenPeriod};
    // Greater than 9 means the tenth knock-down ends the fighter, whatever health is left. Checked
    // before the healing below, so this wake-up cannot add health first.
    if (downSingle && downSingle->Log() > kMaxKnockDowns) {
      volume = 0;
      PlayerDemise();
      co_return;
    }
    // Catches health that reached 0 without ReduceVolume, for example through SetVolume. Returning
    // ends the loop, which is why ResetVolume starts a new one.
    if (volume <= 0) {
      volume = 0;
      PlayerDemise();
      co_return;
    }
    // One hundredth of the maximum per wake-up: with sumVolume 4 that is 0.04, so climbing from 2
    // to 4 takes about 50 wake-ups, or 35 seconds. The min stops it at the maximum.
    if (ifAddVolume) volume = std::min(sumVolume, volume + sumVolume / 100);
  }
}

// Clamps at 0, so a hit of 2 on a health of 1.5 leaves 0 and the demise runs now instead of at the
// loop's next wake-up.
void VolumeControlSingle::ReduceVolume(float v) {
  ifAddVolume = false;
  volume = std::max(volume - v, 0.f);
  if (volume <= 0)
    PlayerDemise();
  else
    StartCoroutine(OnIfAddVolume());
}

Routine VolumeControlSingle::OnIfAddVolume() {
  co_await WaitForSeconds{kRegenPause};
  ifAddVolume = true;
}

void VolumeControlSingle::ResetVolume(bool b) {
  if (!b) {
    PlayerDemise();
    return;
  }
  ifSurvival = true;
  volume = sumVolume;
  ifAddVolume = true;
  StartCoroutine(OnAddVolume());
}

void VolumeControlSingle::PlayerDemise() {
  const bool wasAlive = ifSurvival;
  ifSurvival = false;
  ifAddVolume = false;
  // The demise can run twice for one death, from ReduceVolume and then from the loop's next
  // wake-up, so the event is sent only while the fighter still counted as alive.
  if (wasAlive) Telemetry::Event("death", gameObject()->name);

  // The view switch, the camera and the dimmed light are the room's: with more humans they
  // wait for the last one out.
  const bool roomsLast = ifPlayer && (Seats::Count() <= 1 || Seats::Alive() == 0);
  if (roomsLast)
    if (GameObject* sw = GameObject::Find("Switch")) {
      if (auto* button = sw->GetComponent<Button>()) button->SetEnabled(true);
      if (auto* image = sw->GetComponent<UiImage>()) image->SetEnabled(true);
    }
  if (text) text->text = std::string("人物死亡") + (ifSurvival ? "True" : "False");

  if (balanceSingle) balanceSingle->ifBalance = false;
  if (downSingle) downSingle->ifDown = false;
  if (mobilitySingle) mobilitySingle->ifMove = false;
  if (attackSingle) {
    attackSingle->Attack(false);
    attackSingle->ifAttack = false;
  }
  if (jumpingSingle) jumpingSingle->ifJumping = false;
  if (skillsSingle) skillsSingle->ifSkills = false;

  auto* assembly = GetComponent<CreatePlayerSingle>();
  GameObject* chosen = assembly ? assembly->GetGamePlayer() : nullptr;
  RoleGame* rig = chosen ? chosen->GetComponent<RoleGame>() : nullptr;
  // Without a picked rig there is nothing to tag or paint; the controls are already off by now.
  if (!rig) return;

  for (const Ref<GameObject>& part : {rig->body, rig->head, rig->chest})
    if (part) part->tag = "Die";
  if (roomsLast) EventCenter::Broadcast(EventTypes::IfLockPlayer, false);
  if (ifPlayer) Seats::SetStickFree(gameObject(), false);
  if (auto* ai = GetComponent<AITrigger>()) ai->SetEnabled(false);
  if (roomsLast)
    if (GameObject* lightObject = GameObject::Find("Light"))
      if (auto* light = lightObject->GetComponent<Light>()) StartCoroutine(OnLightChange(light, kLightDim));

  // Start may have found nothing under the first path, so the second is tried before painting. A
  // loaded material is static and serves the other fighters too.
  if (!material) material = Resources::Load<Material>(kDeathMaterialPathAgain);
  if (material) PaintDead(rig->body.Get(), rig->head.Get());
}

// A missing part throws to the handler below, which only logs, so a death never fails over its
// looks. The trunk is painted before the head is checked and stays painted if the head is missing.
void VolumeControlSingle::PaintDead(GameObject* body, GameObject* head) {
  try {
    // The soft body mesh hangs as the first child of the object holding the trunk.
    if (!body) throw std::runtime_error("no body");
    Transform* holder = body->transform()->parent();
    if (!holder || holder->childCount() == 0) throw std::runtime_error("no mesh object");
    auto* skinned = holder->GetChild(0)->gameObject()->GetComponent<SkinnedMeshRenderer>();
    if (!skinned) throw std::runtime_error("no skinned mesh");
    skinned->SetMaterial(material);
    if (!head) throw std::runtime_error("no head");
    auto* headMesh = head->GetComponent<MeshRenderer>();
    if (!headMesh) throw std::runtime_error("no head mesh");
    headMesh->SetMaterial(material);
  } catch (...) {
    Debug::Log("死亡材质切换失败！！！");
  }
}

// Fades the light down to intens and back to its starting value. From 1 to 0.8 takes about 20
// steps each way. A light already at or below intens passes both loops unchanged.
Routine VolumeControlSingle::OnLightChange(Ref<Light> light, float intens) {
  co_await WaitForSeconds{0.5f};
  if (!light) co_return;
  const float start = light->intensity;
  for (;;) {
    co_await WaitForSeconds{kLightStep};
    // The light can be destroyed while the routine sleeps, so the reference is tested again after
    // each wait.
    if (!light || light->intensity <= intens) break;
    light->intensity -= kLightStep;
  }
  co_await WaitForSeconds{0.5f};
  for (;;) {
    co_await WaitForSeconds{kLightStep};
    if (!light || light->intensity >= start) break;
    light->intensity += kLightStep;
  }
}
