#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/math.h"

struct Image;

// How a surface looks. Shared by every renderer that lists it (a change shows on all of them);
// MeshRenderer::material() hands out a renderer's own copy for per-object changes.
// Colours are sRGB 0..1.
class Material {
 public:
  Material() = default;
  explicit Material(std::string name, Color color = Color::White()) : name(std::move(name)), color(color) {}

  std::string name;
  Color color = Color::White();           // alpha below 1 draws blended
  Color emissionColor = Color::Black();  // added unlit (rgb)
  float smoothness = 0.3f;  // 0 matt .. 1 glossy
  float metallic = 0;
  bool transparent = false;  // blended even at alpha 1
  bool unlit = false;
  bool doubleSided = false;
  // Optional; multiplies the colour. The pixels are shared, not copied, by Clone.
  std::shared_ptr<const Image> mainTexture;

  static std::shared_ptr<Material> Create(std::string name, Color color = Color::White());
  std::shared_ptr<Material> Clone() const;

  // Reads a material description:
  //   {"kind": "material", "name": "...", "color": [r, g, b, a], "emission": [r, g, b],
  //    "smoothness": 0.2, "metallic": 0, "transparent": false, "unlit": false, "doubleSided": false}
  // Only "kind" is required. Null when the text is not a material: `notMaterial` is then true
  // for valid JSON of another kind (a mixer, say), and `why` says what is wrong otherwise.
  static std::shared_ptr<Material> FromJson(std::string_view json, std::string* why = nullptr,
                                            bool* notMaterial = nullptr);
};
