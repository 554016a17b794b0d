#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioClip;
class AudioMixerGroup;

// Identifies one playing voice; 0 is no voice. Handles are never reused within a run.
using VoiceHandle = std::uint32_t;

// One play request, as it happened; the latest ones are kept for tests and the headless report.
struct PlayRecord {
  std::string clip;
  std::string group;  // output group's name, empty for none
  float volume;       // the voice's own volume, before the group's gain
  double time;        // audio clock (seconds of Update) at the request
  bool looped;
};

// The game's voices. SDL_mixer plays them when a device opens; otherwise (and in headless runs)
// a silent backend keeps the same bookkeeping and ends voices once their clip's length has
// passed in Update time. Everything runs on the main thread. Calls before Init act silently.
class AudioSystem {
 public:
  // silent = true never touches the audio device. Otherwise the device is opened, and a device
  // that cannot open leaves the system silent with one log line. Returns true with a device.
  // Starts afresh: no voices, an empty record, clock 0, not paused.
  static bool Init(bool silent);
  static void Shutdown();
  static bool IsSilent();

  // Overlapping one-shot: each call is its own voice. Volume is clamped to [0, 1]; the group
  // (may be null) scales it by its gain. A null clip logs and gives 0.
  static VoiceHandle PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume = 1.0f,
                                 const std::shared_ptr<AudioMixerGroup>& group = nullptr);
  // Plays the clip from its start, round and round until stopped.
  static VoiceHandle PlayLooped(const std::shared_ptr<AudioClip>& clip, float volume = 1.0f,
                                const std::shared_ptr<AudioMixerGroup>& group = nullptr);

  static void Stop(VoiceHandle voice);  // no voice, or an ended one: nothing happens
  static void StopAll();
  static void SetVolume(VoiceHandle voice, float volume);
  static bool IsPlaying(VoiceHandle voice);  // true while paused, like a paused listener's voices
  static double VoiceTime(VoiceHandle voice);  // seconds into the clip; 0 for no voice
  // What the voice sounds at now: its volume times its group's gain (0 for no voice).
  static float EffectiveVolume(VoiceHandle voice);
  static int VoiceCount();

  // Global pause of all output: voices keep their place and resume together. New voices
  // started while paused wait too.
  static void SetPaused(bool paused);
  static bool IsPaused();

  // The player's mute: the master bus goes silent while voices play on, so unmuting brings
  // back whatever is sounding now. Independent of the pause. Init clears it.
  static void SetMuted(bool muted);
  static bool IsMuted();

  // The master bus at the last Update, as bookkeeping for the silent backend and tests: the
  // loudest the sum of all voices could be (each clip at full scale, times its effective volume)
  // and what the limiter lets through of it (0 while muted). The device limits its real samples
  // the same way, below full scale.
  static float MixBound();
  static float OutputBound();

  // Once a frame: advances the clock and, unless paused, every voice; ends finished one-shots
  // and applies group gain changes to the device.
  static void Update(double dt);
  static double Time();

  // The latest plays (up to 1024), oldest first, and how many plays there were in all since
  // Init or ClearRecord.
  static std::vector<PlayRecord> Played();
  static std::uint64_t PlayedCount();
  static void ClearRecord();

 private:
  friend class AudioClip;
  static void ForgetClip(std::uint64_t clipId);  // a clip is gone: free its decoded chunk
};
