/*
 * Gathers a hierarchy into a list, then gives its objects one active state.
 */
#include "mechanisms/invoke_object.h"

#include "mechanisms/hierarchy.h"

void InvokeObject::Start() { SetInvokeObject(ifStartInvoke); }

void InvokeObject::SetInvokeObject(bool b) {
  if (!game) return;
  for (GameObject* o : Mechanisms::Hierarchy(game.Get(), false)) o->SetActive(b);
  // Must follow the loop, which also switches game itself.
  if (ifParent) game->SetActive(true);
}
