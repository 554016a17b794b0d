#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include <glm/glm.hpp>

#include "platform/render/mesh_data.h"

// The splitter works on the renderer's mesh; normals and uvs may be empty (they are then made up).
using CutMesh = MeshData;

// Gives the texture coordinate of a vertex from its mesh-local position and normal.
using UvMapper = std::function<glm::vec2(const glm::vec3& position, const glm::vec3& normal)>;

// Cuts a closed mesh along a plane given in the mesh's local space. Returns nothing when the plane
// misses the mesh or only touches it. first is the piece on the side the normal points to, second
// the piece behind; both are closed by caps over the cut outline (concave outlines, several loops
// and holes included). Cap normals are -planeNormal on first and +planeNormal on second. Cap uvs
// come from capUv, else from a planar projection in plane units. The pieces stay in the original
// local frame (see Recentre).
std::optional<std::pair<CutMesh, CutMesh>> SplitByPlane(const CutMesh& mesh, const glm::vec3& planePoint,
                                                        const glm::vec3& planeNormal,
                                                        const UvMapper& capUv = {});

// Enclosed volume of a closed mesh (either winding).
float Volume(const CutMesh& mesh);
// Centre of the enclosed volume; the mean vertex position for a mesh that encloses none.
glm::vec3 Centroid(const CutMesh& mesh);
// Moves the positions so the centroid is at the origin and returns the old centroid (where the
// piece's transform must go, in the old local frame, to keep it in place).
glm::vec3 Recentre(CutMesh& mesh);

// World-space mapping: the world position is projected onto the world axis plane most facing the
// world normal and scaled.
UvMapper WorldUvMapper(const glm::mat4& meshToWorld, float scale = 1.0f);
// Target-based mapping: like the world mapping, in the frame of a target transform.
UvMapper TargetUvMapper(const glm::mat4& meshToWorld, const glm::mat4& targetToWorld, float scale = 1.0f);
// Rewrites the uvs of the vertices from firstVertex on.
void ApplyUvMapper(CutMesh& mesh, const UvMapper& mapper, std::size_t firstVertex = 0);
