/*
 * Creates, copies and parses materials. FromJson checks the text and its kind, then fills a
 * default material field by field through the Read helpers. These share one convention: an absent
 * key succeeds and leaves the default, while a wrong type sets `why` and returns false. The first
 * failure ends the parse with null, so a half-read material does not reach the caller.
 */
#include "platform/render/material.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/render/image.h"

namespace {

bool ReadFloat(const nlohmann::json& j, const char* key, float& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number() || !std::isfinite(it->get<double>())) {
    why = std::string("\"") + key + "\" is not a number";
    return false;
  }
  out = it->get<float>();
  return true;
}

bool ReadBool(const nlohmann::json& j, const char* key, bool& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) {
    why = std::string("\"") + key + "\" is not true or false";
    return false;
  }
  out = it->get<bool>();
  return true;
}

// [r, g, b] or [r, g, b, a], each 0..1.
bool ReadColor(const nlohmann::json& j, const char* key, Color& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_array() || it->size() < 3 || it->size() > 4) {
    why = std::string("\"") + key + "\" is not a list of 3 or 4 numbers";
    return false;
  }
  // Alpha starts from the current value, so a list of three keeps it.
  float c[4] = {0, 0, 0, out.a};
  for (size_t i = 0; i < it->size(); ++i) {
    const auto& v = (*it)[i];
    if (!v.is_number() || !std::isfinite(v.get<double>())) {
      why = std::string("\"") + key + "\" holds something that is not a number";
      return false;
    }
    // Out-of-range channels are clamped, not refused: [2, -1, 0.5] becomes (1, 0, 0.5).
    c[i] = Math::Clamp01(v.get<float>());
  }
  // Written only once each entry has passed, so a bad list leaves `out` untouched.
  out = Color(c[0], c[1], c[2], c[3]);
  return true;
}

}  // namespace

std::shared_ptr<Material> Material::Create(std::string name, Color color) {
  return std::make_shared<Material>(std::move(name), color);
}

// Uses the copy constructor, so a field added to the class is cloned without a change here.
std::shared_ptr<Material> Material::Clone() const { return std::make_shared<Material>(*this); }

std::shared_ptr<Material> Material::FromJson(std::string_view text, std::string* whyOut, bool* notMaterial) {
  if (notMaterial) *notMaterial = false;
  std::string why;
  auto fail = [&](std::string reason) -> std::shared_ptr<Material> {
    if (whyOut) *whyOut = std::move(reason);
    return nullptr;
  };
  // The last argument turns exceptions off; bad text comes back as a discarded value instead.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail("not valid JSON");
  auto kind = j.is_object() ? j.find("kind") : j.end();
  // The order of these tests matters: `*kind` may be read only when the key was found.
  if (!j.is_object() || kind == j.end() || *kind != "material") {
    // Set only here, so a caller can tell another kind of asset from broken JSON or a bad field.
    if (notMaterial) *notMaterial = true;
    return fail("not a material");
  }
  auto m = std::make_shared<Material>();
  if (auto it = j.find("name"); it != j.end()) {
    if (!it->is_string()) return fail("\"name\" is not a string");
    m->name = it->get<std::string>();
  }
  // The chain stops at the first bad field, so `why` describes that one.
  if (!ReadColor(j, "color", m->color, why) || !ReadColor(j, "emission", m->emissionColor, why) ||
      !ReadFloat(j, "smoothness", m->smoothness, why) || !ReadFloat(j, "metallic", m->metallic, why) ||
      !ReadBool(j, "transparent", m->transparent, why) || !ReadBool(j, "unlit", m->unlit, why) ||
      !ReadBool(j, "doubleSided", m->doubleSided, why))
    return fail(why);
  // A smoothness of 1.5 is accepted and becomes 1.
  m->smoothness = Math::Clamp01(m->smoothness);
  m->metallic = Math::Clamp01(m->metallic);
  return m;
}
