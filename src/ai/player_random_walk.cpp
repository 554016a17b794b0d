/*
 * Keeps a fighter wandering without any decision step. After the start delay, Update begins a walk
 * whenever ifRandomWalk is set and clears the flag; the walk sets it again on its way out, so the
 * walks follow one another.
 */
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
      // The whole turn is made at once, before the first step, while the actuator spreads its turn
      // over the walk.
      t->SetLocalEulerAngles(t->localEulerAngles() + v);
    }
  // Paced like the actuator's walks: the passes last their time at any frame rate.
  AIActuator::PassClock clock(n);
  // 10 to 14 passes last about 0.17 to 0.23 s.
  while (!clock.Done()) {
    co_await WaitForSeconds{kPassWait};
    const float step = clock.Advance().seconds;
    MobilityControlSingle* mobility = mobilitySingle.Get();
    GameObject* game = mobility ? mobility->game.Get() : nullptr;
    // The clock has already advanced, so the loop still ends in time without a trunk.
    if (!game) continue;
    // Read before the step, so the test below judges where the trunk stood at the start of this
    // pass.
    const Vector3 p = game->transform()->localPosition();
    mobility->ForwardMove(Move::forward, step);
    if (std::abs(p.x) > kHalfSquare || std::abs(p.z) > kHalfSquare) {
      // Backing up is a fixed distance: three passes' worth, however long this frame was.
      for (int k = 0; k < kRetreatSteps; ++k) mobility->ForwardMove(Move::retreat, AIActuator::kPassSeconds);
      ifRandomWalk = true;
      co_return;
    }
  }
  ifRandomWalk = true;
}
