#pragma once
// Change detection for collider fields: a hash over the bytes of the values.
#include <cstring>
#include <initializer_list>

namespace PhysicsDetail {
inline unsigned long long HashFloats(std::initializer_list<float> values, unsigned long long seed = 1469598103934665603ull) {
  unsigned long long h = seed;
  for (float f : values) {
    unsigned int bits;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}
}  // namespace PhysicsDetail
