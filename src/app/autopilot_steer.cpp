// The autopilot's hand on a human seat's fighter: the stick points at the nearest living
// opponent's trunk (turning aside where that way runs off the floor), and the strike is held
// while that trunk is within reach, pressed anew after each swing.
#include <cmath>
#include <limits>

#include "app/autopilot.h"
#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "fighter/seats.h"
#include "fighter/role_game.h"
#include "platform/game_object.h"
#include "platform/physics/physics.h"

namespace {

constexpr float kReach = 1.0f;     // attack held within this distance of the opponent's trunk
constexpr float kStandOff = 0.7f;  // closer than this the stick is let go
constexpr float kLookAhead = 1.0f; // floor is looked for this far ahead of the trunk
constexpr float kFloorDrop = 3.0f; // and at most this far below it

GameObject* CurrentBody(GameObject* root) {
  auto* assembly = root->GetComponent<CreatePlayerSingle>();
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  auto* role = rig ? rig->GetComponent<RoleGame>() : nullptr;
  return role ? role->body.Get() : nullptr;
}

bool Alive(GameObject* root) {
  auto* volume = root->GetComponent<VolumeControlSingle>();
  return volume && volume->ifSurvival;
}

// Whether there is something to stand on a step ahead along dir. Fighters' own parts (standing
// or knocked down) are not ground.
bool FloorAhead(const Vector3& trunk, const Vector3& dir, int layerMask) {
  RaycastHit hit;
  return Physics::Raycast(trunk + dir * kLookAhead, Vector3(0, -1, 0), kFloorDrop, hit, layerMask);
}

// dir, or the nearest turn of it that keeps to the floor; zero when every way drops off.
Vector3 KeepToFloor(const Vector3& trunk, const Vector3& dir, int layerMask) {
  if (FloorAhead(trunk, dir, layerMask)) return dir;
  for (float turn : {35.f, 70.f, 105.f, 140.f})
    for (float sign : {1.f, -1.f}) {
      const float a = glm::radians(turn * sign);
      const Vector3 d(dir.x * std::cos(a) - dir.z * std::sin(a), 0, dir.x * std::sin(a) + dir.z * std::cos(a));
      if (FloorAhead(trunk, d, layerMask)) return d;
    }
  return Vector3(0);
}

// A strike held longer than a swing is let go for one tick, so the next press swings again.
constexpr uint32_t kRestrikeTicks = 54;
uint32_t g_heldTicks[MatchSetup::kMaxSeats] = {};

}  // namespace

bool AutopilotCommand(int seat, unsigned, FighterCommand& c) {
  GameObject* player = Seats::Root(seat);
  GameObject* own = player ? CurrentBody(player) : nullptr;
  const size_t slot = static_cast<size_t>(seat) % MatchSetup::kMaxSeats;
  c = FighterCommand{};
  if (!own) {
    g_heldTicks[slot] = 0;
    return true;
  }

  GameObject* nearest = nullptr;
  float best = std::numeric_limits<float>::max();
  const Vector3 at = own->transform()->position();
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player")) {
    if (root == player || !Alive(root)) continue;
    GameObject* body = CurrentBody(root);
    if (!body || body->tag != "PlayerBody") continue;  // knocked-down fighters are left alone
    const float d = Math::Distance(at, body->transform()->position());
    if (d < best) {
      best = d;
      nearest = body;
    }
  }
  if (!nearest || !Alive(player)) {
    g_heldTicks[slot] = 0;
    return true;
  }

  Vector3 to = nearest->transform()->position() - at;
  to.y = 0;
  const int notFighters = ~((1 << own->layer()) | (1 << 11));
  const Vector3 dir = KeepToFloor(at, Math::Normalize(to), notFighters);
  if (best > kStandOff) {
    c.stickX = dir.x;
    c.stickZ = dir.z;
  }
  if (best <= kReach && g_heldTicks[slot] < kRestrikeTicks) {
    c.strike = true;
    ++g_heldTicks[slot];
  } else {
    g_heldTicks[slot] = 0;
  }
  return true;
}
