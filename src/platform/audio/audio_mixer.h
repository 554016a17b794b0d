#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One output group of a mixer. Its gain is its own volume times its parent's gain, so turning
// "Master" down turns every group under it down too.
class AudioMixerGroup {
 public:
  AudioMixerGroup(std::string name, std::shared_ptr<AudioMixerGroup> parent, float volumeDb);

  const std::string name;
  const std::shared_ptr<AudioMixerGroup> parent;

  float Volume() const { return volumeDb_; }  // decibels
  void SetVolume(float dB);                   // clamped to the mixer's range
  float Gain() const;                         // linear, parents included

 private:
  float volumeDb_ = 0;
};

// A mixer described by a small JSON file:
//   { "groups": [ {"name": "Master", "volume": 0}, {"name": "SFX", "parent": "Master"}, ... ],
//     "exposed": { "SFX": "SFX", "BGM": "BGM" } }
// Groups list parents before children; each exposed float parameter drives one group's volume.
class AudioMixer {
 public:
  static constexpr float kMinDecibels = -80.0f;  // and below: silence
  static constexpr float kMaxDecibels = 20.0f;

  // Bad files log a line and give null; bad entries inside a good file log and are skipped.
  static std::shared_ptr<AudioMixer> Load(const std::filesystem::path& path);
  static std::shared_ptr<AudioMixer> Parse(std::string_view json, std::string name);

  std::string name;

  std::shared_ptr<AudioMixerGroup> FindGroup(std::string_view groupName) const;
  const std::vector<std::shared_ptr<AudioMixerGroup>>& Groups() const { return groups_; }
  std::vector<std::string> ExposedParameters() const;

  // Sets an exposed parameter in decibels, clamped to [kMinDecibels, kMaxDecibels].
  // False (with a log line) for an unknown name or a value that is not a number.
  bool SetFloat(std::string_view parameter, float dB);
  bool GetFloat(std::string_view parameter, float& dB) const;

  static float DecibelsToLinear(float dB);      // kMinDecibels and below give exactly 0
  static float LinearToDecibels(float linear);  // 0 gives kMinDecibels

 private:
  std::vector<std::shared_ptr<AudioMixerGroup>> groups_;
  std::map<std::string, std::shared_ptr<AudioMixerGroup>, std::less<>> exposed_;
};
