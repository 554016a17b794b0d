/*
 * Turns the shape data of a Look into something drawn when its object awakes. The head of a rig
 * gets a mesh of its own with offset and turn baked into it, other rig parts become pieces of one
 * skinned renderer, and objects outside a rig get a child that holds the mesh. Two caches that
 * last for the whole run let equal shapes share a mesh and equal colours share a material.
 */
#include "content/look.h"

#include <map>
#include <tuple>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/skinned_mesh_renderer.h"
#include "fighter/role_game.h"
#include "platform/scene.h"

namespace {
using MeshKey = std::tuple<int, float, float, float>;

MeshData ShapeData(LookShape shape, const Vector3& s) {
  switch (shape) {
    case LookShape::Box: return MeshData::Box(s);
    case LookShape::Sphere: {
      MeshData m = MeshData::Sphere(0.5f, 24, 12);
      for (auto& p : m.positions) p *= s;
      // Unequal stretching tilts the surface, so the unit sphere's normals no longer fit and are
      // computed anew.
      RecalculateNormals(m);
      return m;
    }
    case LookShape::Capsule: {
      // Half the mean of the two widths: 0.3 and 0.5 give a radius of 0.2. A height below the
      // diameter is raised to it.
      const float r = 0.25f * (s.x + s.z);
      return MeshData::Capsule(r, std::max(s.y, 2 * r), 20, 6);
    }
    case LookShape::Cylinder: {
      MeshData m = MeshData::Cylinder(0.5f, 1.f, 20);
      for (auto& p : m.positions) p *= s;
      RecalculateNormals(m);
      return m;
    }
    case LookShape::Cone: {
      MeshData m = MeshData::Cylinder(0.5f, 1.f, 20);
      for (auto& p : m.positions) {
        const float t = p.y + 0.5f;  // 0 at the base, 1 at the tip
        // The width shrinks from s.x at the base to 2 cm at the tip; for 0.4 it is 0.21 halfway.
        // The height is scaled last, as t needs the unit y.
        p.x *= (1 - t) * s.x + t * 0.02f;
        p.z *= (1 - t) * s.z + t * 0.02f;
        p.y *= s.y;
      }
      RecalculateNormals(m);
      return m;
    }
  }
  return MeshData::Box(s);
}

// Sizes are compared exactly, so even a tiny difference makes another mesh.
std::shared_ptr<Mesh> SharedShape(LookShape shape, const Vector3& s) {
  static std::map<MeshKey, std::shared_ptr<Mesh>> cache;
  const MeshKey key{static_cast<int>(shape), s.x, s.y, s.z};
  auto& m = cache[key];
  if (!m) m = Mesh::Create(ShapeData(shape, s), "look");
  return m;
}

// The material is shared by everything of that colour, so a change to it shows on all of them.
std::shared_ptr<Material> SharedColour(const Color& c) {
  static std::map<std::tuple<float, float, float, float>, std::shared_ptr<Material>> cache;
  auto& m = cache[{c.r, c.g, c.b, c.a}];
  if (!m) {
    m = Material::Create("look", c);
    m->smoothness = 0.35f;
  }
  return m;
}
}  // namespace

Matrix4 Look::ShapeMatrix() const {
  Matrix4 m = glm::mat4_cast(rotation);
  m[3] = Vector4(offset, 1);
  return m;
}

namespace {
// The rig's skin: the first child of the rig root, as the death paint expects.
SkinnedMeshRenderer* SkinOf(RoleGame* rig) {
  Transform* root = rig->transform();
  if (root->childCount() > 0)
    if (auto* s = root->GetChild(0)->gameObject()->GetComponent<SkinnedMeshRenderer>()) return s;
  GameObject* skinObject = NewGameObject("Skin", root);
  // Only child 0 is searched above, so without this move the next part would make a second skin.
  skinObject->transform()->SetSiblingIndex(0);
  auto* skin = skinObject->AddComponent<SkinnedMeshRenderer>();
  // The outfit (the trunk's colour) is the first material, the one a death repaints.
  Color outfit = Color::White();
  if (rig->body)
    if (auto* l = rig->body->GetComponent<Look>()) outfit = l->color;
  skin->sharedMaterials.push_back(SharedColour(outfit));
  return skin;
}

int MaterialIndex(SkinnedMeshRenderer* skin, const Color& c) {
  auto mat = SharedColour(c);
  auto& mats = skin->sharedMaterials;
  // Comparing pointers is enough, because SharedColour returns the same material for the same
  // colour.
  for (size_t i = 0; i < mats.size(); ++i)
    if (mats[i] == mat) return static_cast<int>(i);
  mats.push_back(mat);
  return static_cast<int>(mats.size() - 1);
}
}  // namespace

void Look::Awake() {
  RoleGame* rig = gameObject()->GetComponentInParent<RoleGame>();
  if (rig && rig->head.Get() == gameObject() && !GetComponent<MeshRenderer>()) {
    // The head keeps a mesh of its own (a death repaints it too).
    MeshData d = ShapeData(shape, size);
    const Matrix4 m = ShapeMatrix();
    for (auto& p : d.positions) p = Vector3(m * Vector4(p, 1));
    // The zero as fourth component keeps the offset out of the normals, which should only turn.
    for (auto& n : d.normals) n = glm::normalize(Vector3(m * Vector4(n, 0)));
    gameObject()->AddComponent<MeshFilter>()->SetMesh(Mesh::Create(std::move(d), "head"));
    gameObject()->AddComponent<MeshRenderer>()->SetMaterial(SharedColour(color));
    return;
  }
  if (rig) {
    SkinnedMeshRenderer* skin = SkinOf(rig);
    skin->pieces.push_back({Ref<GameObject>(gameObject()), SharedShape(shape, size), ShapeMatrix(),
                            MaterialIndex(skin, color)});
    return;
  }
  // Props and skill objects: the shape's offset and turn live on a child so the mesh stays shared.
  GameObject* holder = NewGameObject(gameObject()->name + "_look", transform());
  holder->transform()->SetLocalPosition(offset);
  holder->transform()->SetLocalRotation(rotation);
  holder->SetLayer(gameObject()->layer());
  holder->AddComponent<MeshFilter>()->SetMesh(SharedShape(shape, size));
  holder->AddComponent<MeshRenderer>()->SetMaterial(SharedColour(color));
}
