#pragma once
#include <string>
#include <string_view>

// "F3", "B0": a stem and a number. Built by appending, because `"F" + std::to_string(i)` trips
// GCC 12's -Wrestrict false positive inside std::string in optimised builds.
inline std::string NumberedName(std::string_view stem, long long number) {
  std::string name(stem);
  name += std::to_string(number);
  return name;
}
