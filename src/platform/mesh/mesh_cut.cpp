/*
 * Cuts an indexed triangle mesh in two with a plane and caps both halves; it also measures volume
 * and centroid and projects texture coordinates. SplitByPlane sorts vertices by side, shares the
 * triangles out between two pieces, welds each piece's points to find edges without a partner, and
 * chains those into loops. TriangulateCap then joins holes to their outlines and clips ears. The
 * geometry helpers index vertices unchecked, so CheckMesh has to run before them. The cut's
 * tolerances all derive from LengthScale, so they follow the size and position of the mesh.
 */
#include "platform/mesh/mesh_cut.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/debug.h"

namespace {

using glm::dvec2;
using glm::dvec3;
using glm::vec2;
using glm::vec3;

bool Finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Checks that every index names a vertex and every vertex is finite; logs the first fault.
bool CheckMesh(const CutMesh& mesh, const char* who) {
  const std::size_t n = mesh.positions.size();
  for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
    if (mesh.indices[i] >= n) {
      Debug::Log(std::string(who) + ": index " + std::to_string(mesh.indices[i]) + " out of range (" +
                 std::to_string(n) + " vertices)");
      return false;
    }
  }
  for (const vec3& p : mesh.positions) {
    if (!Finite(p)) {
      Debug::Log(std::string(who) + ": vertex position is not finite");
      return false;
    }
  }
  // A stray tail is logged but does not fail the check, because TriangleCount rounds down: 7
  // indices give 2 triangles.
  if (mesh.indices.size() % 3 != 0)
    Debug::Log(std::string(who) + ": index count is not a multiple of 3; the tail is ignored");
  return true;
}

// Loops over triangles must use this count rather than the raw index count, or an incomplete tail
// would be read past its end.
std::size_t TriangleCount(const CutMesh& mesh) { return mesh.indices.size() / 3; }

// Signed volume relative to ref and its first moment; positive for counter-clockwise outward winding.
double SignedVolume(const CutMesh& mesh, dvec3* moment = nullptr) {
  if (mesh.indices.empty()) return 0.0;
  // Measuring from a vertex of the mesh rather than the origin keeps the terms small, so a small
  // mesh far from the origin does not lose its volume to cancellation.
  const dvec3 ref(mesh.positions[mesh.indices[0]]);
  double volume = 0.0;
  dvec3 sum(0.0);
  for (std::size_t t = 0; t < TriangleCount(mesh); ++t) {
    const dvec3 a = dvec3(mesh.positions[mesh.indices[3 * t]]) - ref;
    const dvec3 b = dvec3(mesh.positions[mesh.indices[3 * t + 1]]) - ref;
    const dvec3 c = dvec3(mesh.positions[mesh.indices[3 * t + 2]]) - ref;
    const double v = glm::dot(a, glm::cross(b, c)) / 6.0;
    volume += v;
    // A tetrahedron's centroid is the mean of its four corners; the fourth is ref, which is zero
    // here, hence a + b + c over 4.
    sum += v * (a + b + c) / 4.0;
  }
  if (moment) *moment = sum;
  return volume;
}

// Largest of the mesh's extent and its distance from the origin: the length unit for tolerances.
double LengthScale(const CutMesh& mesh) {
  if (mesh.indices.empty()) return 1.0;
  vec3 lo(mesh.positions[mesh.indices[0]]), hi(lo);
  for (uint32_t i : mesh.indices) {
    lo = glm::min(lo, mesh.positions[i]);
    hi = glm::max(hi, mesh.positions[i]);
  }
  const double s = std::max<double>({glm::length(hi - lo), glm::length(hi), glm::length(lo)});
  return s > 0.0 ? s : 1.0;
}

