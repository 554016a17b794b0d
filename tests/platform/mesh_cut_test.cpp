/*
 * Cuts closed triangle meshes with planes and checks that each half is a closed solid again. Small
 * builders supply the shapes, and Closed, SignedVolume and CapArea judge the pieces by their
 * triangles alone, without relying on the code under test. A table of planes runs through one
 * parameterised test; separate tests take planes that cut nothing, bad input, repeated cuts,
 * volume and centroid, and the projection that gives texture coordinates. SplitByPlane yields an
 * empty optional when there is no cut, otherwise a pair whose first mesh lies on the side the
 * normal points to.
 */
#include "platform/mesh/mesh_cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/debug.h"

namespace {

using glm::vec2;
using glm::vec3;

constexpr float kPi = 3.14159265358979f;

// Adds the signed volumes of the tetrahedra between the origin and each triangle. For a closed
// mesh the parts outside cancel, so the origin may lie anywhere; the result is positive when the
// triangles wind counter-clockwise seen from outside and negative when they are flipped.
double SignedVolume(const CutMesh& m) {
  double v = 0;
  // Written as t + 2 < size so that an empty index list is skipped without unsigned wrap-around.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const glm::dvec3 a(m.positions[m.indices[t]]), b(m.positions[m.indices[t + 1]]), c(m.positions[m.indices[t + 2]]);
    v += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return v;
}

// Swapping two corners turns each triangle over, which changes the sign of SignedVolume. The
// stored normals are left as they are.
void FlipWinding(CutMesh& m) {
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
}

// The renderer's unit box (seams: separate vertices per face), moved to centre.
CutMesh Box(vec3 centre = vec3(0)) {
  CutMesh m = MeshData::Box();
  for (vec3& p : m.positions) p += centre;
  return m;
}

// A closed parametric surface on a (rows+1) x (cols+1) grid with a duplicated seam, oriented outward.
CutMesh Surface(int rows, int cols, const std::function<vec3(float, float)>& at) {
  CutMesh m;
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= cols; ++j) {
      // Both parameters run from 0 to 1 inclusive, so the last row and column repeat the first
      // ones on a surface that closes on itself.
      m.positions.push_back(at(float(i) / rows, float(j) / cols));
      m.uvs.push_back(vec2(float(j) / cols, float(i) / rows));
    }
  // Vertices lie row by row: with 48 columns a row holds 49 of them, so id(1, 0) is 49.
  auto id = [&](int i, int j) { return uint32_t(i * (cols + 1) + j); };
  auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
    const vec3 &pa = m.positions[a], &pb = m.positions[b], &pc = m.positions[c];
    // Where a row shrinks to a point, one of a cell's two triangles has an edge of no length. It
    // has no area and no direction, so it is left out.
    if (glm::distance(pa, pb) < 1e-5f || glm::distance(pb, pc) < 1e-5f || glm::distance(pc, pa) < 1e-5f) return;
    m.indices.insert(m.indices.end(), {a, b, c});
  };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      emit(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      emit(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
  // The caller's function may run round the surface either way; a negative volume shows that the
  // triangles face inward. The flip comes before the normals so that they are made from the final
  // winding.
  if (SignedVolume(m) < 0) FlipWinding(m);
  RecalculateNormals(m);
  return m;
}

CutMesh Sphere(float r = 0.5f) { return MeshData::Sphere(r); }

// Ring around the y axis: radius R to the tube centre, tube radius r.
CutMesh Torus(float R = 1.0f, float r = 0.4f) {
  return Surface(24, 48, [R, r](float a, float b) {
    // The first parameter goes round the tube and the second round the y axis. With the default
    // radii, d runs from 0.6 to 1.4 and the height from -0.4 to 0.4.
    const float tube = a * 2 * kPi, ring = b * 2 * kPi;
    const float d = R + r * std::cos(tube);
    return vec3(d * std::cos(ring), r * std::sin(tube), d * std::sin(ring));
  });
}

// An L-shaped prism: the profile below in x-y, extruded over z in [0, 1]. Volume 3.
CutMesh LPrism() {
  // Counter-clockwise, with the inward corner at (1, 1). The walls and caps below rely on this
  // order to face outward.
  const vec2 profile[6] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  CutMesh m;
  auto tri = [&](vec3 a, vec3 b, vec3 c) {
    // No vertex is shared between triangles, so each face can have its own flat normal; Closed has
    // to weld them. No uvs are filled in, so the cuts of this shape also run on a mesh without
    // them.
    const auto base = uint32_t(m.positions.size());
    m.positions.insert(m.positions.end(), {a, b, c});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
  };
  for (int i = 0; i < 6; ++i) {
    const vec2 p = profile[i], q = profile[(i + 1) % 6];
    tri({p, 0}, {q, 0}, {q, 1});
    tri({p, 0}, {q, 1}, {p, 1});
  }
  // Four counter-clockwise triangles with areas 1, 0.5, 1 and 0.5 make up the L, 3 in all.
  const int caps[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 5}, {3, 4, 5}};
  for (const auto& c : caps) {
    tri({profile[c[0]], 1}, {profile[c[1]], 1}, {profile[c[2]], 1});
    // The last two corners are swapped so that the lower cap faces -z.
    tri({profile[c[0]], 0}, {profile[c[2]], 0}, {profile[c[1]], 0});
  }
  RecalculateNormals(m);
  return m;
}

