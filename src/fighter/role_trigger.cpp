/*
 * Records which kind of fighter stands in the volume. The trigger callbacks remember the rig
 * through See, and OnRoleJsonStoring writes its kind, each frame from Update and also on the
 * SaveRole event. ifPlayerPrefs chooses between the stored setting and the role file.
 */
#include "fighter/role_trigger.h"

#include <nlohmann/json.hpp>

#include "core/event_center.h"
#include "fighter/role_game.h"
#include "platform/data_folder.h"
#include "platform/physics/collider.h"
#include "platform/stored_settings.h"

namespace {
CallBack<> Listener(RoleTrigger* self) { return CallBack<>::Of(self, &RoleTrigger::OnRoleJsonStoring); }
constexpr const char* kRoleFile = "/Data/Role.json";
}  // namespace

std::string RoleFileText(int roleType) { return nlohmann::json{{"roleType", roleType}}.dump() + "\n"; }

void RoleTrigger::Awake() { EventCenter::AddListener(EventTypes::SaveRole, Listener(this)); }

void RoleTrigger::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::SaveRole)) EventCenter::RemoveListener(EventTypes::SaveRole, Listener(this));
}

void RoleTrigger::Update() { OnRoleJsonStoring(); }

// Objects without a RoleGame are ignored, and nothing clears the field on exit, so the last kind
// still counts after its rig has left. With two rigs inside, the latest callback wins.
void RoleTrigger::See(Collider* other) {
  if (!other) return;
  if (auto* rig = other->gameObject()->GetComponent<RoleGame>()) roleGame = rig;
}

void RoleTrigger::OnTriggerEnter(Collider* other) { See(other); }
void RoleTrigger::OnTriggerStay(Collider* other) { See(other); }

void RoleTrigger::OnRoleJsonStoring() {
  if (!roleGame) return;
  const int kind = static_cast<int>(roleGame->roleType);
  if (ifPlayerPrefs) {
    StoredSettings::SetInt("RoleType", kind);
    return;
  }
  // Every frame would rewrite the same bytes; compare with what the file holds instead, so a
  // file changed or removed behind our back is still put right.
  const std::string wanted = RoleFileText(kind);
  std::string current;
  // A failed read counts as a difference, so a missing file is created here.
  if (DataFolder::ReadTextFile(kRoleFile, current) && current == wanted) return;
  DataFolder::WriteTextFile(kRoleFile, wanted);
}