// Sums by vertex index, so vertices duplicated along a seam keep separate normals. Only positions
// and indices are read, which is why ApplyUvMapper may pass the mesh's own normals as the output.
void SmoothNormals(const CutMesh& mesh, std::vector<vec3>& normals) {
  std::vector<dvec3> sum(mesh.positions.size(), dvec3(0.0));
  const double flip = SignedVolume(mesh) < 0.0 ? -1.0 : 1.0;
  for (std::size_t t = 0; t < TriangleCount(mesh); ++t) {
    const uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    const dvec3 a(mesh.positions[i0]), b(mesh.positions[i1]), c(mesh.positions[i2]);
    // The cross product's length is twice the triangle's area, so large faces weigh more. The flip
    // makes normals point outward on a mesh wound inside out.
    const dvec3 area = glm::cross(b - a, c - a) * flip;
    sum[i0] += area;
    sum[i1] += area;
    sum[i2] += area;
  }
  normals.resize(mesh.positions.size());
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const double len = glm::length(sum[i]);
    // A vertex that no triangle uses, or whose faces cancel out, gets straight up instead of a
    // division by zero.
    normals[i] = len > 0.0 ? vec3(sum[i] / len) : vec3(0.0f, 1.0f, 0.0f);
  }
}

// Merges points closer than a tolerance, so that vertices duplicated for seams or computed twice
// along the cut line share one id.
class Welder {
 public:
  explicit Welder(double tolerance) : tol_(tolerance) {}

  // Returns the id of the first stored point found within the tolerance, else stores p. Stored
  // points never move, so matches do not chain: with points at 0, 0.9 and 1.8 tolerances along a
  // line, the second joins the first and the third gets its own id. The outcome therefore depends
  // on the order of the calls.
  uint32_t Add(const vec3& p) {
    const Cell c = CellOf(p);
    // Cells are one tolerance wide, so a point within reach lies in the same cell or a direct
    // neighbour; looking in p's own cell alone would miss pairs that straddle a border.
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto it = grid_.find(Cell{c.x + dx, c.y + dy, c.z + dz});
          if (it == grid_.end()) continue;
          for (uint32_t id : it->second)
            if (glm::length(dvec3(points[id]) - dvec3(p)) <= tol_) return id;
        }
    const auto id = static_cast<uint32_t>(points.size());
    points.push_back(p);
    grid_[c].push_back(id);
    return id;
  }

  std::vector<vec3> points;

 private:
  struct Cell {
    int64_t x, y, z;
    bool operator==(const Cell&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const Cell& c) const {
      const auto x = static_cast<uint64_t>(c.x), y = static_cast<uint64_t>(c.y), z = static_cast<uint64_t>(c.z);
      // Multiplied as unsigned, where overflow wraps; the same products on signed values would be
      // undefined.
      return std::hash<uint64_t>()(x * 73856093u ^ y * 19349663u ^ z * 83492791u);
    }
  };
  Cell CellOf(const vec3& p) const {
    return Cell{static_cast<int64_t>(std::floor(p.x / tol_)), static_cast<int64_t>(std::floor(p.y / tol_)),
                static_cast<int64_t>(std::floor(p.z / tol_))};
  }

  double tol_;
  std::unordered_map<Cell, std::vector<uint32_t>, CellHash> grid_;
};