// Welds positions and checks every edge is used by exactly two triangles, in opposite directions.
::testing::AssertionResult Closed(const CutMesh& m) {
  std::vector<vec3> points;
  std::vector<uint32_t> weld(m.positions.size());
  // Seams repeat a position for another normal or uv, and without welding each seam would look
  // like an open edge. A vertex takes the first point within 1e-5; the search is quadratic, so the
  // meshes should stay small.
  for (size_t i = 0; i < m.positions.size(); ++i) {
    size_t k = 0;
    while (k < points.size() && glm::distance(points[k], m.positions[i]) > 1e-5f) ++k;
    if (k == points.size()) points.push_back(m.positions[i]);
    weld[i] = uint32_t(k);
  }
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  // Edges are counted with their direction, since two neighbours that face the same way run along
  // their common edge in opposite directions.
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) ++edges[{weld[m.indices[t + e]], weld[m.indices[t + (e + 1) % 3]]}];
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    const int backCount = back == edges.end() ? 0 : back->second;
    // A hole leaves an edge without its reverse, a flipped neighbour uses one direction twice, and
    // a doubled face raises both counts. A mesh with no triangles has no edges and passes.
    if (count != 1 || backCount != 1)
      return ::testing::AssertionFailure() << "edge " << edge.first << "-" << edge.second << " used " << count
                                           << " times, reverse " << backCount << " times";
  }
  return ::testing::AssertionSuccess();
}

// Area of the cap triangles (all three vertices carry capNormal), counted positive when a triangle's
// winding faces along capNormal; sets *wrong if any faces the other way.
double CapArea(const CutMesh& m, vec3 capNormal, double winding, bool* wrong) {
  double area = 0;
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    // Triangles are picked by normal alone, wherever they lie. A case must therefore avoid other
    // faces parallel to the plane in the piece: the L cut at y = 1.5 would also count its step at
    // y = 1.
    if (glm::distance(m.normals[a], capNormal) > 1e-5f || glm::distance(m.normals[b], capNormal) > 1e-5f ||
        glm::distance(m.normals[c], capNormal) > 1e-5f)
      continue;
    // Half the cross product is the triangle's area along capNormal. A winding of -1 turns the
    // sign for sources that are wound clockwise, so a correct cap is positive for both.
    const double facing = glm::dot(glm::dvec3(glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a])),
                                   glm::dvec3(capNormal)) * 0.5 * winding;
    // Slivers with almost no area may round to just below zero, hence the small allowance.
    if (facing < -1e-9) *wrong = true;
    area += facing;
  }
  return area;
}

