/*
 * Numbers the event codes and turns them back into names. The bus uses the codes as keys of its
 * ordered table, and its error messages print the names, falling back to the number when
 * EventTypeName returns an empty view. A code says nothing about argument types: the listeners
 * registered for it set those.
 */
#pragma once
#include <cstdint>
#include <string_view>

// Codes of the event bus. The numbers are fixed: unused codes keep their slot so the others never move.
enum class EventTypes : std::int32_t {
  SetGameNetwork = 0,
  SaveRole = 1,
  Skill = 2,
  LevelContent = 3,
  InitializeNetworkObjects = 4,
  DestroyNetworkObjects = 5,
  IfLockPlayer = 6,
  SetFollowPlayer = 7,
  SceneChange = 8,
  OnResetTriggerFollow = 9,
  OnStartTriggerFollow = 10,
  OnReduceVolume = 11,
  ControlVolume = 12,
  ControlDown = 13,
  ControlJumping = 14,
  ControlAttack = 15,
  ControlBalance = 16,
  ControlMove = 17,
  IfAnimMove = 18,
  IfControlBalance = 19,
  IfControlDown = 20,
  IfControlMove = 21,
  IfControlJumping = 22,
  IfControlSkills = 23,
  SetMoveSpeed = 24,
  IfAI = 25,
  IfJoystickPack = 26,
};

// One more than the last code, 26. Nothing ties it to the enumeration, so a code added at the end
// needs this raised too.
inline constexpr int kEventTypesCount = 27;

// The code's name as written in the enumeration; empty for a value outside it.
constexpr std::string_view EventTypeName(EventTypes code) {
  // Without a default label, compilers can warn when a new code lacks its case. Two codes given
  // the same number would fail to compile here as duplicate cases.
  switch (code) {
    case EventTypes::SetGameNetwork: return "SetGameNetwork";
    case EventTypes::SaveRole: return "SaveRole";
    case EventTypes::Skill: return "Skill";
    case EventTypes::LevelContent: return "LevelContent";
    case EventTypes::InitializeNetworkObjects: return "InitializeNetworkObjects";
    case EventTypes::DestroyNetworkObjects: return "DestroyNetworkObjects";
    case EventTypes::IfLockPlayer: return "IfLockPlayer";
    case EventTypes::SetFollowPlayer: return "SetFollowPlayer";
    case EventTypes::SceneChange: return "SceneChange";
    case EventTypes::OnResetTriggerFollow: return "OnResetTriggerFollow";
    case EventTypes::OnStartTriggerFollow: return "OnStartTriggerFollow";
    case EventTypes::OnReduceVolume: return "OnReduceVolume";
    case EventTypes::ControlVolume: return "ControlVolume";
    case EventTypes::ControlDown: return "ControlDown";
    case EventTypes::ControlJumping: return "ControlJumping";
    case EventTypes::ControlAttack: return "ControlAttack";
    case EventTypes::ControlBalance: return "ControlBalance";
    case EventTypes::ControlMove: return "ControlMove";
    case EventTypes::IfAnimMove: return "IfAnimMove";
    case EventTypes::IfControlBalance: return "IfControlBalance";
    case EventTypes::IfControlDown: return "IfControlDown";
    case EventTypes::IfControlMove: return "IfControlMove";
    case EventTypes::IfControlJumping: return "IfControlJumping";
    case EventTypes::IfControlSkills: return "IfControlSkills";
    case EventTypes::SetMoveSpeed: return "SetMoveSpeed";
    case EventTypes::IfAI: return "IfAI";
    case EventTypes::IfJoystickPack: return "IfJoystickPack";
  }
  // Reached by a value cast from outside the enumeration, such as 27. The names above are
  // literals, so their views never dangle.
  return {};
}
