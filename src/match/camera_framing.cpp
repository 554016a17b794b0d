#include "match/camera_framing.h"

#include <algorithm>
#include <cmath>

#include "fighter/seats.h"
#include "match/camera_fighters.h"
#include "match/camera_follow_player.h"
#include "platform/render/camera.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"

namespace {
using CameraFighters::Trunk;

bool In(GameObject* root) { return CameraFighters::Alive(root) && Trunk(root); }

Vector3 TrunkAt(GameObject* root) { return Trunk(root)->transform()->position(); }

constexpr float kNearest = 0.25f;
constexpr float kRaiseBelow = 0.7f;  // a prop this share of the way to the lens or nearer  // a pull-in stops this short of the trunk, prop or not

float Ease(float seconds) { return seconds > 0 ? 1 - std::exp(-Time::deltaTime / seconds) : 1; }
}  // namespace

Camera* CameraFraming::Lens() {
  if (lens_) return lens_.Get();
  Transform* self = transform();
  for (int i = 0; i < self->childCount(); ++i)
    if (auto* cam = self->GetChild(i)->gameObject()->GetComponent<Camera>()) lens_ = cam;
  return lens_.Get();
}

void CameraFraming::PickSubjects() {
  framed_.clear();
  focus_ = nullptr;
  if (Seats::Count() > 1) {
    for (int i = 0; i < Seats::Count(); ++i)
      if (GameObject* root = Seats::Root(i); In(root)) framed_.push_back(root);
    if (!framed_.empty()) return;
  }
  auto* follow = GetComponent<CameraFollowPlayer>();
  GameObject* followed = follow ? follow->followPlayer.Get() : nullptr;
  if (!followed) return;  // nobody to show yet: the view stays as the stage set it
  std::vector<GameObject*> living;
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player"))
    if (In(root)) {
      if (Trunk(root) == followed) focus_ = root;
      living.push_back(root);
    }
  if (!focus_) {
    framed_ = living;  // the followed one is out (or is no fighter): everyone still in
    return;
  }
  framed_.push_back(focus_);
  if (GameObject* nearest = CameraFighters::NearestOpponent(focus_, living, threatRange)) framed_.push_back(nearest);
}

float CameraFraming::DistanceFor(const std::vector<Vector3>& centres, const Vector3& look, float tanX,
                                 float tanY) const {
  const Vector3 toLook = Vector3(0, lookHeight, 0) - offset;
  const Vector3 fwd = Math::Normalize(toLook);
  const Vector3 right = Math::Normalize(glm::cross(Math::Up(), fwd));
  const Vector3 up = glm::cross(fwd, right);
  const float r = subjectRadius * 1.15f;  // a sphere's outline reaches past its radius off centre
  float need = 0;
  for (const Vector3& c : centres) {
    const Vector3 rel = c - look;
    const float x = glm::dot(rel, right), y = glm::dot(rel, up), z = glm::dot(rel, fwd);
    need = std::max(need, (std::fabs(x - cx_ * z * tanX) + r) / (hx_ * tanX) - z);
    need = std::max(need, (std::fabs(y - cy_ * z * tanY) + r) / (hy_ * tanY) - z);
  }
  return need;
}