struct CutCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  std::string name;
  // A function rather than a mesh, so the mesh is built when the test runs and not when the table
  // is registered.
  std::function<CutMesh()> make;
  // The plane. The normal need not have unit length.
  vec3 point, normal;
  double crossSection;  // expected area facing like the front piece's cap; 0 when not checked
  double areaTolerance;
  // Area of mesh faces lying in the plane, counted with the back cap (negative: with the front cap).
  double inPlaneFace = 0;
};

class SplitByPlaneCases : public ::testing::TestWithParam<CutCase> {};

TEST_P(SplitByPlaneCases, PiecesAreClosedAndKeepTheVolume) {
  const CutCase& c = GetParam();
  const CutMesh mesh = c.make();
  // The source has to be closed first, or an open edge in a piece could come from the builder
  // instead of the cut.
  ASSERT_TRUE(Closed(mesh));
  const auto pieces = SplitByPlane(mesh, c.point, c.normal);
  ASSERT_TRUE(pieces.has_value());
  const auto& [front, back] = *pieces;
  EXPECT_TRUE(Closed(front));
  EXPECT_TRUE(Closed(back));

  const double whole = Volume(mesh);
  EXPECT_NEAR(Volume(front) + Volume(back), whole, 1e-4 * whole);
  // Same winding sign as the source: a cap wound the wrong way would show here.
  EXPECT_GT(SignedVolume(front) * SignedVolume(mesh), 0.0);
  EXPECT_GT(SignedVolume(back) * SignedVolume(mesh), 0.0);

  // With a unit normal the dot products below are distances, so 1e-5 means the same for a normal
  // such as (1, 1, 0.3).
  const vec3 n = glm::normalize(c.normal);
  for (const vec3& p : front.positions) EXPECT_GE(glm::dot(p - c.point, n), -1e-5f);
  for (const vec3& p : back.positions) EXPECT_LE(glm::dot(p - c.point, n), 1e-5f);

  const double winding = SignedVolume(mesh) > 0 ? 1.0 : -1.0;
  bool wrong = false;
  // Each cap faces out of its own piece: the front one against n, the back one along it.
  const double frontCap = CapArea(front, -n, winding, &wrong);
  const double backCap = CapArea(back, n, winding, &wrong);
  EXPECT_FALSE(wrong) << "a cap triangle faces into its piece";
  EXPECT_GT(frontCap, 0.0);
  // Both caps cover the same section unless a source face lies in the plane. For LFaceInPlane the
  // upper arm gets 1 and the lower piece shows 1 + 1 = 2; with the normal reversed it is 2 - 1 =
  // 1.
  EXPECT_NEAR(frontCap + c.inPlaneFace, backCap, 1e-4 * frontCap);
  if (c.crossSection > 0) {
    EXPECT_NEAR(frontCap, c.crossSection, c.areaTolerance * c.crossSection);
  }
}

CutMesh FlippedBox() {
  CutMesh m = Box();
  FlipWinding(m);
  return m;
}

// At that height the torus is cut in a ring from 1 - kRho to 1 + kRho. Its area, pi * ((1 +
// kRho)^2 - (1 - kRho)^2), is 4 * pi * kRho, about 4.87.
const float kRho = std::sqrt(0.4f * 0.4f - 0.1f * 0.1f);  // tube half-width at height 0.1

