#pragma once
// Vectors, quaternions and the angle helpers the game uses. Angles are degrees at every API.
// World axes: +X right, +Y up, +Z forward; Euler angles apply Z, then X, then Y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;  // glm order: (w, x, y, z)
using Matrix4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

namespace Math {
constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

inline Vector3 Forward() { return {0, 0, 1}; }
inline Vector3 Up() { return {0, 1, 0}; }
inline Vector3 Right() { return {1, 0, 0}; }
inline Quaternion Identity() { return Quaternion(1, 0, 0, 0); }

Quaternion Euler(const Vector3& degrees);
inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3(x, y, z)); }
// Euler angles of q in [0, 360), in the Z-X-Y convention.
Vector3 EulerAngles(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Rotation whose +Z looks along forward and whose +Y is as close to up as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Up());
Quaternion FromToRotation(const Vector3& from, const Vector3& to);
float Angle(const Quaternion& a, const Quaternion& b);
float Angle(const Vector3& a, const Vector3& b);
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
// A zero quaternion (the rig's "reset" value) reads as the identity.
Quaternion Normalized(const Quaternion& q);
bool IsZero(const Quaternion& q);
Quaternion Inverse(const Quaternion& q);

inline bool ApproxEqual(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  return glm::dot(d, d) < 1e-10f;
}
inline float Magnitude(const Vector3& v) { return glm::length(v); }
inline float SqrMagnitude(const Vector3& v) { return glm::dot(v, v); }
Vector3 Normalize(const Vector3& v);  // zero stays zero
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
Vector3 ProjectOnPlane(const Vector3& v, const Vector3& normal);
Vector3 ClampMagnitude(const Vector3& v, float maxLength);
Vector3 MoveTowards(const Vector3& from, const Vector3& to, float maxDelta);

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
float MoveTowards(float from, float to, float maxDelta);
float DeltaAngle(float a, float b);
float Repeat(float t, float length);
}  // namespace Math
