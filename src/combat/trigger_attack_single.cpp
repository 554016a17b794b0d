/*
 * Turns trigger contacts into attack input: entering and staying send true, leaving sends false.
 * Start records the object's own active parts, and contacts with them are dropped.
 */
#include "combat/trigger_attack_single.h"

#include "combat/attack_control_single.h"
#include "platform/physics/collider.h"

namespace {
// An inactive object cuts off its whole branch, even children that are active themselves.
void CollectActive(GameObject* go, std::vector<Ref<GameObject>>& out) {
  if (!go->activeInHierarchy()) return;
  out.emplace_back(go);
  for (Transform* child : go->transform()->children()) CollectActive(child->gameObject(), out);
}
}  // namespace

void TriggerAttackSingle::Start() {
  if (!noGame) noGame = gameObject();
  std::vector<Ref<GameObject>> list;
  CollectActive(noGame.Get(), list);
  // Provoke() does nothing until this list is present. It is taken once, so parts switched on
  // later are not in it.
  childs = std::move(list);
}

void TriggerAttackSingle::OnTriggerEnter(Collider* other) { Provoke(other, true); }
void TriggerAttackSingle::OnTriggerStay(Collider* other) { Provoke(other, true); }
void TriggerAttackSingle::OnTriggerExit(Collider* other) { Provoke(other, false); }

void TriggerAttackSingle::Provoke(Collider* other, bool ifAtt) {
  try {
    // An absent tag list means no attack at all, not an attack on everything.
    if (!attackSingle || !tagList || !childs || !other) return;
    GameObject* o = other->gameObject();
    for (const Ref<GameObject>& own : *childs)
      if (own == o) return;
    // Every matching entry counts, duplicates included.
    for (const std::string& tag : *tagList)
      if (attackSingle && tag == o->tag) attackSingle->Attack(ifAtt);
  } catch (...) {
    // A trigger callback never stops the physics step.
  }
}
