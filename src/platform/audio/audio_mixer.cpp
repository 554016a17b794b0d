/*
 * Turns a JSON description into a tree of volume groups and does the decibel arithmetic for it.
 * Load reads the text and hands it to Parse, which builds the groups in list order and then ties
 * exposed parameter names to them. SetFloat and GetFloat reach a group through those names; the
 * group object is the same one FindGroup gives out, so a new level shows in the next Gain call.
 */
#include "platform/audio/audio_mixer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/debug.h"

namespace {
float ClampDb(float dB) { return std::clamp(dB, AudioMixer::kMinDecibels, AudioMixer::kMaxDecibels); }
}  // namespace

AudioMixerGroup::AudioMixerGroup(std::string name_, std::shared_ptr<AudioMixerGroup> parent_,
                                 float volumeDb)
    : name(std::move(name_)), parent(std::move(parent_)) {
  SetVolume(volumeDb);
}

// NaN is replaced before the clamp, since std::clamp would let it through; 0 dB leaves the level
// unchanged.
void AudioMixerGroup::SetVolume(float dB) { volumeDb_ = std::isnan(dB) ? 0.0f : ClampDb(dB); }

// Walks up to the root on every call and caches nothing, so a change to a parent counts at once.
// With -20 dB here and -20 dB on a root parent, 0.1 * 0.1 gives 0.01, the same as -40 dB.
float AudioMixerGroup::Gain() const {
  const float own = AudioMixer::DecibelsToLinear(volumeDb_);
  return parent ? own * parent->Gain() : own;
}

float AudioMixer::DecibelsToLinear(float dB) {
  // The negated test also catches NaN, which compares false with everything. Without this line -80
  // dB would come out as 0.0001, not silence.
  if (!(dB > kMinDecibels)) return 0.0f;
  return std::pow(10.0f, std::min(dB, kMaxDecibels) / 20.0f);
}

float AudioMixer::LinearToDecibels(float linear) {
  // Zero, negative and NaN input stop here, before the logarithm. Past it, 0.5 gives about -6 dB,
  // and anything over 10 is held at 20 dB.
  if (!(linear > 0.0f)) return kMinDecibels;
  return ClampDb(20.0f * std::log10(linear));
}

std::shared_ptr<AudioMixer> AudioMixer::Load(const std::filesystem::path& path) {
  std::string text;
  std::string error;
  const auto result = AtomicFile::Read(path, text, error, 1u << 20);
  if (result != AtomicFile::ReadResult::Ok) {
    Debug::Log("AudioMixer: cannot load " + path.string() + ": " +
               (result == AtomicFile::ReadResult::Missing ? std::string("no such file") : error));
    return nullptr;
  }
  return Parse(text, path.stem().string());
}

std::shared_ptr<AudioMixer> AudioMixer::Parse(std::string_view json, std::string name) {
  // The false turns exceptions off: broken JSON comes back as a discarded value, which is tested
  // first below.
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("groups") ||
      !doc["groups"].is_array()) {
    Debug::Log("AudioMixer: " + name + " is not a mixer description (needs a \"groups\" list)");
    return nullptr;
  }
  auto mixer = std::make_shared<AudioMixer>();
  mixer->name = std::move(name);
  auto skip = [&](const std::string& why) { Debug::Log("AudioMixer: " + mixer->name + ": " + why); };

  for (const auto& entry : doc["groups"]) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      skip("group entry without a name skipped");
      continue;
    }
    const std::string groupName = entry["name"].get<std::string>();
    if (mixer->FindGroup(groupName)) {
      skip("duplicate group " + groupName + " skipped");
      continue;
    }
    std::shared_ptr<AudioMixerGroup> parent;
    if (entry.contains("parent")) {
      const auto& p = entry["parent"];
      // The search covers only groups already stored, so a parent chain can't loop and a group
      // can't be its own parent.
      parent = p.is_string() ? mixer->FindGroup(p.get<std::string>()) : nullptr;
      if (!parent) {
        skip("group " + groupName + " names no earlier group as parent; skipped");
        continue;
      }
    }
    float volume = 0.0f;
    if (entry.contains("volume")) {
      if (!entry["volume"].is_number()) {
        skip("group " + groupName + " has a volume that is not a number; using 0 dB");
      } else {
        volume = entry["volume"].get<float>();
      }
    }
    mixer->groups_.push_back(std::make_shared<AudioMixerGroup>(groupName, parent, volume));
  }
  if (mixer->groups_.empty()) {
    Debug::Log("AudioMixer: " + mixer->name + " has no usable group");
    return nullptr;
  }

  if (doc.contains("exposed")) {
    if (!doc["exposed"].is_object()) {
      skip("\"exposed\" is not an object; no parameters exposed");
    } else {
      for (const auto& [parameter, target] : doc["exposed"].items()) {
        auto group = target.is_string() ? mixer->FindGroup(target.get<std::string>()) : nullptr;
        if (!group) {
          skip("parameter " + parameter + " names no group; skipped");
          continue;
        }
        mixer->exposed_[parameter] = std::move(group);
      }
    }
  }
  return mixer;
}

std::shared_ptr<AudioMixerGroup> AudioMixer::FindGroup(std::string_view groupName) const {
  for (const auto& g : groups_)
    if (g->name == groupName) return g;
  return nullptr;
}

std::vector<std::string> AudioMixer::ExposedParameters() const {
  // The map is ordered by key, so the names come out sorted, not in file order.
  std::vector<std::string> names;
  for (const auto& [parameter, group] : exposed_) names.push_back(parameter);
  return names;
}

bool AudioMixer::SetFloat(std::string_view parameter, float dB) {
  const auto it = exposed_.find(parameter);
  if (it == exposed_.end()) {
    Debug::Log("AudioMixer: " + name + " exposes no parameter " + std::string(parameter));
    return false;
  }
  if (std::isnan(dB)) {
    Debug::Log("AudioMixer: " + name + ": " + std::string(parameter) + " set to NaN; ignored");
    return false;
  }
  it->second->SetVolume(dB);
  return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& dB) const {
  const auto it = exposed_.find(parameter);
  // An unknown name leaves dB as the caller set it, and unlike SetFloat logs nothing.
  if (it == exposed_.end()) return false;
  dB = it->second->Volume();
  return true;
}
