/*
 * Activates the timer once the crown has something to follow, and never deactivates it.
 */
#include "match/crown_watch.h"

#include "match/follow_object.h"

void CrownWatch::Update() {
  if (!crown || !timer || timer->activeSelf()) return;
  auto* follow = crown->GetComponent<FollowObject>();
  if (follow && follow->enabled() && follow->followObject) timer->SetActive(true);
}
