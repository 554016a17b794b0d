#include "match/name_tag_layout.h"

#include <algorithm>
#include <cmath>

#include "match/camera_fighters.h"
#include "fighter/role_game.h"
#include "match/name_tag_follow.h"
#include "platform/render/camera.h"
#include "platform/render/text.h"
#include "platform/render/text_mesh.h"
#include "platform/scene.h"

namespace {
using Rect = NameTagLayout::Box;

using CameraFighters::Rig;

// The screen box of a fighter's parts; false when it has none in front of the lens.
bool BodyBox(GameObject* root, const Camera& cam, float pad, Rect& out) {
  RoleGame* rig = Rig(root);
  if (!rig) return false;
  bool any = false;
  for (const Ref<GameObject>& part :
       {rig->head, rig->chest, rig->body, rig->leftLeg, rig->rightLeg, rig->lefthand, rig->righthand}) {
    if (!part) continue;
    const Vector3 p = cam.WorldToScreenPoint(part->transform()->position());
    if (p.z <= cam.nearClipPlane) continue;
    const Rect r{p.x - pad, p.y - pad, p.x + pad, p.y + pad};
    out = any ? Rect{std::min(out.x0, r.x0), std::min(out.y0, r.y0), std::max(out.x1, r.x1), std::max(out.y1, r.y1)}
              : r;
    any = true;
  }
  return any;
}

// The head's top on screen: a tag's lowest place.
float HeadTop(GameObject* root, const Camera& cam, float fallback) {
  RoleGame* rig = Rig(root);
  if (!rig || !rig->head) return fallback;
  const Vector3 p = cam.WorldToScreenPoint(rig->head->transform()->position() + Vector3(0, 0.3f, 0));
  return p.z > cam.nearClipPlane ? p.y : fallback;
}

struct Line {
  TextMesh* text;
  float em;
};
}  // namespace

float NameTagLayout::WidthInEms(const std::string& utf8) {
  float w = 0;
  for (char32_t c : DecodeUtf8(utf8)) w += c == U' ' ? 0.33f : c < 0x2000 ? 0.58f : 1.0f;
  return w;
}

void NameTagLayout::LateUpdate() {
  placed_.clear();
  bodyShown_ = false;
  Camera* cam = Camera::main();
  const Vector2 screen = Camera::ScreenSize();
  if (!cam || !(screen.y > 0)) return;
  if (--tagsAge_ <= 0) {  // tags come with the fighters; a look twice a second finds new ones
    tags_.clear();
    for (NameTagFollow* t : FindObjectsOfType<NameTagFollow>()) tags_.emplace_back(t);
    tagsAge_ = 30;
  }
  const float tanY = std::tan(cam->fieldOfView * 0.5f * Math::kDeg2Rad);
  const float gapPx = gap * screen.y;

  struct Item {
    NameTagFollow* tag;
    std::vector<Line> lines;
    Vector3 at;  // the anchor: x, y on screen, z the depth
    Rect want;
  };
  std::vector<Item> items;
  for (const Ref<NameTagFollow>& ref : tags_) {
    NameTagFollow* tag = ref.Get();
    auto* label = tag ? tag->GetComponent<TextMesh>() : nullptr;
    if (!label || !label->enabled() || !tag->gameObject()->activeInHierarchy()) continue;
    const Vector3 at = cam->WorldToScreenPoint(tag->transform()->position());
    if (at.z <= cam->nearClipPlane) continue;
    Item item{tag, {{label, tag->nameHeight * screen.y}}, at, {}};
    for (const auto& [extra, share] : {std::pair{tag->pips.Get(), tag->pipsHeight}, {tag->dizzy.Get(), tag->dizzyHeight}})
      if (extra && extra->enabled()) item.lines.push_back({extra, share * screen.y});
    float w = 0, h = 0;
    for (const Line& l : item.lines) {
      w = std::max(w, WidthInEms(l.text->text) * l.em);
      h += l.em * 1.15f;
    }
    const float bottom = std::max(at.y, HeadTop(tag->fighter.Get(), *cam, at.y) + gapPx);
    item.want = {at.x - w * 0.5f, bottom, at.x + w * 0.5f, bottom + h};
    items.push_back(std::move(item));
  }
  // The player's tag first, then the nearer ones: the later give way.
  GameObject* own = player.Get();
  std::stable_sort(items.begin(), items.end(), [own](const Item& a, const Item& b) {
    const bool ao = a.tag->fighter.Get() == own, bo = b.tag->fighter.Get() == own;
    return ao != bo ? ao : a.at.z < b.at.z;
  });

  std::vector<Rect> taken;
  bodyShown_ = own && BodyBox(own, *cam, 0.02f * screen.y, body_);
  const bool bodyShown = bodyShown_;
  if (bodyShown) taken.push_back(body_);
  for (Item& item : items) {
    const bool mine = item.tag->fighter.Get() == own;
    // Its own body is below it already; every other tag keeps off the player's.
    const size_t from = mine && bodyShown ? 1 : 0;
    auto freeAt = [&](const Rect& r) {
      for (size_t i = from; i < taken.size(); ++i)
        if (r.Overlaps(taken[i])) return false;
      return true;
    };
    // The nearest free place: as wanted, else above, left of or right of what it runs into.
    Rect best = item.want;
    if (!freeAt(best)) {
      std::vector<Rect> tries;
      for (size_t i = from; i < taken.size(); ++i) {
        const Rect& t = taken[i];
        tries.push_back(item.want.Moved(0, t.y1 + gapPx - item.want.y0));
        tries.push_back(item.want.Moved(t.x0 - gapPx - item.want.x1, 0));
        tries.push_back(item.want.Moved(t.x1 + gapPx - item.want.x0, 0));
      }
      // A place found by one move may run into another; stack above everything as the last resort.
      float top = item.want.y0;
      for (size_t i = from; i < taken.size(); ++i) top = std::max(top, taken[i].y1 + gapPx);
      tries.push_back(item.want.Moved(0, top - item.want.y0));
      float bestCost = -1;
      for (const Rect& r : tries) {
        if (!freeAt(r)) continue;
        const float cost = std::fabs(r.x0 - item.want.x0) + std::fabs(r.y0 - item.want.y0) * 0.8f;  // up is cheaper
        if (bestCost < 0 || cost < bestCost) {
          bestCost = cost;
          best = r;
        }
      }
    }
    taken.push_back(best);
    // Back into the world at the anchor's depth, each line at its size on screen.
    const float metresPerPixel = 2 * item.at.z * tanY / screen.y;
    const float cx = (best.x0 + best.x1) * 0.5f;
    float y = best.y0;
    for (const Line& l : item.lines) {
      const float mid = y + l.em * 0.575f;
      l.text->transform()->SetPosition(cam->ScreenToWorldPoint(Vector3(cx, mid, item.at.z)));
      l.text->characterSize = l.em * metresPerPixel;
      y += l.em * 1.15f;
    }
    placed_.push_back({item.tag, best, item.want});
  }
}
