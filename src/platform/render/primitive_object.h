#pragma once
#include <memory>

#include "platform/render/mesh.h"

class GameObject;
class Material;
class MeshRenderer;

// Makes `go` draw a shared primitive: adds a MeshFilter and a MeshRenderer with `material`
// (a fresh white one when null). Colliders are the caller's business. Returns the renderer.
MeshRenderer* AddPrimitive(GameObject* go, PrimitiveType type, std::shared_ptr<Material> material = nullptr);
