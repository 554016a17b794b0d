#include "platform/math.h"

#include <algorithm>
#include <cmath>

namespace Math {

Quaternion AngleAxis(float degrees, const Vector3& axis) {
  const Vector3 n = Normalize(axis);
  if (SqrMagnitude(n) == 0) return Identity();
  return glm::angleAxis(degrees * kDeg2Rad, n);
}

Quaternion Euler(const Vector3& d) {
  // Z first, then X, then Y: q = qY * qX * qZ.
  return AngleAxis(d.y, Up()) * AngleAxis(d.x, Right()) * AngleAxis(d.z, Forward());
}

static float Wrap360(float deg) {
  float r = std::fmod(deg, 360.f);
  if (r < 0) r += 360.f;
  if (r >= 360.f - 1e-4f) r = 0;
  return r;
}

Vector3 EulerAngles(const Quaternion& qIn) {
  const glm::mat3 m = glm::mat3_cast(Normalized(qIn));  // column-major: m[col][row]
  const float m12 = m[2][1], m10 = m[0][1], m11 = m[1][1], m02 = m[2][0], m22 = m[2][2];
  float x = std::asin(std::clamp(-m12, -1.f, 1.f));
  float y, z;
  if (std::abs(m12) < 0.9999f) {
    y = std::atan2(m02, m22);
    z = std::atan2(m10, m11);
  } else {  // gimbal lock: put everything into yaw
    const float m00 = m[0][0], m20 = m[0][2];
    y = std::atan2(-m20, m00);
    z = 0;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quaternion LookRotation(const Vector3& forwardIn, const Vector3& upIn) {
  Vector3 f = Normalize(forwardIn);
  if (SqrMagnitude(f) == 0) return Identity();
  Vector3 r = glm::cross(upIn, f);
  if (SqrMagnitude(r) < 1e-12f) {  // up parallel to forward: any perpendicular will do
    r = glm::cross(std::abs(f.y) < 0.9f ? Up() : Right(), f);
  }
  r = Normalize(r);
  const Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: the rotated X, Y and Z axes
  return glm::normalize(glm::quat_cast(m));
}

Quaternion FromToRotation(const Vector3& a, const Vector3& b) {
  const Vector3 na = Normalize(a), nb = Normalize(b);
  if (SqrMagnitude(na) == 0 || SqrMagnitude(nb) == 0) return Identity();
  const float d = glm::dot(na, nb);
  if (d > 0.999999f) return Identity();
  if (d < -0.999999f) {
    Vector3 axis = glm::cross(Right(), na);
    if (SqrMagnitude(axis) < 1e-6f) axis = glm::cross(Up(), na);
    return AngleAxis(180.f, axis);
  }
  const Vector3 c = glm::cross(na, nb);
  return glm::normalize(Quaternion(1 + d, c.x, c.y, c.z));
}

float Angle(const Quaternion& a, const Quaternion& b) {
  const float d = std::min(std::abs(glm::dot(Normalized(a), Normalized(b))), 1.f);
  return d > 1.f - 1e-6f ? 0.f : 2.f * std::acos(d) * kRad2Deg;
}

float Angle(const Vector3& a, const Vector3& b) {
  const float den = std::sqrt(SqrMagnitude(a) * SqrMagnitude(b));
  if (den < 1e-15f) return 0;
  return std::acos(std::clamp(glm::dot(a, b) / den, -1.f, 1.f)) * kRad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  const float a = Angle(from, to);
  return glm::dot(axis, glm::cross(from, to)) < 0 ? -a : a;
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
  return glm::normalize(glm::slerp(Normalized(a), Normalized(b), Clamp01(t)));
}

Quaternion Lerp(const Quaternion& a, const Quaternion& bIn, float t) {
  t = Clamp01(t);
  Quaternion b = bIn;
  if (glm::dot(a, b) < 0) b = -b;
  return Normalized(Quaternion(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                               a.z + (b.z - a.z) * t));
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  const float angle = Angle(from, to);
  if (angle == 0) return Normalized(to);
  return Slerp(from, to, std::min(1.f, maxDegrees / angle));
}

bool IsZero(const Quaternion& q) { return q.w == 0 && q.x == 0 && q.y == 0 && q.z == 0; }

Quaternion Normalized(const Quaternion& q) {
  const float len2 = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  if (len2 < 1e-20f || !std::isfinite(len2)) return Identity();
  return q / std::sqrt(len2);
}

Quaternion Inverse(const Quaternion& q) { return glm::inverse(Normalized(q)); }

Vector3 Normalize(const Vector3& v) {
  const float l = glm::length(v);
  return l > 1e-5f ? v / l : Vector3(0);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& n) {
  const float n2 = SqrMagnitude(n);
  if (n2 < 1e-15f) return v;
  return v - n * (glm::dot(v, n) / n2);
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
  const float l = glm::length(v);
  return l > maxLength && l > 0 ? v * (maxLength / l) : v;
}

Vector3 MoveTowards(const Vector3& from, const Vector3& to, float maxDelta) {
  const Vector3 d = to - from;
  const float l = glm::length(d);
  if (l <= maxDelta || l == 0) return to;
  return from + d / l * maxDelta;
}

float MoveTowards(float from, float to, float maxDelta) {
  if (std::abs(to - from) <= maxDelta) return to;
  return from + (to > from ? maxDelta : -maxDelta);
}

float Repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.f, length); }

float DeltaAngle(float a, float b) {
  float d = Repeat(b - a, 360.f);
  if (d > 180.f) d -= 360.f;
  return d;
}

}  // namespace Math