// Keeps direction: the start goes in the high half and the end in the low half, so a to b and b to
// a differ. The outline search relies on that, while crossingIn orders the pair first to get one
// key per edge.
uint64_t EdgeKey(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// Twice the signed area of abc, positive when c lies left of the line from a to b: (0,0), (1,0),
// (0,1) gives 1. Tolerances compared with it are therefore areas, not lengths.
double Orient(const dvec2& a, const dvec2& b, const dvec2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Shoelace sum, positive for a counter-clockwise loop. The sign is what tells outlines from holes
// in TriangulateCap.
double SignedArea(const std::vector<dvec2>& pts, const std::vector<uint32_t>& loop) {
  double area = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const dvec2& a = pts[loop[i]];
    const dvec2& b = pts[loop[(i + 1) % loop.size()]];
    area += a.x * b.y - b.x * a.y;
  }
  return area * 0.5;
}

// Even-odd rule with a ray towards +x: each edge crossed to the right of p flips the answer.
bool InsidePolygon(const std::vector<dvec2>& pts, const std::vector<uint32_t>& loop, const dvec2& p) {
  bool inside = false;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const dvec2& a = pts[loop[i]];
    const dvec2& b = pts[loop[j]];
    // Testing one end with > and the other with its negation counts a corner shared by two edges
    // once, and skips horizontal edges, so the division never meets a zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// True when segments pq and rs touch anywhere other than at a shared end point.
bool SegmentsTouch(const dvec2& p, const dvec2& q, const dvec2& r, const dvec2& s, double eps) {
  // The comparison is exact because both segments take their points from the same array. Without
  // this exit each bridge candidate would be rejected by the edges that meet at its own ends.
  if (p == r || p == s || q == r || q == s) return false;
  const double d1 = Orient(p, q, r), d2 = Orient(p, q, s), d3 = Orient(r, s, p), d4 = Orient(r, s, q);
  // A proper crossing: the ends of each segment lie clearly on opposite sides of the other. The
  // near-collinear cases are left to onSegment.
  if (((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps)))
    return true;
  auto onSegment = [eps](const dvec2& a, const dvec2& b, const dvec2& c, double o) {
    return std::abs(o) <= eps && c.x >= std::min(a.x, b.x) && c.x <= std::max(a.x, b.x) &&
           c.y >= std::min(a.y, b.y) && c.y <= std::max(a.y, b.y);
  };
  return onSegment(p, q, r, d1) || onSegment(p, q, s, d2) || onSegment(r, s, p, d3) || onSegment(r, s, q, d4);
}

// Joins a hole to the polygon through a cut from the hole's rightmost vertex to the nearest polygon
// vertex it can see. blockers are the edges of holes not yet joined.
void BridgeHole(const std::vector<dvec2>& pts, std::vector<uint32_t>& poly, const std::vector<uint32_t>& hole,
                const std::vector<std::vector<uint32_t>>& blockers, double eps) {
  std::size_t m = 0;
  for (std::size_t i = 1; i < hole.size(); ++i)
    if (pts[hole[i]].x > pts[hole[m]].x) m = i;
  const dvec2 mp = pts[hole[m]];

  std::vector<std::size_t> order(poly.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return glm::length(pts[poly[a]] - mp) < glm::length(pts[poly[b]] - mp);
  });
  auto crosses = [&](const std::vector<uint32_t>& loop, const dvec2& a, const dvec2& b) {
    for (std::size_t i = 0; i < loop.size(); ++i)
      if (SegmentsTouch(a, b, pts[loop[i]], pts[loop[(i + 1) % loop.size()]], eps)) return true;
    return false;
  };
  // The fallback when no vertex is visible: the nearest one is used even though the cut then
  // crosses an edge, so the hole is still joined.
  std::size_t best = order.front();
  for (std::size_t k : order) {
    const dvec2 pp = pts[poly[k]];
    if (crosses(poly, mp, pp) || crosses(hole, mp, pp)) continue;
    bool blocked = false;
    for (const auto& other : blockers) blocked = blocked || crosses(other, mp, pp);
    if (blocked) continue;
    best = k;
    break;
  }
  // Goes out along the cut, round the hole and back, so both ends of the cut appear twice. An
  // outline A B C D joined at B to a hole whose rightmost vertex is h2 becomes A B h2 h0 h1 h2 B C
  // D: 4 + 3 + 2 = 9 entries.
  std::vector<uint32_t> joined(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  for (std::size_t i = 0; i <= hole.size(); ++i) joined.push_back(hole[(m + i) % hole.size()]);
  joined.push_back(poly[best]);
  joined.insert(joined.end(), poly.begin() + static_cast<std::ptrdiff_t>(best) + 1, poly.end());
  poly.swap(joined);
}

// Ear clipping of a polygon that may touch itself (bridged holes). Triangles keep the polygon's
// winding, whatever its sign, so caps follow the winding convention of the mesh.
void EarClip(const std::vector<dvec2>& pts, std::vector<uint32_t> poly, double eps,
             std::vector<uint32_t>& out) {
  const double sign = SignedArea(pts, poly) < 0.0 ? -1.0 : 1.0;
  std::size_t i = 0;
  std::size_t misses = 0;
  while (poly.size() > 3) {
    const std::size_t n = poly.size();
    i %= n;
    const uint32_t a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n];
    const dvec2 pa = pts[a], pb = pts[b], pc = pts[c];
    bool ear = Orient(pa, pb, pc) * sign > eps;
    for (std::size_t k = 0; ear && k < n; ++k) {
      const dvec2 p = pts[poly[k]];
      // Bridged vertices occur twice at the same position. Compared by index, the twin of a corner
      // would count as a point inside the ear and block it.
      if (p == pa || p == pb || p == pc) continue;
      if (Orient(pa, pb, p) * sign >= -eps && Orient(pb, pc, p) * sign >= -eps && Orient(pc, pa, p) * sign >= -eps)
        ear = false;
    }
    // A polygon left with no clean ear is degenerate (collinear runs); clip anyway so the cap stays closed.
    if (ear || misses >= n) {
      out.insert(out.end(), {a, b, c});
      poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i));
      misses = 0;
    } else {
      ++i;
      ++misses;
    }
  }
  if (poly.size() == 3) out.insert(out.end(), {poly[0], poly[1], poly[2]});
}

