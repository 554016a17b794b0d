/*
 * Turns touch and mouse state into pointer events for the handler components under the pointer. In
 * each update of the current system, Process has FeedFromInput queue the changes in UiPointer,
 * drains that queue into Move, Down, Up and Leave, and then refreshes the hover of pointers that
 * rested. A PointerState holds a pointer's hovered chain and one Press per button, which remembers
 * the targets found at press time until the release. Handlers can change the UI in the middle of
 * this, so objects are kept as Ref and raycasts are repeated.
 */
#include "platform/ui/event_system.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_event.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_walk.h"

namespace {

std::vector<Ref<EventSystem>> g_enabled;  // the last one is current

bool Usable(GameObject* go) { return go && go->IsAlive() && go->activeInHierarchy(); }

// Returns a separate list, so Execute does not loop over the component list itself while handlers
// run and may change it.
template <class I>
std::vector<I*> HandlersOn(GameObject* go) {
  std::vector<I*> out;
  if (!Usable(go)) return out;
  for (const auto& c : go->components())
    if (auto* h = dynamic_cast<I*>(c.get()); h && !GameObject::Dying(c.get()) && c->isActiveAndEnabled()) out.push_back(h);
  return out;
}

// The object itself or the nearest ancestor with a handler of that kind.
template <class I>
GameObject* FindHandler(GameObject* from) {
  for (Transform* t = Usable(from) ? from->transform() : nullptr; t; t = t->parent())
    if (!HandlersOn<I>(t->gameObject()).empty()) return t->gameObject();
  return nullptr;
}

template <class I, class F>
void Execute(GameObject* go, F&& call) {
  for (I* h : HandlersOn<I>(go))
    UiDetail::GuardedCall([&] {
      // An earlier handler may have switched this one off.
      if (auto* c = dynamic_cast<Component*>(h); c && c->isActiveAndEnabled()) call(h);
    });
}

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Input counts y from the bottom, UiPointer from the top: on a screen 1080 high, y 1000 becomes
// 80. Without an input screen height the canvas size stands in.
Vector2 FromInput(Vector2 bottomLeft) {
  float h = Input::screenSize().y;
  if (!(h > 0)) h = Canvas::ScreenSize().y;
  return {bottomLeft.x, h - bottomLeft.y};
}

}  // namespace

// The most recently enabled system wins. When it is disabled or gone, the one enabled before it
// takes over.
EventSystem* EventSystem::current() {
  std::erase_if(g_enabled, [](const Ref<EventSystem>& r) { return !r; });
  return g_enabled.empty() ? nullptr : g_enabled.back().Get();
}

void EventSystem::OnEnable() {
  // Taking out an earlier entry first keeps one per system and puts this one last, which makes it
  // current.
  std::erase_if(g_enabled, [this](const Ref<EventSystem>& r) { return !r || r.Get() == this; });
  g_enabled.emplace_back(this);
}

void EventSystem::OnDisable() {
  std::erase_if(g_enabled, [this](const Ref<EventSystem>& r) { return !r || r.Get() == this; });
  // Held presses and hovers are forgotten here without up or exit events.
  pointers_.clear();
}