void CameraFraming::LateUpdate() {
  Camera* cam = Lens();
  if (!cam) return;
  PickSubjects();
  if (framed_.empty()) return;  // nobody in: hold the last view rather than follow a body down
  if (--propsAge_ <= 0) {
    props_.Refresh();  // props are cut, dropped and destroyed as the fight goes
    propsAge_ = 15;
  }

  const Vector2 screen = Camera::ScreenSize();
  const Canvas::SafeInsets safe = Canvas::SafeArea();
  const float w = std::max(screen.x, 1.f), h = std::max(screen.y, 1.f);
  const float l = -1 + 2 * (safe.left / w + sideMargin), rt = 1 - 2 * (safe.right / w + sideMargin);
  const float b = -1 + 2 * (safe.bottom / h + bottomMargin), t = 1 - 2 * (safe.top / h + topMargin);
  cx_ = (l + rt) * 0.5f;
  cy_ = (b + t) * 0.5f;
  hx_ = std::max((rt - l) * 0.5f, 0.2f);
  hy_ = std::max((t - b) * 0.5f, 0.2f);
  const float tanY = std::tan(cam->fieldOfView * 0.5f * Math::kDeg2Rad);
  const float tanX = tanY * cam->aspect();

  const Vector3 toLook = Vector3(0, lookHeight, 0) - offset;
  const float nearest = Math::Magnitude(toLook);
  const float farthest = nearest * (focus_ ? maxZoom : wideMaxZoom);
  // The most important first; each next one only if all fit at the farthest.
  std::vector<Vector3> centres;
  Vector3 look(0);
  float distance = nearest;
  for (GameObject* root : framed_) {
    centres.push_back(TrunkAt(root) + Vector3(0, 0.1f, 0));
    Vector3 lo = centres.front(), hi = centres.front();
    for (const Vector3& c : centres) {
      lo = glm::min(lo, c);
      hi = glm::max(hi, c);
    }
    const Vector3 middle = (lo + hi) * 0.5f + Vector3(0, lookHeight - 0.1f, 0);
    const float need = std::max(nearest, DistanceFor(centres, middle, tanX, tanY));
    if (centres.size() > 1 && need > farthest) {
      centres.pop_back();
      break;
    }
    look = middle;
    distance = std::min(need, farthest);
  }

  if (!placed_) {
    look_ = look;
    distance_ = distance;
    placed_ = true;
  } else {
    look_ += (look - look_) * Ease(followTime);
    distance_ += (distance - distance_) * Ease(distance > distance_ ? zoomOutTime : zoomInTime);
  }
  const Vector3 fwd = Math::Normalize(toLook);
  const Vector3 right = Math::Normalize(glm::cross(Math::Up(), fwd));
  const Vector3 up = glm::cross(fwd, right);
  // The usable middle of the view is off the screen's centre: the lens moves aside so that the
  // look point lands there, without turning.
  Vector3 lensAt = look_ - fwd * distance_ - right * (cx_ * distance_ * tanX) - up * (cy_ * distance_ * tanY);

  // Nothing solid between the followed trunk (or the middle of the crowd) and the lens.
  const Vector3 anchor = focus_ ? TrunkAt(focus_) : look_;
  Vector3 away = lensAt - anchor;
  const float reach = Math::Magnitude(away);
  Quaternion turn(1, 0, 0, 0);
  if (reach > 1e-3f) {
    // Turning about the view's right axis by this many degrees lifts the lens.
    const float lift = (Math::AngleAxis(10, right) * away).y > away.y ? 1.f : -1.f;
    // A prop near the fighter's back (a post, a swinging ball): swing the lens up over it rather
    // than in against the fighter, if a steeper view is clear.
    float wantRaise = 0;
    // Over a crowd any prop in the way is worth the swing: a pull-in would lose the crowd's edges.
    auto blocked = [&](const Vector3& at) {
      if (props_.FirstHit(anchor, at) >= 0) return true;
      if (!focus_)
        for (GameObject* root : framed_)
          if (props_.FirstHit(TrunkAt(root), at) >= 0) return true;
      return false;
    };
    if (const float hit = props_.FirstHit(anchor, lensAt); (hit >= 0 && (hit < kRaiseBelow || !focus_)) || blocked(lensAt))
      for (float degrees : {15.f, 30.f, 45.f})
        if (!blocked(anchor + Math::AngleAxis(lift * degrees, right) * away)) {
          wantRaise = degrees;
          break;
        }
    raise_ += (wantRaise - raise_) * Ease(wantRaise > raise_ ? zoomOutTime * 0.5f : zoomInTime);
    turn = Math::AngleAxis(lift * raise_, right);
    away = turn * away;
    lensAt = anchor + away;

    const float hit = props_.FirstHit(anchor, lensAt);
    const float clear = hit >= 0 ? std::max(hit * reach - clearance, kNearest) : reach;
    // In at once; out again at a steady pace, so the view does not jump back and forth.
    const float eased = pulled_ + releaseSpeed * Time::deltaTime;
    if (clear < reach) pulled_ = pulled_ < 0 ? clear : std::min(eased, clear);
    else if (pulled_ >= 0) pulled_ = eased >= reach ? -1 : eased;
    if (pulled_ >= 0) lensAt = anchor + away * (pulled_ / reach);
    // Over a crowd the middle is no fighter: in further, step by step, until each is in sight.
    if (!focus_)
      for (int step = 0; step < 8; ++step) {
        bool hidden = false;
        for (GameObject* root : framed_) hidden = hidden || props_.FirstHit(TrunkAt(root), lensAt) >= 0;
        if (!hidden || Math::Distance(lensAt, anchor) < 2 * kNearest) break;
        lensAt = anchor + (lensAt - anchor) * 0.85f;
      }
    // Over a crowd a pull-in must not lose a fighter off the view's edge or behind the lens: a
    // prop in front of one is the lesser harm. Back out along the same line until all fit.
    if (!focus_) {
      const Vector3 dir = lensAt - anchor;
      const float s = Math::Magnitude(dir);
      const Vector3 look = turn * fwd, side = turn * right, rise = turn * up;
      auto fits = [&](const Vector3& at) {
        for (GameObject* root : framed_) {
          const Vector3 rel = TrunkAt(root) - at;
          const float z = glm::dot(rel, look);
          if (z < kNearest + subjectRadius || std::fabs(glm::dot(rel, side)) + 0.5f * subjectRadius > z * tanX ||
              std::fabs(glm::dot(rel, rise)) + subjectRadius > z * tanY)
            return false;
        }
        return true;
      };
      if (s > 1e-3f && s < reach && !fits(lensAt))
        for (int step = 1; step <= 8; ++step) {
          lensAt = anchor + dir / s * (s + (reach - s) * static_cast<float>(step) / 8);
          if (fits(lensAt)) break;
        }
    }
  }
  Transform* lens = cam->transform();
  lens->SetPosition(lensAt);
  lens->SetRotation(turn * Math::LookRotation(fwd, Math::Up()));
}
