#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/component.h"

class AttackControlSingle;
class BalanceControlSingle;
class DownControlSingle;
class JumpingControlSingle;
class MobilityControlSingle;
class SkillsControlSingle;
class VolumeControlSingle;

// Fighter assembly on a fighter root: picks one of the root's candidate rigs (the stored kind for
// the player, a draw that limits duplicates for the AI), activates it, points every control at its
// parts and records its start pose.
class CreatePlayerSingle : public Component {
 public:
  using ObjectList = std::vector<Ref<GameObject>>;

  std::optional<ObjectList> gameObjects;  // the candidate rigs, ordered by RoleType
  bool ifAICreate = true;
  bool ifPlayerPrefs = false;
  // A seat's kind for a human fighter; -1 reads the stored "RoleType" as the single player does.
  std::int32_t seatKind = -1;
  // Whether the camera is handed to this fighter once assembled.
  bool followed = true;
  std::int32_t valueId = 0;  // the chosen index; other fighters read it when they draw
  Ref<GameObject> gamePlayer;  // the chosen rig
  Ref<MobilityControlSingle> mobilitySingle;
  Ref<AttackControlSingle> attackSingle;
  Ref<JumpingControlSingle> jumpingSingle;
  Ref<SkillsControlSingle> skillsSingle;
  Ref<BalanceControlSingle> balanceSingle;
  Ref<DownControlSingle> downSingle;
  Ref<VolumeControlSingle> volumeSingle;
  // The start pose: the chosen rig and its active descendants in hierarchy order.
  std::optional<ObjectList> transformStarts;
  std::optional<std::vector<Vector3>> vector3Starts;
  std::optional<std::vector<Vector3>> angles3Starts;
  std::optional<std::vector<Vector3>> scaleStarts;
  std::optional<std::vector<bool>> activeStarts;

  static constexpr int kSpecialIndex = 3;  // used by at most one fighter
  static constexpr int kMaxSameIndex = 2;  // any other index by at most two
  static constexpr int kMaxCheckedDraws = 100;

  std::int32_t ValueId() const { return valueId; }

  void Start() override;
  bool WantsUpdate() const override { return false; }

  void CreatePlayer();
  // The stored "RoleType"; one out of the kinds' range plays the first kind, with one line.
  static int StoredRoleType();
  void AICreatePlayer();
  void RandomCreatePlayer();
  void SetPlayer(int gameInte);
  // The AI half of AICreatePlayer: points the root's AITrigger at the chosen rig's sensing
  // volumes and has it ignore the bodies of every candidate rig. For fighters assembled in
  // advance (clones) as well as drawn ones.
  void WireAI();
  GameObject* GetGamePlayer() const { return gamePlayer.Get(); }
  void ResetPlayerGameObject();
  void ResetPlayer(bool b);

 private:
  bool DrawAccepted(int gameInte) const;
  void RecordStartPose();
};
