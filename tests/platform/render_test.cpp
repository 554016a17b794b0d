/*
 * Checks the camera maths, mesh builders, UTF-8 decoding, font layout and range allocator on the
 * CPU, then draws real frames and probes the pixels read back. The GL tests share one path: begin
 * a frame, set the camera and light, submit meshes, text or UI, end the frame, then read the image
 * and the stats. Many of them pick their probe pixel with WorldToScreenPoint, so an error in the
 * camera maths can show up as failures there too. The debug log is shared state: it is cleared
 * once the GL fixture is set up, and several tests then require it to stay empty.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/debug.h"
#include "platform/input/input.h"
#include "platform/render/camera_math.h"
#include "platform/render/mesh_data.h"
#include "platform/render/render_demo.h"
#include "platform/render/renderer.h"
#include "platform/render/text.h"
#include "platform/render/window.h"
#include "renderer_impl.h"

namespace {

// Default tolerance for exact maths. Comparisons of tessellated shapes pass a looser one.
constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure names the axis. The reported line is this helper's, so loops
// over cases need a SCOPED_TRACE to show which case failed.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The two points must differ, because normalising a zero vector gives NaN, and the line between
// them must not be vertical, because it would then be parallel to the up vector and leave no right
// axis. The LH variant matches a world whose unrotated camera looks along +Z.
CameraView LookingFrom(const glm::vec3& position, const glm::vec3& target) {
  CameraView c;
  c.position = position;
  c.rotation = glm::quatLookAtLH(glm::normalize(target - position), glm::vec3(0, 1, 0));
  return c;
}

// ---- camera maths ----

TEST(CameraMath, IdentityCameraSeesPlusXOnTheRightAndPlusYUp) {
  CameraView cam;
  glm::vec2 vp(800, 600);
  glm::vec3 right = WorldToScreenPoint(cam, vp, {1, 0, 5});
  glm::vec3 up = WorldToScreenPoint(cam, vp, {0, 1, 5});
  glm::vec3 centre = WorldToScreenPoint(cam, vp, {0, 0, 5});
  EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 300.0f, 1e-3f);
  // The third component is the distance along the view axis in world units, not a normalised
  // depth, so a point 5 ahead reads 5 and one behind the camera reads negative.
  EXPECT_NEAR(centre.z, 5.0f, 1e-5f);
  EXPECT_GT(right.x, 400.0f);
  EXPECT_NEAR(right.y, 300.0f, 1e-3f);
  EXPECT_LT(up.y, 300.0f);  // screen y grows downwards
  EXPECT_LT(WorldToScreenPoint(cam, vp, {0, 0, -5}).z, 0.0f);  // behind the camera
}

TEST(CameraMath, ProjectionMatrixAgreesWithScreenMapping) {
  CameraView cam = LookingFrom({3, 4, -6}, {0, 1, 0});
  cam.fieldOfView = 45.0f;
  glm::vec2 vp(1280, 720);
  // The matrix route, with its own perspective divide and y flip, must land on the same pixel as
  // WorldToScreenPoint. If they drifted apart, anything placed by screen position would no longer
  // line up with the drawn scene.
  glm::mat4 vpMatrix = CameraProjectionMatrix(cam, ViewportAspect(vp)) * CameraViewMatrix(cam);
  for (glm::vec3 p : {glm::vec3(0, 1, 0), glm::vec3(1.5f, 0.2f, 2.0f), glm::vec3(-2, 3, 1)}) {
    glm::vec4 clip = vpMatrix * glm::vec4(p, 1);
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    glm::vec3 s = WorldToScreenPoint(cam, vp, p);
    EXPECT_NEAR((ndc.x + 1) * 0.5f * vp.x, s.x, 0.05f);
    EXPECT_NEAR((1 - ndc.y) * 0.5f * vp.y, s.y, 0.05f);
    EXPECT_GT(ndc.z, -1.0f);
    EXPECT_LT(ndc.z, 1.0f);
    EXPECT_NEAR(s.z, glm::dot(p - cam.position, cam.Forward()), 1e-4f);
  }
  // Depth runs from -1 at the near plane to +1 at the far plane along +Z.
  CameraView plain;
  glm::mat4 proj = CameraProjectionMatrix(plain, 1.0f);
  // No view matrix is applied, so these points are already in view space, at the exact near and
  // far distances on the axis.
  glm::vec4 n = proj * glm::vec4(0, 0, plain.nearClip, 1), f = proj * glm::vec4(0, 0, plain.farClip, 1);
  EXPECT_NEAR(n.z / n.w, -1.0f, 1e-4f);
  EXPECT_NEAR(f.z / f.w, 1.0f, 1e-4f);
}

TEST(CameraMath, RayThroughCentreIsTheForwardAxis) {
  for (const CameraView& cam : {CameraView{}, LookingFrom({2, 5, -8}, {0, 0, 0}), LookingFrom({0, 1, 0}, {-3, 1, 0.5f})}) {
    // The point (320, 240) is the middle of the 640 x 480 viewport. Only there is the near plane
    // exactly nearClip away along the ray, which is what the origin check relies on.
    ScreenRay ray = ScreenPointToRay(cam, {640, 480}, {320, 240});
    ExpectNear(ray.direction, cam.Forward());
    ExpectNear(ray.origin, cam.position + cam.Forward() * cam.nearClip);
  }
}

TEST(CameraMath, RaysAndProjectionRoundTrip) {
  CameraView cam = LookingFrom({1, 6, -9}, {0, 0, 2});
  cam.fieldOfView = 70.0f;
  glm::vec2 vp(1024, 576);
  // The corners are viewport edges, not pixel centres: (1024, 576) lies one past the last pixel
  // and must still map back to itself.
  for (glm::vec2 sp : {glm::vec2(0, 0), glm::vec2(1024, 576), glm::vec2(100, 500), glm::vec2(900, 40)}) {
    ScreenRay ray = ScreenPointToRay(cam, vp, sp);
    EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f);
    // The distance 20 is arbitrary, since each point along one ray projects to the same pixel.
    glm::vec3 far = ray.GetPoint(20.0f);
    glm::vec3 back = WorldToScreenPoint(cam, vp, far);
    EXPECT_NEAR(back.x, sp.x, 0.02f);
    EXPECT_NEAR(back.y, sp.y, 0.02f);
    // Here the third component is the wanted view depth, so the way back must return 7.5 as well
    // as the pixel.
    glm::vec3 world = ScreenToWorldPoint(cam, vp, {sp, 7.5f});
    glm::vec3 again = WorldToScreenPoint(cam, vp, world);
    EXPECT_NEAR(again.x, sp.x, 0.02f);
    EXPECT_NEAR(again.y, sp.y, 0.02f);
    EXPECT_NEAR(again.z, 7.5f, 1e-3f);
  }
  // Left edge of the screen looks left of forward, the top edge looks up.
  CameraView plain;
  EXPECT_LT(ScreenPointToRay(plain, vp, {0, 288}).direction.x, 0.0f);
  EXPECT_GT(ScreenPointToRay(plain, vp, {512, 0}).direction.y, 0.0f);
}

TEST(CameraMath, TurningRightWithPositiveYawShowsPlusX) {
  // Yaw +90 about +Y turns the view from +Z to +X in the left-handed world.
  CameraView cam;
  cam.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  // The same turn that takes +Z to +X takes +X to -Z, so checking both axes tells a rotation from
  // a mirror image.
  ExpectNear(cam.Forward(), {1, 0, 0});
  ExpectNear(cam.Right(), {0, 0, -1});
  // The point lies 5 along the new forward axis, so it falls on the middle column, 200 / 2 = 100,
  // at depth 5.
  glm::vec3 s = WorldToScreenPoint(cam, {200, 100}, {5, 0, 0});
  EXPECT_NEAR(s.x, 100.0f, 1e-3f);
  EXPECT_NEAR(s.z, 5.0f, 1e-4f);
}

// Each input here would put a zero into a division or a normalisation: a zero quaternion, a zero
// field of view, a zero near plane, a far plane behind the near one and an empty viewport. The
// results only have to be finite, except that the forward axis must fall back to +Z.
TEST(CameraMath, DegenerateInputsStayFinite) {
  CameraView cam;
  cam.rotation = glm::quat(0, 0, 0, 0);  // reads as no rotation
  cam.fieldOfView = 0.0f;
  cam.nearClip = 0.0f;
  cam.farClip = -1.0f;
  ScreenRay ray = ScreenPointToRay(cam, {0, 0}, {0, 0});
  EXPECT_TRUE(std::isfinite(ray.direction.x) && std::isfinite(ray.direction.y) && std::isfinite(ray.direction.z));
  ExpectNear(cam.Forward(), {0, 0, 1});
  // The camera's own position has view depth 0, the divisor of the perspective divide.
  glm::vec3 s = WorldToScreenPoint(cam, {0, 0}, cam.position);
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
  glm::mat4 proj = CameraProjectionMatrix(cam, 0.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(proj[c][r]));
}

// ---- primitives ----

struct Shape {
  const char* name;
  MeshData mesh;
  // Chooses the checks: closed shapes must surround the origin and have no open edges, while the
  // plane must only face +Y.
  bool closed;
};

// Fresh meshes on each call. The capsule of radius 0.5 and height 1.0 has a straight part of 1.0 -
// 2 * 0.5 = 0, where a side band would collapse into triangles without area.
std::vector<Shape> Shapes() {
  return {{"box", MeshData::Box({1, 2, 3}), true},
          {"sphere", MeshData::Sphere(0.7f, 24, 12), true},
          {"capsule", MeshData::Capsule(0.3f, 1.8f, 20, 6), true},
          {"capsule without a straight part", MeshData::Capsule(0.5f, 1.0f, 16, 4), true},
          {"cylinder", MeshData::Cylinder(0.4f, 1.5f, 18), true},
          {"plane", MeshData::Plane({4, 2}, 3), false}};
}

TEST(Primitives, NormalsPointOutwardAndTrianglesFaceTheirNormals) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.name);
    const MeshData& m = s.mesh;
    std::string why;
    // Must stop the test on failure, because the loops below use the indices and normals without
    // checking their range.
    ASSERT_TRUE(ValidateMesh(m, &why)) << why;
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.uvs.size(), m.positions.size());
    ASSERT_GT(m.TriangleCount(), 0u);
    for (size_t i = 0; i < m.positions.size(); ++i) {
      EXPECT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-4f);
      // Every primitive is convex about the origin (the plane is flat and faces +Y).
      if (s.closed) {
        EXPECT_GT(glm::dot(m.normals[i], m.positions[i]), 0.0f) << "vertex " << i;
      } else {
        EXPECT_NEAR(m.normals[i].y, 1.0f, 1e-6f);
      }
    }
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
      // Left unnormalised: its length is twice the triangle's area, so the next check catches
      // slivers such as a quad collapsed at a sphere's pole.
      glm::vec3 face = glm::cross(b - a, c - a);
      ASSERT_GT(glm::length(face), 1e-9f) << "degenerate triangle " << t / 3;
      if (s.closed) {
        EXPECT_GT(glm::dot(face, (a + b + c) / 3.0f), 0.0f) << "triangle " << t / 3 << " faces inwards";
      }
      // The sum of the corner normals stands for the shaded side. Winding decides which side gets
      // culled, so a mismatch would show a face lit for the wrong side or not at all.
      glm::vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
      EXPECT_GT(glm::dot(face, n), 0.0f) << "triangle " << t / 3 << " winds against its normals";
    }
  }
}

// Counts directed edges. In a closed, evenly wound surface two neighbours walk their common edge
// in opposite directions, so a hole leaves an edge with no reverse and a flipped triangle uses one
// direction twice.
TEST(Primitives, ClosedShapesHaveEveryEdgeSharedOnceInEachDirection) {
  for (const Shape& s : Shapes()) {
    if (!s.closed) continue;
    SCOPED_TRACE(s.name);
    // Weld vertices that sit at the same place (uv seams and poles duplicate them).
    std::map<std::tuple<long, long, long>, int> weld;
    std::vector<int> id;
    for (const glm::vec3& p : s.mesh.positions) {
      // Rounds to a grid of 0.0001, so 0.35 becomes 3500 and tiny sine and cosine differences at a
      // seam usually give the same key. Integers also make -0.0 and 0.0 equal.
      auto key = std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
      // The size is read before the insertion, so a new place gets the next free id: 0, 1, 2. For
      // a place already known, emplace changes nothing and returns the earlier id.
      auto it = weld.emplace(key, static_cast<int>(weld.size())).first;
      id.push_back(it->second);
    }
    std::map<std::pair<int, int>, int> edges;
    const auto& ix = s.mesh.indices;
    // Taking (k + 1) % 3 closes the loop: k = 2 pairs the third corner with the first.
    for (size_t t = 0; t < ix.size(); t += 3)
      for (int k = 0; k < 3; ++k) ++edges[{id[ix[t + k]], id[ix[t + (k + 1) % 3]]}];
    for (const auto& [edge, count] : edges) {
      EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " used " << count << " times";
      // Uses find because operator[] would add the missing reverse edge with count 0 to the map
      // being walked.
      auto back = edges.find({edge.second, edge.first});
      EXPECT_TRUE(back != edges.end() && back->second == 1) << "open edge " << edge.first << "-" << edge.second;
    }
  }
}

// Sizes are full extents, so a box of height 2 reaches from -1 to 1, and a capsule's height
// includes its caps: 1.8 gives 0.9 each way. A capsule shorter than its width ends up as a sphere
// of its radius.
TEST(Primitives, SizesMatchTheirParameters) {
  struct Case {
    const char* name;
    MeshData mesh;
    glm::vec3 min, max;
  };
  // The round shapes use 32 segments, a multiple of four, so a ring can have vertices on both the
  // X and Z axes. With 18 segments of 20 degrees one axis would miss by 0.4 * (1 - cos 10°), about
  // 0.006, more than the tolerance of 0.001.
  Case cases[] = {
      {"box", MeshData::Box({1, 2, 3}), {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}},
      {"sphere", MeshData::Sphere(0.7f, 32, 16), {-0.7f, -0.7f, -0.7f}, {0.7f, 0.7f, 0.7f}},
      {"capsule", MeshData::Capsule(0.3f, 1.8f, 32, 6), {-0.3f, -0.9f, -0.3f}, {0.3f, 0.9f, 0.3f}},
      {"capsule shorter than its width", MeshData::Capsule(0.5f, 0.2f, 32, 4), {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {"cylinder", MeshData::Cylinder(0.4f, 1.5f, 32), {-0.4f, -0.75f, -0.4f}, {0.4f, 0.75f, 0.4f}},
      {"plane", MeshData::Plane({4, 2}, 3), {-2, 0, -1}, {2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshBounds b = ComputeBounds(c.mesh);
    ExpectNear(b.min, c.min, 1e-3f);
    ExpectNear(b.max, c.max, 1e-3f);
  }
}

TEST(Primitives, RecalculateNormalsFollowsMovedVertices) {
  MeshData m = MeshData::Plane({2, 2}, 2);
  // Tilt the plane about Z: the normals must tilt with it.
  glm::quat tilt = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1));
  // Moves the positions only. The stored normals still point to +Y until they are recalculated.
  for (glm::vec3& p : m.positions) p = tilt * p;
  RecalculateNormals(m);
  for (const glm::vec3& n : m.normals) ExpectNear(n, tilt * glm::vec3(0, 1, 0));
  // A sphere's recomputed normals still point outwards.
  MeshData s = MeshData::Sphere(1.0f, 16, 8);
  RecalculateNormals(s);
  // The radius is 1, so the dot product is the cosine of the angle to the true normal, and 0.5
  // allows up to 60 degrees. The margin leaves room for vertices at seams and poles, which are
  // duplicated and may see only some of the surrounding triangles.
  for (size_t i = 0; i < s.positions.size(); ++i) EXPECT_GT(glm::dot(s.normals[i], s.positions[i]), 0.5f);
}

TEST(Primitives, ValidateMeshRejectsUnsafeData) {
  MeshData good = MeshData::Box();
  std::string why;
  EXPECT_TRUE(ValidateMesh(good, &why));
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*breakIt)(MeshData&);
  };
  // Each case breaks one rule of an otherwise valid box. The first uses the vertex count itself,
  // the smallest index out of range, so a check off by one would miss it. The second adds a valid
  // index but leaves a count that is no multiple of three.
  Case cases[] = {
      {"index out of range", [](MeshData& m) { m.indices[4] = static_cast<uint32_t>(m.positions.size()); }},
      {"dangling index", [](MeshData& m) { m.indices.push_back(0); }},
      {"normal count", [](MeshData& m) { m.normals.pop_back(); }},
      {"uv count", [](MeshData& m) { m.uvs.push_back({0, 0}); }},
      {"nan position", [](MeshData& m) { m.positions[2].y = std::nanf(""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so that one breakage can't hide behind another.
    MeshData m = good;
    c.breakIt(m);
    why.clear();
    EXPECT_FALSE(ValidateMesh(m, &why));
    EXPECT_FALSE(why.empty());
  }
}

// ---- text without GL ----

TEST(Utf8, DecodesValidTextAndReplacesMalformedBytes) {
  // Malformed input gives one U+FFFD per byte, not one per sequence: the cut-off E5 87 gives two
  // and the surrogate ED A0 80 gives three. Decoding then resumes at the next byte, so the x after
  // a stray 80 survives.
  struct Case {
    const char* name;
    std::string input;
    std::u32string expected;
  };
  Case cases[] = {
      {"ascii", "ab", U"ab"},
      {"chinese", "击倒对方", U"击倒对方"},
      {"four-byte", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"truncated", "a\xE5\x87", U"a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"stray continuation", "\x80x", U"\uFFFDx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.input), c.expected);
  }
}

class FontTest : public ::testing::Test {
 protected:
  // The font is loaded once for the suite. Ownership leaves the unique_ptr here and ends with the
  // delete in TearDownTestSuite. Loading can fail, so each test first asserts that the pointer is
  // set.
  static void SetUpTestSuite() { font_ = Font::Load().release(); }
  static void TearDownTestSuite() {
    delete font_;
    font_ = nullptr;
  }
  static Font* font_;
};
Font* FontTest::font_ = nullptr;

// No window exists here, so no GL context is current. The error is expected, which is why the echo
// is off, and it is turned back on before the first ASSERT could leave the test early.
TEST(RendererHeadless, NeedsAGlContext) {
  Debug::SetEcho(false);
  Debug::ClearLog();
  EXPECT_EQ(Renderer::Create(), nullptr);
  Debug::SetEcho(true);
  ASSERT_FALSE(Debug::Lines().empty());
  EXPECT_NE(Debug::Lines().front().find("OpenGL"), std::string::npos);
}

TEST_F(FontTest, FindsAChineseFontAndMeasuresText) {
  ASSERT_NE(font_, nullptr);
  for (char32_t c : std::u32string_view(U"击倒对方游戏结束")) EXPECT_TRUE(font_->HasGlyph(c)) << font_->FamilyName();
  glm::vec2 one = font_->Measure("击倒对方", 40.0f);
  glm::vec2 two = font_->Measure("击倒对方\n游戏", 40.0f);
  // Four ideographs at 40 px make 4 * 40 = 160.
  EXPECT_NEAR(one.x, 160.0f, 4.0f);  // ideographs are one em wide
  // The width is that of the widest line. The second line has only two characters, so it adds
  // height but no width.
  EXPECT_FLOAT_EQ(two.x, one.x);
  EXPECT_NEAR(two.y, 2.0f * one.y, 1e-3f);
  EXPECT_NEAR(font_->Measure("击倒对方", 80.0f).x, 2.0f * one.x, 4.0f);
  EXPECT_EQ(font_->Measure("", 40.0f).x, 0.0f);
  // A negative size measures as nothing in both directions rather than giving a negative extent.
  EXPECT_EQ(font_->Measure("abc", -3.0f), glm::vec2(0.0f));
}

TEST_F(FontTest, LayoutHonoursAlignmentAndPutsOutlinesFirst) {
  ASSERT_NE(font_, nullptr);
  auto span = [](const std::vector<GlyphQuad>& qs) {
    // Starts as an inverted box, so the first quad sets both corners.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const GlyphQuad& q : qs) lo = glm::min(lo, q.min), hi = glm::max(hi, q.max);
    return std::make_pair(lo, hi);
  };
  std::vector<GlyphQuad> left, centre, right;
  font_->Layout("游戏结束", {500, 300}, {48.0f, TextAlign::Left, TextVerticalAlign::Top, 0.0f}, left);
  font_->Layout("游戏结束", {500, 300}, {48.0f, TextAlign::Center, TextVerticalAlign::Middle, 0.0f}, centre);
  font_->Layout("游戏结束", {500, 300}, {48.0f, TextAlign::Right, TextVerticalAlign::Bottom, 0.0f}, right);
  // One quad per character, as an outline width of 0 adds none.
  ASSERT_EQ(left.size(), 4u);
  auto [l0, l1] = span(left);
  auto [c0, c1] = span(centre);
  auto [r0, r1] = span(right);
  EXPECT_GE(l0.x, 499.0f);
  EXPECT_GE(l0.y, 300.0f);  // top-aligned text hangs below the anchor
  EXPECT_NEAR((c0.x + c1.x) * 0.5f, 500.0f, 4.0f);
  EXPECT_NEAR((c0.y + c1.y) * 0.5f, 300.0f, 8.0f);
  EXPECT_LE(r1.x, 501.0f);
  EXPECT_LE(r1.y, 300.5f);  // bottom-aligned text sits above it

  std::vector<GlyphQuad> outlined;
  font_->Layout("击倒", {0, 0}, {48.0f, TextAlign::Left, TextVerticalAlign::Top, 3.0f}, outlined);
  // Two characters with an outline give two outline quads and two fills. Outlines come first in
  // the whole run, so one character's outline can't cover its neighbour's fill.
  ASSERT_EQ(outlined.size(), 4u);
  EXPECT_TRUE(outlined[0].outline && outlined[1].outline);
  EXPECT_FALSE(outlined[2].outline || outlined[3].outline);
  // The outline glyph is the fill grown by about the outline width on each side.
  EXPECT_NEAR(outlined[0].max.x - outlined[0].min.x, outlined[2].max.x - outlined[2].min.x + 6.0f, 2.0f);
  for (const GlyphQuad& q : outlined) {
    ASSERT_LT(q.page, font_->PageCount());
    EXPECT_GT(q.uvMax.x, q.uvMin.x);
  }
}

// ---- the mesh arena's ranges ----

TEST(ArenaRanges, TakeFirstFitGiveBackMergesAndGrowAddsAtTheEnd) {
  // Take returns the offset of the first gap that is large enough, or SIZE_MAX. Give needs the
  // size back from the caller along with the offset.
  RendererDetail::Ranges r;
  EXPECT_EQ(r.Take(1), SIZE_MAX);  // nothing yet
  r.Grow(100);
  EXPECT_EQ(r.Take(0), 0u);  // an empty mesh takes nothing
  // The declarators are evaluated in order, so the three ranges follow each other from 0 and leave
  // 90..100 free. That a starts at 0 also shows that the empty Take reserved nothing.
  const size_t a = r.Take(30), b = r.Take(30), c = r.Take(30);
  EXPECT_EQ(std::tuple(a, b, c), std::tuple(0u, 30u, 60u));
  EXPECT_EQ(r.Take(20), SIZE_MAX);  // 10 left
  // The free room is now 30..60 and 90..100, 40 in total, but a range must be contiguous.
  r.Give(b, 30);
  EXPECT_EQ(r.Take(40), SIZE_MAX);  // two gaps of 30 and 10, apart
  r.Give(a, 30);                    // merges with b's gap: 60 from 0
  // Taken from the merged gap 0..60, which leaves 50..60 for the next merge.
  EXPECT_EQ(r.Take(50), 0u);
  r.Give(c, 30);  // merges with the gap before (50..60) and after (90..100)
  EXPECT_EQ(r.Take(50), 50u);
  // The argument is the new total, not an addition: capacity goes from 100 to 200, and 100..200
  // becomes free.
  r.Grow(200);  // the new room joins the free end
  EXPECT_EQ(r.Take(100), 100u);
  EXPECT_EQ(r.Take(1), SIZE_MAX);
  r.Grow(150);  // never shrinks
  EXPECT_EQ(r.capacity(), 200u);
}

// ---- GL ----

bool HaveDisplay() {
  // An empty DISPLAY counts as unset. The GL tests skip wherever this variable is missing.
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

class RenderGl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it has to
    // cope with null pointers.
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    WindowOptions o;
    o.width = 320;
    o.height = 240;
    o.hidden = true;
    // Keeps one drawable pixel per window unit, so the tests can use fixed coordinates in a 320 x
    // 240 image.
    o.highDpi = false;
    window_ = Window::Create(o);
    // With a display present a missing window is a failure, not a skip, so a broken GL setup can't
    // pass unnoticed.
    ASSERT_NE(window_, nullptr) << "DISPLAY is set but no GL 3.3 window opened";
    // Comes after the window, because Create needs a current GL context.
    renderer_ = Renderer::Create();
    ASSERT_NE(renderer_, nullptr);
    box_ = renderer_->CreateMesh(MeshData::Box());
    plane_ = renderer_->CreateMesh(MeshData::Plane({1, 1}, 1));
    ASSERT_TRUE(box_);
    // Last, so that tests asking for an empty log see only messages from their own frames.
    Debug::ClearLog();
  }
  void TearDown() override {
    font_.reset();
    // The renderer goes before the window, whose GL context its objects live in. The members are
    // declared in the order that gives the same result on destruction.
    renderer_.reset();
    window_.reset();
  }
  // A frame with one object 3 m in front of a camera at the origin.
  void BeginFrame() {
    // The test adds its submissions afterwards and must call EndFrame itself. Light and
    // environment go back to their defaults, and a test may still set another camera before
    // submitting.
    renderer_->BeginFrame(window_->DrawableSize());
    renderer_->SetCamera(CameraView{});
    renderer_->SetLight({});
    renderer_->SetEnvironment({});
  }
  static bool Reddish(uint32_t rgba) {
    // Red sits in the top byte. The channels go into signed ints, and the check uses margins
    // between them, not exact values, because lighting changes the shade.
    int r = rgba >> 24, g = (rgba >> 16) & 255, b = (rgba >> 8) & 255;
    return r > 120 && r > g + 60 && r > b + 60;
  }
  static bool Greenish(uint32_t rgba) {
    int r = rgba >> 24, g = (rgba >> 16) & 255, b = (rgba >> 8) & 255;
    return g > 100 && g > r + 50 && g > b + 50;
  }
  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Font> font_;
  MeshHandle box_, plane_;
};

TEST_F(RenderGl, RedBoxAheadFillsTheCentreAndPlusXIsOnTheRight) {
  BeginFrame();
  renderer_->Submit(box_, glm::translate(glm::mat4(1), {0, 0, 3}), {{0.9f, 0.1f, 0.1f, 1}});
  renderer_->Submit(box_, glm::translate(glm::mat4(1), {1.6f, 0, 5}), {{0.1f, 0.9f, 0.1f, 1}});
  renderer_->Submit(box_, glm::translate(glm::mat4(1), {0, 0, -3}), {{0.1f, 0.1f, 0.9f, 1}});  // behind: culled
  renderer_->EndFrame();
  Image img = renderer_->ReadPixels();
  ASSERT_EQ(img.width, 320);
  ASSERT_EQ(img.height, 240);
  EXPECT_TRUE(Reddish(img.PixelRgba(160, 120))) << std::hex << img.PixelRgba(160, 120);
  // The green box at +X shows on the right half, not the left.
  glm::vec3 green = WorldToScreenPoint(CameraView{}, {320, 240}, {1.6f, 0, 4.5f});
  // The probe is the middle of the green box's front face, at z = 5 - 0.5 = 4.5. It has to lie
  // clearly right of the centre, or the mirrored pixel checked below would prove nothing.
  ASSERT_GT(green.x, 200.0f);
  EXPECT_TRUE(Greenish(img.PixelRgba(int(green.x), int(green.y)))) << std::hex << img.PixelRgba(int(green.x), int(green.y));
  EXPECT_FALSE(Greenish(img.PixelRgba(320 - int(green.x), int(green.y))));
  EXPECT_EQ(renderer_->Stats().culled, 1);
  EXPECT_EQ(renderer_->Stats().instances, 2);
  EXPECT_GE(renderer_->Stats().sceneDrawCalls, 2);  // the two boxes share a batch; the sky
  // The window's back buffer got the same frame.
  Image back = window_->ReadPixels();
  EXPECT_TRUE(Reddish(back.PixelRgba(160, 120)));
  // The streamed front() is evaluated only when the check fails, which is when the log has a line
  // to show.
  EXPECT_TRUE(Debug::Lines().empty()) << Debug::Lines().front();
}

TEST_F(RenderGl, HiddenWindowHasItsSizeAndPassesEventsOn) {
  EXPECT_EQ(window_->DrawableSize(), glm::ivec2(320, 240));
  EXPECT_EQ(window_->Size(), glm::ivec2(320, 240));
  EXPECT_FLOAT_EQ(window_->PixelScale(), 1.0f);
  EXPECT_TRUE(window_->IsHidden());
  window_->ToggleFullscreen();  // a hidden window stays as it is
  EXPECT_FALSE(window_->IsFullscreen());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window_->PollEvents();
  EXPECT_TRUE(window_->QuitRequested());
  window_->ClearQuitRequest();
  EXPECT_FALSE(window_->QuitRequested());

  // The look sees each key first; what it keeps back never reaches the game's input.
  InputState::Reset();
  // Sends only the key press, never the release, so W stays held until the Reset at the end.
  // Without that, later tests would see it pressed.
  auto press = [](SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  };
  press(SDL_SCANCODE_ESCAPE);
  press(SDL_SCANCODE_W);
  std::vector<KeyCode> looked;
  // Returning true passes an event on and false keeps it back. Other event types are passed on
  // first, so unrelated window events don't end up in the list.
  window_->PollEvents([&](const WindowEvent& e) {
    if (e.type != WindowEvent::Type::Key) return true;
    looked.push_back(e.key);
    return e.key != KeyCode::Escape;
  });
  EXPECT_EQ(looked, (std::vector<KeyCode>{KeyCode::Escape, KeyCode::W}));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::W));
  InputState::Reset();
}

TEST_F(RenderGl, OneSidedQuadShowsOnlyItsFrontFace) {
  // A plane's front is +Y; turned to face the camera it shows, turned away it is culled.
  auto centreAfter = [&](float degreesAboutX) {
    BeginFrame();
    // The quad is rotated first, then moved. Turning by -90 degrees about X takes its +Y front to
    // -Z, towards the camera at the origin; +90 takes it to +Z, away from it.
    glm::mat4 model = glm::translate(glm::mat4(1), {0, 0, 2}) *
                      glm::mat4_cast(glm::angleAxis(glm::radians(degreesAboutX), glm::vec3(1, 0, 0)));
    renderer_->Submit(plane_, model, {{0.9f, 0.1f, 0.1f, 1}});
    renderer_->EndFrame();
    return renderer_->ReadPixels().PixelRgba(160, 120);
  };
  EXPECT_TRUE(Reddish(centreAfter(-90.0f)));
  EXPECT_FALSE(Reddish(centreAfter(90.0f)));
}

TEST_F(RenderGl, ChineseTextDrawsOverTheScene) {
  font_ = Font::Load();
  ASSERT_NE(font_, nullptr);
  auto countTextPixels = [&](const char* text) {
    BeginFrame();
    TextStyle style;
    style.pixelSize = 48.0f;
    style.colour = {1, 0, 1, 1};
    style.align = TextAlign::Center;
    style.verticalAlign = TextVerticalAlign::Middle;
    renderer_->Ui().Text(*font_, text, {160, 120}, style);
    renderer_->EndFrame();
    Image img = renderer_->ReadPixels();
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        uint32_t p = img.PixelRgba(x, y);
        // Strict limits count only solid magenta and leave out blended glyph edges.
        if ((p >> 24) > 200 && ((p >> 16) & 255) < 80 && ((p >> 8) & 255) > 200) ++n;
      }
    return n;
  };
  EXPECT_GT(countTextPixels("击倒对方"), 400);
  EXPECT_GT(countTextPixels("游戏结束"), 400);
  // Also shows that the background holds no pixels of the counted colour, so the counts above come
  // from the text.
  EXPECT_EQ(countTextPixels(""), 0);
  EXPECT_GE(renderer_->Stats().uiDrawCalls, 0);
}

TEST_F(RenderGl, WorldTextFacesTheCameraAndHidesBehindWallsUnlessAskedNot) {
  font_ = Font::Load();
  ASSERT_NE(font_, nullptr);
  auto magentaPixels = [&](bool wall, bool depthTest) {
    BeginFrame();
    CameraView cam;
    cam.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));  // billboards follow the turn
    renderer_->SetCamera(cam);
    glm::vec3 at = cam.Forward() * 4.0f;
    // The wall stands at half the text's distance, so its width of 1 hides about 2 units at the
    // label, far more than the half-unit-high text needs.
    if (wall) renderer_->Submit(box_, glm::translate(glm::mat4(1), cam.Forward() * 2.0f), {{0.2f, 0.2f, 0.2f, 1}});
    Text3DStyle style;
    style.height = 0.5f;
    style.colour = {1, 0, 1, 1};
    style.depthTest = depthTest;
    renderer_->SubmitText3D(*font_, "玩家", at, style);
    renderer_->EndFrame();
    Image img = renderer_->ReadPixels();
    int n = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        uint32_t p = img.PixelRgba(x, y);
        if ((p >> 24) > 200 && ((p >> 16) & 255) < 80 && ((p >> 8) & 255) > 200) {
          ++n;
          EXPECT_NEAR(x, 160, 60);  // centred on its anchor
          EXPECT_NEAR(y, 120, 40);
        }
      }
    return n;
  };
  EXPECT_GT(magentaPixels(false, true), 200);
  // Must be exactly zero: with the depth test on, no part of the label may show around or through
  // the wall.
  EXPECT_EQ(magentaPixels(true, true), 0);
  EXPECT_GT(magentaPixels(true, false), 200);
}

// Boxes sample no texture, so they share one draw with the labels around them; the order still
// holds: what is queued later covers what came before.
TEST_F(RenderGl, UiBoxesAndLabelsShareADrawAndKeepTheirOrder) {
  font_ = Font::Load();
  ASSERT_NE(font_, nullptr);
  BeginFrame();
  UiDraw& ui = renderer_->Ui();
  TextStyle style;
  style.pixelSize = 60.0f;
  style.colour = {1, 0, 1, 1};
  style.align = TextAlign::Center;
  style.verticalAlign = TextVerticalAlign::Middle;
  // Rectangles are x, y, width and height, so this one covers x 20..140 and the later red one x
  // 180..300. Two characters at 60 px are about 120 wide, so each label roughly fills its box.
  ui.Rect({20, 60, 120, 120}, {0, 1, 0, 1});  // a green panel, a label on it
  ui.Text(*font_, "击倒", {80, 120}, style);
  ui.Text(*font_, "击倒", {240, 120}, style);  // a label, then a red box over it
  ui.Rect({180, 60, 120, 120}, {1, 0, 0, 1});
  renderer_->EndFrame();
  EXPECT_EQ(renderer_->Stats().uiDrawCalls, 1);
  Image img = renderer_->ReadPixels();
  int label[2] = {0, 0}, green = 0, red = 0;
  for (int y = 60; y < 180; ++y)
    for (int x = 20; x < 300; ++x) {
      uint32_t p = img.PixelRgba(x, y);
      // Splits at x = 160, the middle of the gap between the two boxes.
      const int side = x < 160 ? 0 : 1;
      if ((p >> 24) > 200 && ((p >> 16) & 255) < 80 && ((p >> 8) & 255) > 200) ++label[side];
      if (side == 0 && Greenish(p)) ++green;
      if (side == 1 && Reddish(p)) ++red;
    }
  EXPECT_GT(label[0], 200);  // over the panel
  EXPECT_GT(green, 2000);
  EXPECT_EQ(label[1], 0);    // under the box
  // An exact count: the whole box must be solid red, with no trace of the label queued before it.
  EXPECT_EQ(red, 120 * 120);
}

TEST_F(RenderGl, UiRectanglesDrawInPixelCoordinatesWithRoundedCorners) {
  BeginFrame();
  UiDraw& ui = renderer_->Ui();
  ui.Rect({20, 30, 100, 60}, {0, 1, 0, 1}, 20.0f);
  // The clip applies to what is queued until PopClip. The box spans x 180..280, so the probes at
  // 190 and 260 lie inside the box but outside the clip.
  ui.PushClip({200, 0, 40, 240});
  ui.Rect({180, 100, 100, 40}, {0, 1, 0, 1});  // only x 200..240 survives
  ui.PopClip();
  renderer_->EndFrame();
  Image img = renderer_->ReadPixels();
  EXPECT_TRUE(Greenish(img.PixelRgba(70, 60)));    // inside
  EXPECT_FALSE(Greenish(img.PixelRgba(10, 60)));   // left of it
  // The corner's circle has its centre at (40, 50) and radius 20. This pixel is about 26 away from
  // it, while (70, 31) lies on the straight part between x 40 and 100.
  EXPECT_FALSE(Greenish(img.PixelRgba(21, 31)));   // cut off by the rounded corner
  EXPECT_TRUE(Greenish(img.PixelRgba(70, 31)));    // the straight top edge is not
  EXPECT_TRUE(Greenish(img.PixelRgba(220, 120)));
  EXPECT_FALSE(Greenish(img.PixelRgba(190, 120)));
  EXPECT_FALSE(Greenish(img.PixelRgba(260, 120)));
  EXPECT_EQ(renderer_->Stats().uiDrawCalls, 2);  // the clip splits the batch
}

TEST_F(RenderGl, MeshUpdatesReplaceTheGeometryAndBadDataIsRefused) {
  MeshHandle m = renderer_->CreateMesh(MeshData::Box({0.2f, 0.2f, 0.2f}));
  ASSERT_TRUE(m);
  auto centreRed = [&] {
    BeginFrame();
    // The same handle is drawn throughout. At x = 0.6 the 0.2 box spans 0.5..0.7 and misses the
    // centre; the box of size 2 spans -0.4..1.6 and covers it.
    renderer_->Submit(m, glm::translate(glm::mat4(1), {0.6f, 0, 3}), {{0.9f, 0.1f, 0.1f, 1}});
    renderer_->EndFrame();
    return Reddish(renderer_->ReadPixels().PixelRgba(160, 120));
  };
  EXPECT_FALSE(centreRed());  // small box off to the side
  ASSERT_TRUE(renderer_->UpdateMesh(m, MeshData::Box({2, 2, 2})));
  EXPECT_TRUE(centreRed());   // grown over the centre
  MeshData bad = MeshData::Box();
  bad.indices.push_back(99999);
  Debug::SetEcho(false);
  EXPECT_FALSE(renderer_->UpdateMesh(m, bad));
  EXPECT_FALSE(renderer_->CreateMesh(bad));
  EXPECT_FALSE(renderer_->UpdateMesh(MeshHandle{12345}, MeshData::Box()));
  Debug::SetEcho(true);
  // One line for each of the three refused calls, which also means that the frames drawn before
  // logged nothing.
  EXPECT_EQ(Debug::Lines().size(), 3u);
  EXPECT_TRUE(centreRed());  // the refused update kept the old mesh
  renderer_->DestroyMesh(m);
  EXPECT_FALSE(renderer_->IsMesh(m));
  EXPECT_FALSE(centreRed());  // submitting a destroyed mesh draws nothing
}

// Meshes share one buffer: one that grows it, moves when it changes size or goes, leaves the
// others drawing as they were.
TEST_F(RenderGl, MeshesKeepTheirShapesAsTheSharedBufferGrowsAndReuses) {
  auto centre = [&](MeshHandle m, const glm::mat4& model) {
    BeginFrame();
    renderer_->Submit(m, model, {{0.9f, 0.1f, 0.1f, 1}});
    renderer_->EndFrame();
    return Reddish(renderer_->ReadPixels().PixelRgba(160, 120));
  };
  const glm::mat4 ahead = glm::translate(glm::mat4(1), {0, 0, 3});
  // One mesh is made before the buffer grows, one makes it grow and one comes after, so an offset
  // lost in the move would show in one of them.
  MeshHandle small = renderer_->CreateMesh(MeshData::Box({0.2f, 0.2f, 0.2f}));
  MeshHandle big = renderer_->CreateMesh(MeshData::Sphere(0.5f, 128, 64));  // more than the buffer held
  MeshHandle after = renderer_->CreateMesh(MeshData::Box({0.3f, 0.3f, 0.3f}));
  ASSERT_TRUE(small && big && after);
  EXPECT_TRUE(centre(small, ahead));
  EXPECT_TRUE(centre(big, ahead));
  // Nothing but the big sphere's own shape at the side: a box moved there stays small.
  EXPECT_FALSE(centre(after, glm::translate(glm::mat4(1), {0.4f, 0, 3})));
  renderer_->DestroyMesh(big);
  // Runs after the big mesh has given its room back, so the new range can come from reused space
  // next to meshes still in use.
  ASSERT_TRUE(renderer_->UpdateMesh(small, MeshData::Sphere(0.6f, 16, 8)));  // another size: moves
  EXPECT_TRUE(centre(small, ahead));
  EXPECT_TRUE(centre(after, ahead));
  EXPECT_TRUE(centre(box_, ahead));
  EXPECT_TRUE(Debug::Lines().empty()) << Debug::Lines().front();
}

TEST_F(RenderGl, ShadowDarkensTheFloorUnderABox) {
  MeshHandle floor = renderer_->CreateMesh(MeshData::Plane({20, 20}, 1));
  CameraView cam = LookingFrom({0, 4, -4}, {0, 0, 1});
  auto floorPixel = [&](bool withCaster) {
    renderer_->BeginFrame(window_->DrawableSize());
    renderer_->SetCamera(cam);
    DirectionalLight sun;
    sun.direction = {0, -1, 0};  // straight down: the shadow lies right under the box
    renderer_->SetLight(sun);
    renderer_->Submit(floor, glm::mat4(1), {{0.8f, 0.8f, 0.8f, 1}});
    // The box spans y 2..3 above the probed floor point. The camera's line of sight to that point
    // passes in front of it and reaches y 0.4 at its near side, so the box shades the point
    // without hiding it.
    if (withCaster) renderer_->Submit(box_, glm::translate(glm::mat4(1), {0, 2.5f, 1}), {{0.2f, 0.2f, 0.9f, 1}});
    renderer_->EndFrame();
    Image img = renderer_->ReadPixels();
    glm::vec3 s = WorldToScreenPoint(cam, {320, 240}, {0, 0, 1});
    return img.PixelRgba(static_cast<int>(s.x), static_cast<int>(s.y)) >> 24;  // red channel
  };
  uint32_t lit = floorPixel(false), shadowed = floorPixel(true);
  // Adds the margin to the darker value, because subtracting it from an unsigned one could wrap
  // around.
  EXPECT_LT(shadowed + 40, lit) << "lit " << lit << " shadowed " << shadowed;
  // Stats belong to the last frame, the one with the caster.
  EXPECT_GT(renderer_->Stats().shadowDrawCalls, 0);
}

// Copies of one mesh are drawn together, each with its own matrix and colour, across blocks.
TEST_F(RenderGl, CopiesOfAMeshDrawInFewCallsEachWithItsOwnColour) {
  CameraView cam = LookingFrom({0, 0, -14}, {0, 0, 0});
  renderer_->BeginFrame(window_->DrawableSize());
  renderer_->SetCamera(cam);
  renderer_->SetLight({});
  // A 15 x 10 wall of small boxes, more than one instance block holds; the last one is green.
  const int columns = 15, rows = 10;
  for (int i = 0; i < columns * rows; ++i) {
    // The remainder gives the column and the quotient the row: i = 0 lands at (-7, -4.5) and i =
    // 149 at (7, 4.5).
    const glm::vec3 at(-7.0f + (i % columns), -4.5f + (i / columns), 0.0f);
    const bool last = i == columns * rows - 1;
    renderer_->Submit(box_, glm::scale(glm::translate(glm::mat4(1), at), glm::vec3(0.6f)),
                      {last ? glm::vec4(0.1f, 0.9f, 0.1f, 1) : glm::vec4(0.9f, 0.1f, 0.1f, 1)});
  }
  renderer_->EndFrame();
  const RenderStats& stats = renderer_->Stats();
  EXPECT_EQ(stats.instances, columns * rows);
  EXPECT_LE(stats.sceneDrawCalls, 4);  // two batches and the sky
  EXPECT_LE(stats.shadowDrawCalls, 2);
  Image img = renderer_->ReadPixels();
  auto at = [&](int i) {
    // The front face lies 0.6 / 2 = 0.3 nearer to the camera, which looks from z = -14.
    const glm::vec3 p(-7.0f + (i % columns), -4.5f + (i / columns), -0.3f);
    const glm::vec3 s = WorldToScreenPoint(cam, {320, 240}, p);
    return img.PixelRgba(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  EXPECT_TRUE(Reddish(at(0))) << std::hex << at(0);
  EXPECT_TRUE(Reddish(at(columns * rows - 2))) << std::hex << at(columns * rows - 2);
  EXPECT_TRUE(Greenish(at(columns * rows - 1))) << std::hex << at(columns * rows - 1);
  EXPECT_TRUE(Debug::Lines().empty()) << Debug::Lines().front();
}

// Each quality level makes its targets and shadow map and draws: the scene at its scale under a
// full-size UI, shadows but for 低, and no GL error.
TEST_F(RenderGl, EveryQualityLevelDraws) {
  MeshHandle floor = renderer_->CreateMesh(MeshData::Plane({20, 20}, 1));
  CameraView cam = LookingFrom({0, 4, -4}, {0, 0, 1});
  const struct {
    RenderQuality::Level level;
    // The 320 x 240 drawable times the level's scale of 0.5, 0.75 or 1.
    glm::ivec2 scene;
    bool shadows;
  } cases[] = {{RenderQuality::kLow, {160, 120}, false},
               {RenderQuality::kMedium, {240, 180}, true},
               {RenderQuality::kHigh, {320, 240}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(RenderQuality::Name(c.level));
    renderer_->SetQuality(RenderQuality::ParamsFor(c.level));
    renderer_->BeginFrame(window_->DrawableSize());
    renderer_->SetCamera(cam);
    DirectionalLight sun;
    sun.direction = {0, -1, 0};
    renderer_->SetLight(sun);
    renderer_->Submit(floor, glm::mat4(1), {{0.8f, 0.8f, 0.8f, 1}});
    renderer_->Submit(box_, glm::translate(glm::mat4(1), {0, 2.5f, 1}), {{0.9f, 0.1f, 0.1f, 1}});
    renderer_->Ui().Rect({10, 10, 40, 20}, {0.1f, 0.9f, 0.1f, 1});
    renderer_->EndFrame();
    EXPECT_EQ(renderer_->SceneSize(), c.scene);
    Image img = renderer_->ReadPixels();
    // The image read back has the window's size at each level, even when the scene was drawn
    // smaller, so the probes below use full-size coordinates.
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 240);
    EXPECT_TRUE(Greenish(img.PixelRgba(30, 20))) << std::hex << img.PixelRgba(30, 20);
    // The box's top face is at y = 2.5 + 0.5 = 3. The camera at y = 4 sees it, and the sun shining
    // straight down lights it.
    const glm::vec3 box = WorldToScreenPoint(cam, {320, 240}, {0, 3.0f, 1.1f});  // its sunlit top
    EXPECT_TRUE(Reddish(img.PixelRgba(int(box.x), int(box.y)))) << std::hex << img.PixelRgba(int(box.x), int(box.y));
    EXPECT_EQ(renderer_->Stats().shadowDrawCalls > 0, c.shadows);
    const glm::vec3 under = WorldToScreenPoint(cam, {320, 240}, {0, 0, 1});
    // Open floor three units to the side at the same z, well clear of the box's shadow, which
    // reaches only 0.5 from the middle.
    const glm::vec3 open = WorldToScreenPoint(cam, {320, 240}, {3, 0, 1});
    const uint32_t shaded = img.PixelRgba(int(under.x), int(under.y)) >> 24, lit = img.PixelRgba(int(open.x), int(open.y)) >> 24;
    // Without shadows the floor under the box has to look like the open floor, give or take a
    // small difference in shading.
    if (c.shadows) EXPECT_LT(shaded + 40, lit);
    else EXPECT_NEAR(double(shaded), double(lit), 12.0);
    EXPECT_TRUE(Debug::Lines().empty()) << Debug::Lines().front();
  }
}

TEST_F(RenderGl, DemoScreenshotIsWritten) {
  // The fixture's renderer and window are closed first, in the same order as in TearDown, whose
  // resets then find null pointers and do nothing.
  renderer_.reset();
  window_.reset();
  const char* wanted = std::getenv("RAGBRAWL_RENDER_DEMO_PNG");
  // A variable that is set but empty counts as not set, and the picture goes to the temporary
  // folder.
  std::filesystem::path path = wanted && *wanted ? std::filesystem::path(wanted)
                                                 : std::filesystem::temp_directory_path() / "ragbrawl_render_demo.png";
  bool keep = wanted && *wanted;  // a full-size picture to look at; the check itself needs no more than a small one
  ASSERT_TRUE(keep ? RenderDemoScreenshot(path.string()) : RenderDemoScreenshot(path.string(), 480, 270));
  // A picture of nearly one colour would compress to far less, so the size shows that something
  // was drawn.
  EXPECT_GT(std::filesystem::file_size(path), 10000u);
  // Only the temporary picture is removed. One written to a requested path stays there.
  if (!keep) std::filesystem::remove(path);
}

}  // namespace
