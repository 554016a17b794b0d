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
  // In double from the quaternion itself: near straight up or down the yaw and roll are ratios
  // of small matrix entries, which single precision cannot tell apart from noise.
  double w = qIn.w, x = qIn.x, y = qIn.y, z = qIn.z;
  const double n = std::sqrt(w * w + x * x + y * y + z * z);
  if (!(n > 0) || !std::isfinite(n)) return Vector3(0);  // the zero "reset" value reads as identity
  w /= n, x /= n, y /= n, z /= n;
  // Rotation matrix entries r<row><col> of R = Ry(yaw) * Rx(pitch) * Rz(roll).
  const double r00 = 1 - 2 * (y * y + z * z), r20 = 2 * (x * z - w * y);
  const double r02 = 2 * (x * z + w * y), r22 = 1 - 2 * (x * x + y * y);
  const double r10 = 2 * (x * y + w * z), r11 = 1 - 2 * (x * x + z * z);
  const double r12 = 2 * (y * z - w * x);  // -sin(pitch)
  // cos(pitch) from both pairs that carry it; far better conditioned than asin near +-90.
  const double cosPitch = std::sqrt(0.5 * (r02 * r02 + r22 * r22 + r10 * r10 + r11 * r11));
  const double pitch = std::atan2(-r12, cosPitch);
  double yaw, roll;
  // A true lock only: below this the pitch is 90 degrees to within the rounding of a float
  // quaternion (about 6e-5 degrees), yaw and roll turn about one axis and the roll goes into the yaw.
  if (cosPitch > 1e-6) {
    yaw = std::atan2(r02, r22);
    roll = std::atan2(r10, r11);
  } else {
    yaw = std::atan2(-r20, r00);
    roll = 0;
  }
  constexpr double toDeg = 57.29577951308232;
  return {Wrap360(static_cast<float>(pitch * toDeg)), Wrap360(static_cast<float>(yaw * toDeg)),
          Wrap360(static_cast<float>(roll * toDeg))};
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