// A section of 0 skips the area check. The plane through two opposite box edges gives a rectangle
// of sqrt(2) by 1, and the plane near the torus axis gives two near-circles of radius 0.4. Round
// shapes have wider tolerances because their facets cut inside the true curve.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SplitByPlaneCases,
    ::testing::Values(
        CutCase{"BoxOffCentre", [] { return Box(); }, {0.2f, 0, 0}, {1, 0, 0}, 1.0, 1e-5},
        CutCase{"BoxClockwiseWinding", FlippedBox, {0, 0, 0.3f}, {0, 0, -1}, 1.0, 1e-5},
        CutCase{"BoxOblique", [] { return Box(); }, {0.1f, 0.05f, 0}, {1, 1, 0.3f}, 0, 0},
        CutCase{"BoxThroughEdgesAndCorners", [] { return Box(); }, {0, 0, 0}, {1, 1, 0}, std::sqrt(2.0), 1e-5},
        CutCase{"BoxMovedAway", [] { return Box({3, -2, 5}); }, {3.1f, -2, 5}, {0, 1, 0}, 1.0, 1e-5},
        CutCase{"LConcaveSection", LPrism, {0, 0, 0.5f}, {0, 0, 1}, 3.0, 1e-5},
        // The step's top face lies in the plane: it closes the lower piece, only the upper arm is capped.
        CutCase{"LFaceInPlane", LPrism, {0, 1, 0}, {0, 1, 0}, 1.0, 1e-5, 1.0},
        CutCase{"LFaceInPlaneFlipped", LPrism, {0, 1, 0}, {0, -1, 0}, 2.0, 1e-5, -1.0},
        CutCase{"Sphere", [] { return Sphere(); }, {0, 0.2f, 0}, {0.2f, 1, 0.1f}, 0, 0},
        CutCase{"SphereThroughRing", [] { return Sphere(); }, {0, 0, 0}, {0, 1, 0}, kPi * 0.25, 0.03},
        CutCase{"TorusAnnulus", [] { return Torus(); }, {0, 0.1f, 0}, {0, 1, 0}, 4 * kPi * 1.0 * kRho, 0.02},
        CutCase{"TorusTwoLoops", [] { return Torus(); }, {0.1f, 0, 0}, {1, 0, 0}, 2 * kPi * 0.16, 0.1},
        CutCase{"TorusConcaveLoop", [] { return Torus(); }, {0.7f, 0, 0}, {1, 0.05f, 0}, 0, 0}),
    [](const auto& info) { return info.param.name; });

// Touching counts as no cut: the plane x = 0.5 has the whole box on one side, and the other piece
// would have no volume.
TEST(SplitByPlane, NothingWhenThePlaneMissesOrOnlyTouches) {
  const CutMesh box = Box();
  EXPECT_FALSE(SplitByPlane(box, {2, 0, 0}, {1, 0, 0}).has_value());
  EXPECT_FALSE(SplitByPlane(box, {0.5f, 0, 0}, {1, 0, 0}).has_value());   // along a face
  EXPECT_FALSE(SplitByPlane(box, {0.5f, 0.5f, 0}, {1, 1, 0}).has_value());  // along an edge
  EXPECT_FALSE(SplitByPlane(CutMesh{}, {0, 0, 0}, {1, 0, 0}).has_value());
}

TEST(SplitByPlane, BadInputIsLoggedAndCutsNothing) {
  // Both messages are expected, so they are kept from being echoed; the log is emptied so that the
  // count below holds only what these two calls add.
  Debug::SetEcho(false);
  Debug::ClearLog();
  CutMesh bad = Box();
  bad.indices[4] = 999;
  EXPECT_FALSE(SplitByPlane(bad, {0, 0, 0}, {1, 0, 0}).has_value());
  // A normal of zero length defines no plane.
  EXPECT_FALSE(SplitByPlane(Box(), {0, 0, 0}, {0, 0, 0}).has_value());
  // Echo is switched back on before the first ASSERT, which could leave the test early and keep
  // later tests silent.
  Debug::SetEcho(true);
  ASSERT_EQ(Debug::Lines().size(), 2u);
  EXPECT_NE(Debug::Lines()[0].find("999"), std::string::npos);
}

TEST(SplitByPlane, MeshWithoutNormalsOrUvsStillCuts) {
  CutMesh box = Box();
  box.normals.clear();
  box.uvs.clear();
  const auto pieces = SplitByPlane(box, {0, 0.1f, 0}, {0, 1, 0});
  ASSERT_TRUE(pieces.has_value());
  EXPECT_TRUE(Closed(pieces->first));
  // Normals and uvs must come out one per vertex even though the source had neither.
  EXPECT_EQ(pieces->first.normals.size(), pieces->first.positions.size());
  EXPECT_EQ(pieces->first.uvs.size(), pieces->first.positions.size());
}

