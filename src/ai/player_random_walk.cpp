#include "ai/player_random_walk.h"

#include <cmath>

#include "ai/ai_actuator.h"
#include "fighter/mobility_control_single.h"
#include "platform/time.h"

namespace {
using Move = MobilityControlSingle::IMoveStatus;
}  // namespace

void PlayerRandomWalk::Start() { StartCoroutine(OnRandomWalkTime(kStartDelay)); }

Routine PlayerRandomWalk::OnRandomWalkTime(float v) {
  co_await WaitForSeconds{v};
  ifRandomWalk = true;
}

void PlayerRandomWalk::Update() {
  if (!mobilitySingle || !ifRandomWalk) return;
  const int angle = Random::Range(AIActuator::kMinWalkTurn, AIActuator::kMaxWalkTurn + 1);
  ifRandomWalk = false;
  StartCoroutine(OnRandomWalk(Vector3(0, static_cast<float>(angle), 0)));
}

Routine PlayerRandomWalk::OnRandomWalk(Vector3 v) {
  const int n = Random::Range(kMinPasses, kMaxPasses + 1);
  if (mobilitySingle)
    if (GameObject* game = mobilitySingle->game.Get()) {
      Transform* t = game->transform();
      t->SetLocalEulerAngles(t->localEulerAngles() + v);
    }
  for (int i = 0; i < n; ++i) {
    co_await WaitForSeconds{kPassWait};
    MobilityControlSingle* mobility = mobilitySingle.Get();
    GameObject* game = mobility ? mobility->game.Get() : nullptr;
    if (!game) continue;
    const Vector3 p = game->transform()->localPosition();
    mobility->ForwardMove(Move::forward);
    if (std::abs(p.x) > kHalfSquare || std::abs(p.z) > kHalfSquare) {
      for (int k = 0; k < kRetreatSteps; ++k) mobility->ForwardMove(Move::retreat);
      ifRandomWalk = true;
      co_return;
    }
  }
  ifRandomWalk = true;
}
