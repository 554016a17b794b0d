/*
 * Stores position, rotation and scale in the parent's frame and works out world values by walking
 * the parent_ chain at each call. World setters convert into the parent's frame first, then pass
 * the finite check and store local values. Pose writes end in Touch, which carries version_ down
 * the subtree, while changes of parent or sibling order call TouchTree, which carries treeVersion_
 * up to the root. SetParent changes both ends of the parent and child link together.
 */
#include "platform/transform.h"

#include <algorithm>

#include <cmath>
#include <string>

#include "platform/debug.h"
#include "platform/game_object.h"
#include "platform/scene.h"

unsigned long long Transform::hierarchyVersion_ = 0;

namespace {
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) { return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z); }

// Every setter ends in one of the local ones, so this is the one door a NaN could pass.
bool Accept(bool finite, const GameObject* owner, const char* what) {
  if (finite) return true;
  Debug::Log("Transform of '" + (owner ? owner->name : std::string("?")) + "': ignored a " + what +
             " that is not a finite number");
  return false;
}
}  // namespace

void Transform::Touch() {
  ++version_;
  for (Transform* c : children_) c->Touch();
}

void Transform::TouchTree() {
  for (Transform* t = this; t; t = t->parent_) ++t->treeVersion_;
}

void Transform::SetLocalPosition(const Vector3& p) {
  if (!Accept(Finite(p), gameObject_, "position")) return;
  localPosition_ = p;
  Touch();
}
void Transform::SetLocalRotation(const Quaternion& q) {
  if (!Accept(Finite(q), gameObject_, "rotation")) return;
  // Unit length keeps rotations composed up the chain from stretching what they turn. The inverse
  // must change in the same step, as InverseTransformPoint relies on it.
  localRotation_ = Math::Normalized(q);
  localRotationInverse_ = glm::inverse(localRotation_);
  Touch();
}
void Transform::SetLocalScale(const Vector3& s) {
  if (!Accept(Finite(s), gameObject_, "scale")) return;
  localScale_ = s;
  Touch();
}
Vector3 Transform::localEulerAngles() const { return Math::EulerAngles(localRotation_); }
void Transform::SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Math::Euler(e)); }

Quaternion Transform::rotation() const {
  Quaternion q = localRotation_;
  for (const Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
  return q;
}

// Multiplies axis by axis and ignores rotations in between: under a parent scaled (2, 1, 1), a
// child turned 90 degrees about z still reports x as 2, though its y axis is the one stretched.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  for (const Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
  return s;
}

Vector3 Transform::position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
  Vector3 r = p;
  // Scale, then rotate, then move, from this transform outwards: with no rotation, scale 2 and
  // position (10, 0, 0), point (3, 0, 0) becomes (16, 0, 0).
  for (const Transform* t = this; t; t = t->parent_) r = t->localRotation_ * (t->localScale_ * r) + t->localPosition_;
  return r;
}

Vector3 Transform::TransformVector(const Vector3& v) const {
  Vector3 r = v;
  for (const Transform* t = this; t; t = t->parent_) r = t->localRotation_ * (t->localScale_ * r);
  return r;
}

// An axis scaled to 0 cannot be undone, so it yields 0; dividing would give infinity or NaN, and
// the setter would then refuse the whole position.
static Vector3 SafeDiv(const Vector3& v, const Vector3& s) {
  return {s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0};
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  // Undoes TransformPoint in the opposite order, outermost ancestor first, and at each level the
  // move, the rotation, then the scale: 16 - 10 = 6, 6 / 2 = 3.
  const Vector3 local = parent_ ? parent_->InverseTransformPoint(p) : p;
  const Vector3 unscaled = localRotationInverse_ * (local - localPosition_);
  // A division by 1 changes nothing, and most transforms are unscaled.
  if (localScale_.x == 1 && localScale_.y == 1 && localScale_.z == 1) return unscaled;
  return SafeDiv(unscaled, localScale_);
}

Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }

