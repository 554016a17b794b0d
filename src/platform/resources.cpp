/*
 * Loads sounds and mixers by path and keeps them in one map per type, so later requests for the
 * same path share one object.
 */
#include "platform/resources.h"

#include <map>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/resource_path.h"

namespace {
std::map<std::string, std::shared_ptr<AudioClip>> g_clips;
std::map<std::string, std::shared_ptr<AudioMixer>> g_mixers;

template <class T, class F>
std::shared_ptr<T> Cached(std::map<std::string, std::shared_ptr<T>>& cache, std::string_view path,
                          ResourceKind kind, F&& load) {
  // The key is the path as written, so "a\b" and "a/b" are cached separately.
  const std::string key(path);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto file = ResourcePath::Find(path, kind);
  if (!file) return nullptr;
  auto loaded = load(*file);
  // Failures are not stored, so the next request tries the file again.
  if (loaded) cache[key] = loaded;
  return loaded;
}
}  // namespace

template <>
std::shared_ptr<AudioClip> Resources::Load<AudioClip>(std::string_view path) {
  return Cached(g_clips, path, ResourceKind::Sound, [](const auto& f) { return AudioClip::Load(f); });
}

template <>
std::shared_ptr<AudioMixer> Resources::Load<AudioMixer>(std::string_view path) {
  return Cached(g_mixers, path, ResourceKind::AudioMixer, [](const auto& f) { return AudioMixer::Load(f); });
}

// Drops only the cache's own references; an asset held elsewhere lives on.
void Resources::ClearCache() {
  g_clips.clear();
  g_mixers.clear();
}
