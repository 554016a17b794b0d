/*
 * Records the local positions of seven rig parts at start, then scatters the rig. An update that
 * finds the body too low puts the parts back and picks a new place. Recording and restoring both
 * use the order of Parts, so an index in roleGames stands for the same part in both.
 */
#include "fighter/random_create.h"

#include "fighter/role_game.h"
#include "platform/time.h"

namespace {
std::array<GameObject*, 7> Parts(RoleGame* r) {
  return {r->head.Get(), r->chest.Get(), r->body.Get(), r->leftLeg.Get(), r->rightLeg.Get(), r->lefthand.Get(),
          r->righthand.Get()};
}
}  // namespace

void RandomCreate::Start() {
  if (!roleGame) return;
  const auto parts = Parts(roleGame.Get());
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i]) roleGames[i] = parts[i]->transform()->localPosition();
  RandomTransform();
}

void RandomCreate::Update() {
  if (!roleGame || !roleGame->body) return;
  if (roleGame->body->transform()->localPosition().y < -1.6f) RandomTransform();
}

void RandomCreate::RandomTransform() {
  if (!roleGame) return;
  const auto parts = Parts(roleGame.Get());
  // Without this the body would keep its low local height and Update would scatter the rig again
  // next frame.
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i]) parts[i]->transform()->SetLocalPosition(roleGames[i]);
  const float x = Random::Range(-3.f, 3.f);
  const float z = Random::Range(-3.f, 3.f);
  roleGame->transform()->SetLocalPosition(Vector3(x, 0, z));
}
