/*
 * Walks each active root canvas depth first and reports every visited object with its rectangle,
 * scale and group state. Visit builds the root Node; Walk copies the parent's Node and adjusts the
 * copy, so changes reach descendants but not siblings.
 */
#include "platform/ui/ui_walk.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"

namespace UiWalk {
namespace {

void Walk(GameObject* go, const Node& parent, bool isRoot, const std::function<void(const Node&)>& f) {
  // Returning here skips the whole subtree, not just this object.
  if (!go->IsAlive() || !go->activeSelf()) return;
  Node n = parent;
  n.gameObject = go;
  if (!isRoot) {
    if (Canvas* nested = go->GetComponent<Canvas>(); nested && !nested->enabled()) return;
    if (const RectTransform* rt = go->GetComponent<RectTransform>()) {
      n.rect = rt->ComputeRect(parent.rect);
      n.screenRect = n.canvas->ToScreen(n.rect, n.screenSize);
    }
  }
  // Resets run in a pass of their own, so the order of groups on one object does not matter. Under
  // a parent alpha of 0.5, a group of 0.8 gives 0.4, or 0.8 if it ignores parents.
  for (CanvasGroup* g : go->GetComponents<CanvasGroup>()) {
    if (!g->enabled()) continue;
    if (g->ignoreParentGroups) {
      n.alpha = 1;
      n.interactable = n.blocksRaycasts = true;
    }
  }
  for (CanvasGroup* g : go->GetComponents<CanvasGroup>()) {
    if (!g->enabled()) continue;
    n.alpha *= Math::Clamp01(std::isfinite(g->alpha) ? g->alpha : 1.f);
    n.interactable = n.interactable && g->interactable;
    n.blocksRaycasts = n.blocksRaycasts && g->blocksRaycasts;
  }
  f(n);
  // Index loop: a callback may add children; they are visited too.
  Transform* t = go->transform();
  for (int i = 0; i < t->childCount(); ++i) Walk(t->GetChild(i)->gameObject(), n, false, f);
}

}  // namespace

void Visit(Vector2 screen, const std::function<void(const Node&)>& f) {
  if (!(screen.x > 0) || !(screen.y > 0)) return;
  for (Canvas* c : Canvas::ActiveRootCanvases()) {
    Node root;
    root.canvas = c;
    root.scale = c->ScaleFor(screen);
    root.screenSize = screen;
    root.rect = c->CanvasRectFor(screen);
    root.screenRect = c->ToScreen(root.rect, screen);
    Walk(c->gameObject(), root, true, f);
  }
}

}  // namespace UiWalk