void Transform::SetPosition(const Vector3& p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * Math::Normalized(q) : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  // The same values as SetPosition then SetRotation, with the children touched once.
  const Vector3 lp = parent_ ? parent_->InverseTransformPoint(p) : p;
  const Quaternion lq = parent_ ? glm::inverse(parent_->rotation()) * Math::Normalized(q) : q;
  // The two parts are judged separately: a NaN position is logged and dropped while a good
  // rotation is still stored, and one accepted part is enough to call Touch.
  bool changed = false;
  if (Accept(Finite(lp), gameObject_, "position")) {
    localPosition_ = lp;
    changed = true;
  }
  if (Accept(Finite(lq), gameObject_, "rotation")) {
    localRotation_ = Math::Normalized(lq);
    localRotationInverse_ = glm::inverse(localRotation_);
    changed = true;
  }
  if (changed) Touch();
}

Vector3 Transform::eulerAngles() const { return Math::EulerAngles(rotation()); }
void Transform::SetEulerAngles(const Vector3& e) { SetRotation(Math::Euler(e)); }
void Transform::SetForward(const Vector3& f) { SetRotation(Math::LookRotation(f, Math::Up())); }

void Transform::Translate(const Vector3& v, Space space) {
  SetPosition(position() + (space == Space::Self ? rotation() * v : v));
}

void Transform::Rotate(const Vector3& eulers, Space space) {
  const Quaternion q = Math::Euler(eulers);
  // On the right, q turns about the object's own axes; on the left, as in the other branch, about
  // the world's.
  if (space == Space::Self) SetLocalRotation(localRotation_ * q);
  else SetRotation(q * rotation());
}

void Transform::Rotate(const Vector3& axis, float degrees, Space space) {
  const Quaternion q = Math::AngleAxis(degrees, axis);
  if (space == Space::Self) SetLocalRotation(localRotation_ * q);
  else SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
  const Vector3 d = target - position();
  // Within a millionth of a unit there is no usable direction, so the rotation stays as it was.
  if (Math::SqrMagnitude(d) > 1e-12f) SetRotation(Math::LookRotation(d, up));
}

Matrix4 Transform::localToWorldMatrix() const {
  Matrix4 m(1.f);
  for (const Transform* t = this; t; t = t->parent_) {
    Matrix4 local = glm::mat4_cast(t->localRotation_);
    local[0] *= t->localScale_.x;
    local[1] *= t->localScale_.y;
    local[2] *= t->localScale_.z;
    local[3] = Vector4(t->localPosition_, 1);
    m = local * m;
  }
  return m;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// A transform counts as its own child, so SetParent also turns down a transform as its own parent.
bool Transform::IsChildOf(const Transform* t) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == t) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(this)) return;  // would make a loop
  // The world pose has to be read before parent_ changes, since these getters walk the current
  // chain.
  const Vector3 wp = position();
  const Quaternion wr = rotation();
  const Vector3 ws = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    // Must run while parent_ still points at the old parent; the later TouchTree climbs the new
    // chain and would miss these ancestors.
    parent_->TouchTree();
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  TouchTree();
  ++hierarchyVersion_;
  gameObject_->RefreshActiveInHierarchy();
  // Under a new parent an object may be active again, and its components due their Start.
  if (gameObject_->scene()) gameObject_->scene()->NoteStartsDue();
  if (worldPositionStays) {
    const Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
    // World scale 2 under a parent of scale 4 becomes local 0.5.
    localScale_ = SafeDiv(ws, ps);
    SetPosition(wp);
    SetRotation(wr);
  }
  // Needed when the world pose is not kept: no setter has run then, yet the new parent has changed
  // the world values.
  Touch();
}

Transform* Transform::Find(std::string_view path) const {
  const size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (Transform* c : children_) {
    if (c->gameObject_->name != head) continue;
    if (slash == std::string_view::npos) return c;
    // A failed search below one match moves on to the next sibling of that name: with two children
    // "a", path "a/b" can find b under the second.
    if (Transform* t = c->Find(path.substr(slash + 1))) return t;
  }
  return nullptr;
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // The limit is taken after removal, so the index counts among the other siblings: with 3
  // children, index 5 becomes 2, which is last.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
  parent_->TouchTree();
}
