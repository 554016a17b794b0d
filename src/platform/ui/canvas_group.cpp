/*
 * Walks from an object up to the root and folds the enabled groups into one Effect; a flag stays
 * true only if no group on the way clears it.
 */
#include "platform/ui/canvas_group.h"

#include <cmath>

#include "platform/game_object.h"

namespace UiGroups {
Effect Of(const GameObject* go) {
  Effect e;
  for (const Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    bool stop = false;
    for (CanvasGroup* g : t->gameObject()->GetComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      e.alpha *= Math::Clamp01(std::isfinite(g->alpha) ? g->alpha : 1.f);
      e.interactable = e.interactable && g->interactable;
      e.blocksRaycasts = e.blocksRaycasts && g->blocksRaycasts;
      // The other groups on this same object still count; only the ancestors are skipped.
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) break;
  }
  return e;
}
}  // namespace UiGroups