// Triangulates the cut outline: loops of welded ids, already oriented as the cap. Returns
// triangles of welded ids.
std::vector<uint32_t> TriangulateCap(const std::vector<vec3>& points, const std::vector<std::vector<uint32_t>>& loops,
                                     const vec3& planePoint, const vec3& normal, double scale) {
  const dvec3 n(normal);
  // Crosses with an axis that is not close to n. For a unit n with |x| below 0.9 the product is at
  // least about 0.43 long, so normalising is sound. With v = n x u, counter-clockwise in the plane
  // means facing along n.
  const dvec3 u = glm::normalize(std::abs(n.x) < 0.9 ? glm::cross(n, dvec3(1, 0, 0)) : glm::cross(n, dvec3(0, 1, 0)));
  const dvec3 v = glm::cross(n, u);
  std::vector<dvec2> pts(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const dvec3 d = dvec3(points[i]) - dvec3(planePoint);
    pts[i] = dvec2(glm::dot(d, u), glm::dot(d, v));
  }
  const double eps = 1e-12 * scale * scale;

  std::vector<double> areas(loops.size());
  std::size_t largest = 0;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    areas[i] = SignedArea(pts, loops[i]);
    if (std::abs(areas[i]) > std::abs(areas[largest])) largest = i;
  }
  // The loop with the largest area is taken as an outline, and its sign defines what an outline
  // is; loops of the opposite sign are holes. This holds for either winding of the mesh.
  const double outerSign = areas.empty() || areas[largest] >= 0.0 ? 1.0 : -1.0;

  std::vector<std::size_t> outers;
  std::vector<std::vector<std::size_t>> holesOf(loops.size());
  std::vector<uint32_t> out;
  // Loops with next to no area count as outlines too, so their edges still get triangles, but they
  // can never own a hole.
  for (std::size_t i = 0; i < loops.size(); ++i)
    if (areas[i] * outerSign > 0.0 || std::abs(areas[i]) <= eps) outers.push_back(i);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (areas[i] * outerSign > 0.0 || std::abs(areas[i]) <= eps) continue;
    // The middle of an edge rather than a corner, since a corner may be shared with an outline and
    // would then lie on its border.
    const dvec2 probe = (pts[loops[i][0]] + pts[loops[i][1]]) * 0.5;
    std::size_t owner = loops.size();
    // Picks the smallest outline around the hole. With outlines of area 100 and 4, one nested in
    // the other, a hole inside the inner one goes to the 4.
    for (std::size_t o : outers)
      if (std::abs(areas[o]) > eps && InsidePolygon(pts, loops[o], probe) &&
          (owner == loops.size() || std::abs(areas[o]) < std::abs(areas[owner])))
        owner = o;
    if (owner == loops.size()) {
      Debug::Log("SplitByPlane: a hole in the cut outline lies outside every outline; it is left open");
      continue;
    }
    holesOf[owner].push_back(i);
  }
  for (std::size_t o : outers) {
    auto& holes = holesOf[o];
    auto maxX = [&](std::size_t h) {
      double x = -INFINITY;
      for (uint32_t id : loops[h]) x = std::max(x, pts[id].x);
      return x;
    };
    // Rightmost hole first; those not yet joined are passed as blockers, so that a cut does not
    // run through a hole whose turn is still to come.
    std::sort(holes.begin(), holes.end(), [&](std::size_t a, std::size_t b) { return maxX(a) > maxX(b); });
    std::vector<uint32_t> poly = loops[o];
    for (std::size_t h = 0; h < holes.size(); ++h) {
      std::vector<std::vector<uint32_t>> blockers;
      for (std::size_t k = h + 1; k < holes.size(); ++k) blockers.push_back(loops[holes[k]]);
      BridgeHole(pts, poly, loops[holes[h]], blockers, eps);
    }
    EarClip(pts, poly, eps, out);
  }
  return out;
}

