#include "content/look.h"

#include <map>
#include <tuple>

#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"

namespace {
using MeshKey = std::tuple<int, float, float, float>;

MeshData ShapeData(LookShape shape, const Vector3& s) {
  switch (shape) {
    case LookShape::Box: return MeshData::Box(s);
    case LookShape::Sphere: {
      MeshData m = MeshData::Sphere(0.5f, 24, 12);
      for (auto& p : m.positions) p *= s;
      RecalculateNormals(m);
      return m;
    }
    case LookShape::Capsule: {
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

std::shared_ptr<Mesh> SharedShape(LookShape shape, const Vector3& s) {
  static std::map<MeshKey, std::shared_ptr<Mesh>> cache;
  const MeshKey key{static_cast<int>(shape), s.x, s.y, s.z};
  auto& m = cache[key];
  if (!m) m = Mesh::Create(ShapeData(shape, s), "look");
  return m;
}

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

void Look::Awake() {
  // The shape's own offset and turn live on a child so the mesh stays shared between fighters.
  GameObject* holder = NewGameObject(gameObject()->name + "_look", transform());
  holder->transform()->SetLocalPosition(offset);
  holder->transform()->SetLocalRotation(rotation);
  holder->SetLayer(gameObject()->layer());
  holder->AddComponent<MeshFilter>()->SetMesh(SharedShape(shape, size));
  holder->AddComponent<MeshRenderer>()->SetMaterial(SharedColour(color));
}
