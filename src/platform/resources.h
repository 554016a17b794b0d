#pragma once
// Assets loaded by the game's own paths ("声音\UI\钟声1"), found under the asset folder.
// A path of the wrong kind reads as not loaded. Loaded assets are shared and cached.
#include <memory>
#include <string_view>

class AudioClip;
class AudioMixer;
class Material;

struct Resources {
  template <class T>
  static std::shared_ptr<T> Load(std::string_view path);
  static void ClearCache();
};

template <>
std::shared_ptr<AudioClip> Resources::Load<AudioClip>(std::string_view path);
template <>
std::shared_ptr<AudioMixer> Resources::Load<AudioMixer>(std::string_view path);
template <>
std::shared_ptr<Material> Resources::Load<Material>(std::string_view path);