// One half under construction. fromVertex maps a source vertex to its copy here, -1 until copied;
// fromEdge maps a cut source edge to the point made on it, so neighbouring triangles share that
// point.
struct Piece {
  CutMesh mesh;
  std::vector<int64_t> fromVertex;
  std::unordered_map<uint64_t, uint32_t> fromEdge;
};

}  // namespace

// Returns the piece in front of the plane first, then the one behind. There is no result when the
// plane or mesh is unusable, the mesh has no triangles, or nothing lies clearly on one of the two
// sides.
std::optional<std::pair<CutMesh, CutMesh>> SplitByPlane(const CutMesh& mesh, const vec3& planePoint,
                                                        const vec3& planeNormal, const UvMapper& capUv) {
  if (!Finite(planePoint) || !Finite(planeNormal) || glm::length(planeNormal) <= 1e-12f) {
    Debug::Log("SplitByPlane: the plane needs a finite point and a non-zero normal");
    return std::nullopt;
  }
  if (!CheckMesh(mesh, "SplitByPlane") || TriangleCount(mesh) == 0) return std::nullopt;
  const vec3 n = glm::normalize(planeNormal);
  const std::size_t vertexCount = mesh.positions.size();

  std::vector<vec3> normals = mesh.normals;
  if (normals.size() != vertexCount) {
    if (!normals.empty()) Debug::Log("SplitByPlane: normal count differs from vertex count; normals recomputed");
    SmoothNormals(mesh, normals);
  }
  std::vector<vec2> uvs = mesh.uvs;
  if (uvs.size() != vertexCount) {
    if (!uvs.empty()) Debug::Log("SplitByPlane: uv count differs from vertex count; uvs cleared");
    uvs.assign(vertexCount, vec2(0.0f));
  }

  const double scale = LengthScale(mesh);
  const double snap = 1e-6 * scale;
  std::vector<double> dist(vertexCount, 0.0);
  std::vector<int> side(vertexCount, 0);
  bool anyFront = false, anyBack = false;
  for (uint32_t i : mesh.indices) {
    const double d = glm::dot(dvec3(mesh.positions[i]) - dvec3(planePoint), dvec3(n));
    // Vertices within the snap distance count as lying on the plane. A crossing is then made only
    // between ends more than two snaps apart, which avoids needle triangles and keeps the division
    // in crossingIn away from zero.
    side[i] = d > snap ? 1 : (d < -snap ? -1 : 0);
    dist[i] = side[i] == 0 ? 0.0 : d;
    anyFront = anyFront || side[i] > 0;
    anyBack = anyBack || side[i] < 0;
  }
  if (!anyFront || !anyBack) return std::nullopt;
  // Faces lying in the plane go to the piece they close; which side that is depends on the winding.
  const double winding = SignedVolume(mesh) < 0.0 ? -1.0 : 1.0;

  Piece pieces[2];  // 0: in front of the plane, 1: behind it
  for (Piece& p : pieces) p.fromVertex.assign(vertexCount, -1);

  auto vertexIn = [&](Piece& p, uint32_t i) {
    if (p.fromVertex[i] < 0) {
      p.fromVertex[i] = static_cast<int64_t>(p.mesh.positions.size());
      p.mesh.positions.push_back(mesh.positions[i]);
      p.mesh.normals.push_back(normals[i]);
      p.mesh.uvs.push_back(uvs[i]);
    }
    return static_cast<uint32_t>(p.fromVertex[i]);
  };
  auto crossingIn = [&](Piece& p, uint32_t a, uint32_t b) {
    // Always interpolate from the lower index, so both pieces get bit-identical points.
    if (a > b) std::swap(a, b);
    const uint64_t key = EdgeKey(a, b);
    auto it = p.fromEdge.find(key);
    if (it != p.fromEdge.end()) return it->second;
    // Distances of 3 and -1 give t = 3 / 4, three quarters of the way from a to b.
    const float t = static_cast<float>(dist[a] / (dist[a] - dist[b]));
    const auto id = static_cast<uint32_t>(p.mesh.positions.size());
    p.mesh.positions.push_back(glm::mix(mesh.positions[a], mesh.positions[b], t));
    const vec3 nm = glm::mix(normals[a], normals[b], t);
    p.mesh.normals.push_back(glm::length(nm) > 0.0f ? glm::normalize(nm) : normals[a]);
    p.mesh.uvs.push_back(glm::mix(uvs[a], uvs[b], t));
    p.fromEdge.emplace(key, id);
    return id;
  };

  for (std::size_t t = 0; t < TriangleCount(mesh); ++t) {
    const uint32_t tri[3] = {mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
    if (side[tri[0]] == 0 && side[tri[1]] == 0 && side[tri[2]] == 0) {
      const vec3 &a = mesh.positions[tri[0]], &b = mesh.positions[tri[1]], &c = mesh.positions[tri[2]];
      // A face in the plane whose outward normal points along n has the solid behind it, so it
      // closes the back piece; otherwise it closes the front one.
      const double facing = glm::dot(dvec3(glm::cross(b - a, c - a)), dvec3(n)) * winding;
      Piece& p = pieces[facing > 0.0 ? 1 : 0];
      for (uint32_t i : tri) p.mesh.indices.push_back(vertexIn(p, i));
      continue;
    }
    // Walks the triangle once per side, keeping corners on that side or on the plane and adding a
    // point where an edge crosses. With one corner in front and two behind, the front gets 3
    // points and the back 4, so one and two triangles.
    for (int k = 0; k < 2; ++k) {
      const int sign = k == 0 ? 1 : -1;
      Piece& p = pieces[k];
      uint32_t poly[4];
      int count = 0;
      for (int e = 0; e < 3; ++e) {
        const uint32_t a = tri[e], b = tri[(e + 1) % 3];
        if (side[a] * sign >= 0) poly[count++] = vertexIn(p, a);
        if (side[a] * side[b] < 0) poly[count++] = crossingIn(p, a, b);
      }
      // The clipped polygon is convex, so a fan keeps the winding. A triangle that merely touches
      // the plane leaves fewer than 3 points on the far side and emits nothing there, though its
      // touching vertices have been copied.
      for (int j = 1; j + 1 < count; ++j) p.mesh.indices.insert(p.mesh.indices.end(), {poly[0], poly[j], poly[j + 1]});
    }
  }

  // Wider than the snap distance because a vertex counted as on the plane may already be one snap
  // off it, and welding can move it by another.
  const double planeTol = 4.0 * snap;
  for (int k = 0; k < 2; ++k) {
    CutMesh& piece = pieces[k].mesh;
    const vec3 capNormal = k == 0 ? -n : n;
    Welder welder(snap);
    std::vector<uint32_t> weld(piece.positions.size());
    for (std::size_t i = 0; i < weld.size(); ++i) weld[i] = welder.Add(piece.positions[i]);

    // Drop slivers that welding collapsed, then find the half-edges nobody matches: the cut outline.
    std::vector<uint32_t> kept;
    std::unordered_map<uint64_t, int> open;
    for (std::size_t t = 0; t < TriangleCount(piece); ++t) {
      const uint32_t* tri = &piece.indices[3 * t];
      const uint32_t w[3] = {weld[tri[0]], weld[tri[1]], weld[tri[2]]};
      // Compares welded ids, since a sliver's corners can have distinct indices at nearly the same
      // place. Left in, it would add false edges to the outline.
      if (w[0] == w[1] || w[1] == w[2] || w[2] == w[0]) continue;
      kept.insert(kept.end(), tri, tri + 3);
      for (int e = 0; e < 3; ++e) {
        const uint32_t a = w[e], b = w[(e + 1) % 3];
        auto back = open.find(EdgeKey(b, a));
        // Each half-edge cancels one running the other way. Triangles 0 1 2 and 2 1 3 cancel 1 to
        // 2 against 2 to 1 and leave the four outer edges open.
        if (back != open.end()) {
          if (--back->second == 0) open.erase(back);
        } else {
          ++open[EdgeKey(a, b)];
        }
      }
    }
    piece.indices.swap(kept);

    auto onPlane = [&](uint32_t id) {
      return std::abs(glm::dot(dvec3(welder.points[id]) - dvec3(planePoint), dvec3(n))) <= planeTol;
    };
    // The cap runs against the outline's half-edges.
    std::unordered_multimap<uint32_t, uint32_t> next;
    for (const auto& [key, count] : open) {
      const auto a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key & 0xffffffffu);
      // Open edges away from the plane are gaps the source mesh already had; they are not part of
      // the cut and get no cap.
      if (!onPlane(a) || !onPlane(b)) continue;
      for (int c = 0; c < count; ++c) next.emplace(b, a);
    }
    std::vector<std::vector<uint32_t>> loops;
    bool broken = false;
    // Each step erases the edge it follows, so the walk ends even on tangled input. A chain that
    // stops before returning to its start is dropped, as is a loop of fewer than 3 points.
    while (!next.empty()) {
      auto first = next.begin();
      const uint32_t start = first->first;
      uint32_t cur = first->second;
      next.erase(first);
      std::vector<uint32_t> loop{start};
      while (cur != start) {
        auto step = next.find(cur);
        if (step == next.end()) {
          broken = true;
          break;
        }
        loop.push_back(cur);
        cur = step->second;
        next.erase(step);
      }
      if (cur == start && loop.size() >= 3) loops.push_back(std::move(loop));
    }
    if (broken) Debug::Log("SplitByPlane: the cut outline is not closed (open mesh?); the cap has gaps");

    const std::vector<uint32_t> capTris = TriangulateCap(welder.points, loops, planePoint, capNormal, scale);
    std::unordered_map<uint32_t, uint32_t> capVertex;
    // Built from n rather than capNormal, so both caps get the same default coordinates at the
    // same point, measured in mesh units from planePoint.
    const vec3 u = glm::normalize(std::abs(n.x) < 0.9f ? glm::cross(n, vec3(1, 0, 0)) : glm::cross(n, vec3(0, 1, 0)));
    const vec3 v = glm::cross(n, u);
    for (uint32_t id : capTris) {
      // Cap vertices are new ones, appended after the rest, because the wall vertices at the same
      // places carry other normals and coordinates; sharing them would smooth the sharp edge away.
      auto [it, fresh] = capVertex.try_emplace(id, static_cast<uint32_t>(piece.positions.size()));
      if (fresh) {
        const vec3 p = welder.points[id];
        piece.positions.push_back(p);
        piece.normals.push_back(capNormal);
        piece.uvs.push_back(capUv ? capUv(p, capNormal) : vec2(glm::dot(p - planePoint, u), glm::dot(p - planePoint, v)));
      }
      piece.indices.push_back(it->second);
    }
  }
  return std::make_pair(std::move(pieces[0].mesh), std::move(pieces[1].mesh));
}