TEST(SplitByPlane, PieceCanBeCutAgain) {
  const auto first = SplitByPlane(Box(), {0.2f, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(first.has_value());
  // Refers into the optional above, which has to stay alive as long as slab is used.
  const CutMesh& slab = first->first;  // x in [0.2, 0.5]
  EXPECT_NEAR(Volume(slab), 0.3, 1e-5);
  // Across the old cap, then through the new piece again.
  const auto second = SplitByPlane(slab, {0.3f, 0.1f, 0}, {1, 2, 0.5f});
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(Closed(second->first));
  EXPECT_TRUE(Closed(second->second));
  EXPECT_NEAR(Volume(second->first) + Volume(second->second), 0.3, 1e-5);
  // This piece already has faces from both earlier cuts. Its parts are measured against its own
  // volume, not against the slab's 0.3.
  const auto third = SplitByPlane(second->second, {0.35f, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(Closed(third->first));
  EXPECT_TRUE(Closed(third->second));
  EXPECT_NEAR(Volume(third->first) + Volume(third->second), Volume(second->second), 1e-5);
}

TEST(SplitByPlane, CapUvsComeFromTheMapperWhenGiven) {
  const glm::mat4 toWorld = glm::translate(glm::mat4(1), vec3(10, 0, 0));
  // The mesh is moved 10 along x and world positions are scaled by 2, so the cap corner (0.5, 0.1,
  // 0.5) should get the uv (21, 1).
  const UvMapper mapper = WorldUvMapper(toWorld, 2.0f);
  const auto pieces = SplitByPlane(Box(), {0, 0.1f, 0}, {0, 1, 0}, mapper);
  ASSERT_TRUE(pieces.has_value());
  int capVertices = 0;
  for (size_t i = 0; i < pieces->second.positions.size(); ++i) {
    // Wall vertices along the cut share the height but not the normal, so both are tested to leave
    // only the cap.
    if (pieces->second.normals[i] != vec3(0, 1, 0) || std::abs(pieces->second.positions[i].y - 0.1f) > 1e-6f) continue;
    const vec3 p = pieces->second.positions[i];
    EXPECT_NEAR(pieces->second.uvs[i].x, (p.x + 10) * 2, 1e-4);
    EXPECT_NEAR(pieces->second.uvs[i].y, p.z * 2, 1e-4);
    ++capVertices;
  }
  // A square cap has at least four corners; without this the loop could match nothing and still
  // pass.
  EXPECT_GE(capVertices, 4);
}

TEST(MeshVolume, VolumeCentroidAndRecentre) {
  const CutMesh box = Box({1, 2, 3});
  EXPECT_NEAR(Volume(box), 1.0, 1e-5);
  const vec3 c = Centroid(box);
  EXPECT_NEAR(c.x, 1, 1e-5);
  EXPECT_NEAR(c.y, 2, 1e-5);
  EXPECT_NEAR(c.z, 3, 1e-5);

  const auto pieces = SplitByPlane(box, {1.2f, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(pieces.has_value());
  // A copy, because Recentre changes the mesh it is given and returns the centroid it had before.
  // The slab runs from x = 1.2 to 1.5, hence 1.35.
  CutMesh slab = pieces->first;
  EXPECT_NEAR(Centroid(slab).x, 1.35, 1e-5);
  const vec3 moved = Recentre(slab);
  EXPECT_NEAR(moved.x, 1.35, 1e-5);
  EXPECT_NEAR(moved.y, 2, 1e-5);
  EXPECT_LT(glm::length(Centroid(slab)), 1e-5f);
  EXPECT_NEAR(Volume(slab), 0.3, 1e-5);

  const CutMesh sphere = Sphere(0.5f);
  // The flat facets lie inside the true sphere and lose some volume, so 2 percent is allowed.
  EXPECT_NEAR(Volume(sphere), 4.0 / 3.0 * kPi * 0.125, 0.02 * 4.0 / 3.0 * kPi * 0.125);
}

// uv is the expected result before scaling; the test multiplies it by its scale of 0.5.
struct UvCase {
  std::string name;
  glm::mat4 meshToWorld, targetToWorld;
  vec3 position, normal;
  vec2 uv;
};

// Position and normal go from the mesh through the world into the target's own axes. There the
// largest part of the normal, whatever its sign, decides which axis is dropped: y leaves (x, z), x
// leaves (z, y) and z leaves (x, y).
TEST(UvMappers, ProjectOntoTheDominantAxisPlane) {
  const glm::mat4 id(1);
  const glm::mat4 shifted = glm::translate(id, vec3(1, 2, 3));
  const glm::mat4 turned = glm::rotate(id, glm::radians(90.0f), vec3(0, 1, 0));  // local +x -> world -z
  const UvCase cases[] = {
      {"up", id, id, {2, 5, 3}, {0, 1, 0}, {2, 3}},
      {"side", id, id, {2, 5, 3}, {-1, 0.2f, 0.1f}, {3, 5}},
      {"front", id, id, {2, 5, 3}, {0.1f, 0.1f, 1}, {2, 5}},
      {"meshMoved", shifted, id, {1, 0, 0}, {0, 1, 0}, {2, 3}},
      {"meshTurned", turned, id, {1, 0.5f, 0.2f}, {1, 0, 0}, {0.2f, 0.5f}},
      {"targetMoved", id, shifted, {2, 5, 3}, {0, 1, 0}, {1, 0}},
      {"targetTurned", id, turned, {0.3f, 0.5f, -2}, {0, 0, -1}, {0.3f, 0.5f}},
      {"bothTurned", turned, turned, {0.5f, 0.25f, 2}, {1, 0, 0}, {2, 0.25f}},
  };
  for (const UvCase& c : cases) {
    // In meshTurned, for example, (1, 0.5, 0.2) becomes (0.2, 0.5, -1) in the world and the normal
    // points to -z, which leaves (0.2, 0.5), or (0.1, 0.25) after scaling.
    const vec2 world = TargetUvMapper(c.meshToWorld, c.targetToWorld, 0.5f)(c.position, c.normal);
    EXPECT_NEAR(world.x, c.uv.x * 0.5f, 1e-5) << c.name;
    EXPECT_NEAR(world.y, c.uv.y * 0.5f, 1e-5) << c.name;
  }
  // The world mapper is the target mapper with the world as target.
  const vec2 a = WorldUvMapper(shifted, 3.0f)({0.3f, 0.7f, -1}, {0, 0, 1});
  // The shift gives 0.3 + 1 = 1.3 and 0.7 + 2 = 2.7, and a normal along z keeps x and y.
  EXPECT_NEAR(a.x, 1.3f * 3, 1e-5);
  EXPECT_NEAR(a.y, 2.7f * 3, 1e-5);
}

TEST(UvMappers, ApplyRewritesFromTheFirstVertexOn) {
  CutMesh box = Box();
  const CutMesh before = box;
  // The 4 is the first vertex to rewrite; those before it keep their uvs.
  ApplyUvMapper(box, WorldUvMapper(glm::mat4(1)), 4);
  int sideVertices = 0;
  for (size_t i = 0; i < box.positions.size(); ++i) {
    if (i < 4) {
      EXPECT_EQ(box.uvs[i], before.uvs[i]);
    } else if (std::abs(box.normals[i].x) > 0.9f) {
      EXPECT_NEAR(box.uvs[i].x, box.positions[i].z, 1e-6);
      EXPECT_NEAR(box.uvs[i].y, box.positions[i].y, 1e-6);
      ++sideVertices;
    }
  }
  EXPECT_GE(sideVertices, 4);
}

}  // namespace