// Uses the same UiPointer calls as real input, so handlers run when Process next drains the queue,
// not inside this call.
void EventSystem::SimulatePointer(Vector2 position, bool down, int pointerId) {
  if (pointerId == PointerEventData::kMouseId) {
    UiPointer::MouseButton(PointerButton::Left, down, position);
  } else if (down) {
    UiPointer::TouchDown(pointerId, position);
  } else {
    UiPointer::TouchUp(pointerId, position);
  }
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 p) {
  std::vector<RaycastResult> hits;
  UiWalk::Visit(Canvas::ScreenSize(), [&](const UiWalk::Node& n) {
    if (!n.blocksRaycasts || !n.screenRect.Contains({p.x, p.y})) return;
    for (Graphic* g : n.gameObject->GetComponents<Graphic>())
      if (g->enabled() && g->raycastTarget) hits.push_back({n.gameObject, g});
  });
  // The node visited last lies on top, so it has to come first for RaycastTop.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

GameObject* EventSystem::RaycastTop(Vector2 p) {
  const auto hits = RaycastAll(p);
  return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const { return hoveredObject(pointerId) != nullptr; }

GameObject* EventSystem::hoveredObject(int pointerId) const {
  auto it = pointers_.find(pointerId);
  if (it == pointers_.end() || it->second.hovered.empty()) return nullptr;
  return it->second.hovered.front().Get();
}

EventSystem::PointerState& EventSystem::State(int id) {
  auto [it, fresh] = pointers_.try_emplace(id);
  if (fresh) it->second.id = id;
  return it->second;
}

// A snapshot of the state at this moment. Down therefore calls it after filling in the press, and
// Up before clearing it.
PointerEventData EventSystem::MakeData(const PointerState& s, PointerButton button) const {
  const Press& p = s.press[static_cast<int>(button)];
  PointerEventData d;
  d.pointerId = s.id;
  d.button = button;
  d.position = s.position;
  d.delta = s.position - s.lastPosition;
  d.pressPosition = p.down ? p.pressPosition : s.position;
  d.pointerEnter = s.hovered.empty() ? nullptr : s.hovered.front().Get();
  d.pointerPress = p.downTarget.Get();
  d.pointerDrag = p.dragTarget.Get();
  d.dragging = p.dragging;
  d.eligibleForClick = p.down && p.clickTarget;
  return d;
}

// Compares the old chain of hovered objects with the new one, each running from the hit object up
// to its root. Moving from child a to child b of one panel sends exit to a and enter to b; the
// panel is in both chains and hears nothing.
void EventSystem::Hover(PointerState& s, GameObject* hit) {
  std::vector<Ref<GameObject>> chain;
  for (Transform* t = Usable(hit) ? hit->transform() : nullptr; t; t = t->parent()) chain.emplace_back(t->gameObject());
  auto contains = [](const std::vector<Ref<GameObject>>& v, const Ref<GameObject>& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  std::vector<Ref<GameObject>> old;
  for (auto& r : s.hovered)
    if (r) old.push_back(r);
  // Stored before the handlers run, so that hoveredObject and the event data already show the new
  // target, even in exit events.
  s.hovered = chain;
  PointerEventData d = MakeData(s, PointerButton::Left);
  for (auto& o : old)
    if (!contains(chain, o)) Execute<IPointerExitHandler>(o.Get(), [&](IPointerExitHandler* h) { h->OnPointerExit(d); });
  for (auto& n : chain)
    if (!contains(old, n)) Execute<IPointerEnterHandler>(n.Get(), [&](IPointerEnterHandler* h) { h->OnPointerEnter(d); });
}

void EventSystem::Move(PointerState& s, Vector2 position) {
  // A pointer that was not present has no earlier position; starting from the new one gives a
  // delta of 0 instead of a jump.
  s.lastPosition = s.present ? s.position : position;
  s.position = position;
  s.present = true;
  Hover(s, RaycastTop(position));
  const bool moved = s.position != s.lastPosition;
  for (int b = 0; b < 3; ++b) {
    Press& p = s.press[b];
    if (!p.down || !p.dragTarget || !moved) continue;
    const auto button = static_cast<PointerButton>(b);
    if (!p.dragging) {
      // Measured from the press, not from the last step: with a threshold of 10, steps of 4 in one
      // direction start the drag on the third, at 12.
      if (glm::length(s.position - p.pressPosition) < dragThreshold) continue;
      p.dragging = true;
      PointerEventData d = MakeData(s, button);
      // The move that begins a drag also sends the first OnDrag below.
      Execute<IBeginDragHandler>(p.dragTarget.Get(), [&](IBeginDragHandler* h) { h->OnBeginDrag(d); });
    }
    PointerEventData d = MakeData(s, button);
    Execute<IDragHandler>(p.dragTarget.Get(), [&](IDragHandler* h) { h->OnDrag(d); });
  }
}

void EventSystem::Down(PointerState& s, PointerButton button) {
  Press& p = s.press[static_cast<int>(button)];
  if (p.down) return;  // a repeated press of a held button
  GameObject* hit = RaycastTop(s.position);
  p = Press{};
  p.down = true;
  p.pressPosition = s.position;
  // Each kind of handler is searched for on its own, so one press can click a child while its drag
  // goes to an ancestor.
  p.downTarget.Reset(FindHandler<IPointerDownHandler>(hit));
  p.upTarget.Reset(FindHandler<IPointerUpHandler>(hit));
  p.clickTarget.Reset(FindHandler<IPointerClickHandler>(hit));
  p.dragTarget.Reset(FindHandler<IDragHandler>(hit));
  PointerEventData d = MakeData(s, button);
  Execute<IPointerDownHandler>(p.downTarget.Get(), [&](IPointerDownHandler* h) { h->OnPointerDown(d); });
}

void EventSystem::Up(PointerState& s, PointerButton button, bool mayClick) {
  Press& p = s.press[static_cast<int>(button)];
  if (!p.down) return;
  // The press is copied and cleared before any handler runs, so handlers find the button already
  // released. The calls below use the copy, in the order up, click, end drag.
  const Press was = p;
  PointerEventData d = MakeData(s, button);
  p = Press{};
  Execute<IPointerUpHandler>(was.upTarget.Get(), [&](IPointerUpHandler* h) { h->OnPointerUp(d); });
  // Looked up again after OnPointerUp, which may have changed the UI. A click needs the same click
  // handler under the release as under the press, though the object hit may be a different child
  // of it.
  GameObject* clickHere = FindHandler<IPointerClickHandler>(RaycastTop(s.position));
  if (mayClick && was.clickTarget && clickHere == was.clickTarget.Get())
    Execute<IPointerClickHandler>(clickHere, [&](IPointerClickHandler* h) { h->OnPointerClick(d); });
  if (was.dragging) Execute<IEndDragHandler>(was.dragTarget.Get(), [&](IEndDragHandler* h) { h->OnEndDrag(d); });
}

void EventSystem::Leave(PointerState& s, bool mayClick) {
  if (s.id != PointerEventData::kMouseId)  // a lifted finger lets go of everything
    for (int b = 0; b < 3; ++b) Up(s, static_cast<PointerButton>(b), mayClick);
  // An empty hit sends exit to the whole old chain. The mouse's held buttons are left alone, so
  // its drag can go on when it comes back.
  Hover(s, nullptr);
  s.present = false;
}

// Turns polled state into single changes by remembering finger ids: active ones have been sent as
// down, ignored ones were already under way when first seen, and ended ones have had their end
// sent but are still reported by Input.
void EventSystem::FeedFromInput() {
  InputBridge& b = bridge_;
  std::vector<int> present;
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch t = Input::GetTouch(i);
    const int id = t.fingerId;
    present.push_back(id);
    const Vector2 p = FromInput(t.position);
    const bool over = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    if (Has(b.ignored, id)) {
      if (over) std::erase(b.ignored, id);
      continue;
    }
    if (!over) {
      if (Has(b.active, id)) {
        UiPointer::TouchMove(id, p);  // an unchanged position makes no events
      } else if (t.phase == TouchPhase::Began) {
        UiPointer::TouchDown(id, p);
        b.active.push_back(id);
      } else {
        // No press is made up for a finger whose start was not seen; it stays ignored until it
        // ends or disappears.
        b.ignored.push_back(id);
      }
      continue;
    }
    // Input may report the same ended touch again on a later pass; its end is sent once.
    if (Has(b.ended, id)) continue;
    const bool wasActive = Has(b.active, id);
    if (t.phase == TouchPhase::Ended) {
      if (!wasActive) UiPointer::TouchDown(id, p);  // began and ended within one input frame
      UiPointer::TouchUp(id, p);
    } else if (wasActive) {
      UiPointer::TouchCancel(id);
    }
    std::erase(b.active, id);
    b.ended.push_back(id);
  }
  // Loops over a copy because the body erases from b.active.
  for (int id : std::vector<int>(b.active))
    if (!Has(present, id)) {  // forgotten without an end (a reset)
      UiPointer::TouchCancel(id);
      std::erase(b.active, id);
    }
  // An id is dropped once Input no longer reports it, so a later finger with the same number
  // starts afresh.
  std::erase_if(b.ended, [&](int id) { return !Has(present, id); });
  std::erase_if(b.ignored, [&](int id) { return !Has(present, id); });

  const Vector2 raw = Input::mousePosition();
  ButtonSeen now[3];
  for (int k = 0; k < 3; ++k)
    now[k] = {Input::GetMouseButton(k), Input::GetMouseButtonDown(k), Input::GetMouseButtonUp(k)};
  if (!present.empty()) {
    // The finger shows up as the mouse as well: follow the mouse's state without acting on it.
    b.lastMouse = raw;
    // Without this, the first pass after the finger is gone would take the old readings for fresh
    // mouse changes.
    for (int k = 0; k < 3; ++k) b.buttons[k] = now[k];
    return;
  }
  const Vector2 at = FromInput(raw);
  if (raw != b.lastMouse) {
    UiPointer::MouseMove(at);
    b.lastMouse = raw;
  }
  for (int k = 0; k < 3; ++k) {
    const ButtonSeen was = b.buttons[k], is = now[k];
    b.buttons[k] = is;
    // An unchanged reading counts as handled, so a second pass over the same input frame sends
    // nothing.
    if (is == was) continue;
    const auto button = static_cast<PointerButton>(k);
    if (is.held && !was.held) {
      if (is.down) UiPointer::MouseButton(button, true, at);  // without an edge it began before we looked
    } else if (!is.held && was.held) {
      UiPointer::MouseButton(button, false, at);
    } else if (is.down && is.up) {  // pressed and released (or the reverse) within one input frame
      // Both edges fell between two looks, and the held state tells their order: up now means
      // press then release, held now means release then press.
      UiPointer::MouseButton(button, !is.held, at);
      UiPointer::MouseButton(button, is.held, at);
    }
  }
}

void EventSystem::Process() {
  if (!pointers_.count(PointerEventData::kMouseId)) {
    // A fresh event system (a new scene) picks the mouse up where it is.
    Vector2 at;
    if (UiPointer::MouseInside(at)) {
      PointerState& mouse = State(PointerEventData::kMouseId);
      mouse.position = mouse.lastPosition = at;
      mouse.present = true;
    }
  }
  // Runs before the drain, so that this frame's input reaches the handlers in this frame.
  FeedFromInput();
  std::vector<int> moved;
  for (const PointerInput& in : UiPointer::Drain()) {
    PointerState& s = State(in.pointerId);
    switch (in.kind) {
      case PointerInput::Kind::Move:
        Move(s, in.position);
        moved.push_back(in.pointerId);
        break;
      case PointerInput::Kind::Down:
        // Moves first, so that hover and position are right before the press. A new finger gets
        // here without any earlier move, hence the check of present.
        if (s.position != in.position || !s.present) Move(s, in.position);
        Down(s, in.button);
        break;
      case PointerInput::Kind::Up:
        if (s.position != in.position) Move(s, in.position);
        Up(s, in.button);
        break;
      case PointerInput::Kind::Leave:
      case PointerInput::Kind::Cancel:
        // For a finger, Leave lets presses that are still held end as clicks; Cancel sends their
        // up and end-drag events but no click.
        Leave(s, in.kind == PointerInput::Kind::Leave);
        // Finger ids come and go, so their state is dropped; the mouse keeps its entry and its
        // held buttons.
        if (in.pointerId != PointerEventData::kMouseId) pointers_.erase(in.pointerId);
        break;
    }
  }
  // What lies under a resting pointer changes when the UI moves, appears or goes.
  for (auto& [id, s] : pointers_)
    if (s.present && std::find(moved.begin(), moved.end(), id) == moved.end()) Hover(s, RaycastTop(s.position));
}

void EventSystem::Update() {
  // With several systems enabled, only the current one drains the shared queue, so an event is not
  // split between them.
  if (current() == this) Process();
}