float Volume(const CutMesh& mesh) {
  if (!CheckMesh(mesh, "Volume")) return 0.0f;
  return static_cast<float>(std::abs(SignedVolume(mesh)));
}

// Works for either winding, since moment and volume change sign together.
vec3 Centroid(const CutMesh& mesh) {
  if (!CheckMesh(mesh, "Centroid") || mesh.indices.empty()) return vec3(0.0f);
  dvec3 moment;
  const double volume = SignedVolume(mesh, &moment);
  const double scale = LengthScale(mesh);
  if (std::abs(volume) > 1e-12 * scale * scale * scale)
    return vec3(dvec3(mesh.positions[mesh.indices[0]]) + moment / volume);
  // Flat or nearly volumeless meshes fall back to the mean over the indices, where a vertex counts
  // once for each use.
  dvec3 sum(0.0);
  for (uint32_t i : mesh.indices) sum += dvec3(mesh.positions[i]);
  return vec3(sum / static_cast<double>(mesh.indices.size()));
}

// Returns the offset taken away; adding it to the positions, or to the object's placement in mesh
// space, puts the mesh back where it was.
vec3 Recentre(CutMesh& mesh) {
  const vec3 centre = Centroid(mesh);
  for (vec3& p : mesh.positions) p -= centre;
  return centre;
}

