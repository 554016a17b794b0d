#pragma once
#include <string_view>
#include <vector>

#include "platform/math.h"

class GameObject;

enum class Space { Self, World };

// Position, rotation and scale of a game object relative to its parent. World values are
// composed through the parent chain on demand.
class Transform {
 public:
  explicit Transform(GameObject* owner) : gameObject_(owner) {}

  GameObject* gameObject() const { return gameObject_; }

  Vector3 localPosition() const { return localPosition_; }
  Quaternion localRotation() const { return localRotation_; }
  Vector3 localScale() const { return localScale_; }
  void SetLocalPosition(const Vector3& p);
  void SetLocalRotation(const Quaternion& q);
  void SetLocalScale(const Vector3& s);
  Vector3 localEulerAngles() const;
  void SetLocalEulerAngles(const Vector3& e);

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  Vector3 eulerAngles() const;
  void SetEulerAngles(const Vector3& e);

  Vector3 forward() const { return rotation() * Math::Forward(); }
  Vector3 up() const { return rotation() * Math::Up(); }
  Vector3 right() const { return rotation() * Math::Right(); }
  void SetForward(const Vector3& f);

  void Translate(const Vector3& v, Space space = Space::Self);
  void Rotate(const Vector3& eulers, Space space = Space::Self);
  void Rotate(const Vector3& axis, float degrees, Space space = Space::Self);
  void LookAt(const Vector3& target, const Vector3& up = Math::Up());

  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformVector(const Vector3& v) const;
  Matrix4 localToWorldMatrix() const;

  Transform* parent() const { return parent_; }
  Transform* root();
  // Keeps the world pose by default, as a designer dragging objects would expect.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
  const std::vector<Transform*>& children() const { return children_; }
  // Child by name, or by a path of names "a/b" below this transform.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* t) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);

  // Bumped on every write, including a parent's; lets physics notice moved transforms.
  unsigned long long version() const { return version_; }
  // Bumped whenever any transform changes parent; lets caches of tree order notice.
  static unsigned long long hierarchyVersion() { return hierarchyVersion_; }
  // Bumped on this transform and every ancestor when the tree below it changes: a child comes
  // or goes, or an object in it is switched on or off. Lets a cache of a subtree notice.
  unsigned long long treeVersion() const { return treeVersion_; }
  void TouchTree();

 private:
  friend class GameObject;
  friend class Scene;
  void Touch();
  GameObject* gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 localPosition_{0};
  Quaternion localRotation_{1, 0, 0, 0};
  // glm::inverse(localRotation_), kept with it: every body written back after a step walks its
  // ancestors' inverses.
  Quaternion localRotationInverse_{1, -0.f, -0.f, -0.f};
  Vector3 localScale_{1};
  unsigned long long version_ = 0;
  unsigned long long treeVersion_ = 0;
  static unsigned long long hierarchyVersion_;
};
