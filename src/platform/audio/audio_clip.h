#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A sound clip: its format and length, and the encoded file the mixer decodes when it first
// plays it. The length is known without an audio device, so the silent backend can time voices.
class AudioClip {
 public:
  // Loads a WAV (any format SDL reads) or an Ogg Vorbis/Opus file. The clip is named after the
  // file's stem ("钟声1"). A missing, unreadable or malformed file logs a line and gives null.
  static std::shared_ptr<AudioClip> Load(const std::filesystem::path& path);
  // A clip from 16-bit PCM, interleaved when channels > 1. Bad arguments log and give null.
  static std::shared_ptr<AudioClip> Create(std::string name, int frequency, int channels,
                                           const std::vector<std::int16_t>& pcm);

  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;
  ~AudioClip();

  const std::string name;
  const float length;          // seconds
  const std::int64_t samples;  // sample frames (per channel)
  const int frequency;         // sample frames per second
  const int channels;

  // Exact length in seconds, for timing voices.
  double Duration() const { return frequency > 0 ? double(samples) / frequency : 0.0; }
  // Identifies the clip to the audio system's decoded-chunk cache.
  std::uint64_t Id() const { return id_; }
  const std::vector<std::uint8_t>& EncodedBytes() const { return bytes_; }

 private:
  AudioClip(std::string name, std::int64_t samples, int frequency, int channels,
            std::vector<std::uint8_t> bytes);

  std::uint64_t id_;
  std::vector<std::uint8_t> bytes_;
};