UvMapper TargetUvMapper(const glm::mat4& meshToWorld, const glm::mat4& targetToWorld, float scale) {
  glm::mat4 toTarget = meshToWorld;
  if (std::abs(glm::determinant(targetToWorld)) > 1e-12f) {
    toTarget = glm::inverse(targetToWorld) * meshToWorld;
  } else {
    Debug::Log("TargetUvMapper: the target transform is singular; mapping in world space");
  }
  glm::mat3 normalMatrix(1.0f);
  if (std::abs(glm::determinant(glm::mat3(toTarget))) > 1e-12f) {
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
    // which could otherwise make the wrong axis dominant.
    normalMatrix = glm::transpose(glm::inverse(glm::mat3(toTarget)));
  } else {
    Debug::Log("TargetUvMapper: the mesh transform is singular; normals taken as they are");
  }
  // Captures by value, so the mapper stays valid after the arguments are gone.
  return [toTarget, normalMatrix, scale](const vec3& position, const vec3& normal) {
    const vec3 p = vec3(toTarget * glm::vec4(position, 1.0f));
    const vec3 a = glm::abs(normalMatrix * normal);
    vec2 uv;
    // Drops the axis the normal leans to most; ties go to x, then y. Normal (0,1,0) at (2,5,3)
    // with scale 0.5 gives (1, 1.5).
    if (a.x >= a.y && a.x >= a.z)
      uv = vec2(p.z, p.y);
    else if (a.y >= a.z)
      uv = vec2(p.x, p.z);
    else
      uv = vec2(p.x, p.y);
    return uv * scale;
  };
}

UvMapper WorldUvMapper(const glm::mat4& meshToWorld, float scale) {
  return TargetUvMapper(meshToWorld, glm::mat4(1.0f), scale);
}

// Vertices before firstVertex keep the coordinates they have, or get zero where they had none, so
// a caller can remap just the vertices at the end.
void ApplyUvMapper(CutMesh& mesh, const UvMapper& mapper, std::size_t firstVertex) {
  if (!mapper) {
    Debug::Log("ApplyUvMapper: no mapper given");
    return;
  }
  if (mesh.normals.size() != mesh.positions.size()) {
    Debug::Log("ApplyUvMapper: normal count differs from vertex count; normals recomputed");
    if (!CheckMesh(mesh, "ApplyUvMapper")) return;
    SmoothNormals(mesh, mesh.normals);
  }
  mesh.uvs.resize(mesh.positions.size(), vec2(0.0f));
  for (std::size_t i = firstVertex; i < mesh.positions.size(); ++i) mesh.uvs[i] = mapper(mesh.positions[i], mesh.normals[i]);
}
