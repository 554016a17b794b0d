#include "platform/audio/audio_system.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/limiter.h"
#include "platform/debug.h"

namespace {
constexpr int kStartChannels = 32;
constexpr int kMaxChannels = 256;
// The record keeps the latest plays only: a whole run of footsteps must not grow the memory.
constexpr std::size_t kRecordRing = 1024;
constexpr int kDeviceRate = 44100;
// Loops longer than this (the songs) stream from their encoded bytes instead of being decoded
// whole: a 68 s song is 24 MB as the device's samples, and decoding it held its first frame.
constexpr double kStreamSeconds = 10;

struct Voice {
  VoiceHandle handle = 0;
  std::shared_ptr<AudioClip> clip;
  std::shared_ptr<AudioMixerGroup> group;
  float volume = 1;
  bool loop = false;
  double position = 0;
  int channel = -1;       // device channel; -1 when silent, streamed or when no channel was free
  bool streamed = false;  // the device's one music stream plays it
  int deviceVolume = -1;  // last volume handed to the device
};

struct State {
  bool initialized = false;
  bool device = false;
  bool paused = false;
  bool muted = false;
  float mixBound = 0;   // silent backend: the loudest the sum of voices could be, before the limiter
  float outputBound = 0;  // and after it (and the mute)
  Limiter bookLimiter{kDeviceRate};
  bool warnedChannels = false;
  int channels = 0;
  double clock = 0;
  VoiceHandle next = 1;
  std::vector<Voice> voices;
  std::vector<PlayRecord> records;  // a ring once full; next is the oldest slot then
  std::size_t recordNext = 0;
  std::uint64_t playCount = 0;
  std::unordered_map<std::uint64_t, Mix_Chunk*> chunks;  // null: the clip would not decode
  Mix_Music* stream = nullptr;  // the streamed voice's decoder, reading its clip's bytes
};

// Never destroyed: clips held in statics may be released after everything else at exit.
State& S() {
  static State* state = new State;
  return *state;
}

// The device mixes in floats, which SDL sums without clipping; the limiter then brings the
// master bus under full scale before the stream is converted for the hardware.
std::atomic<bool> g_deviceMuted{false};
Limiter& DeviceLimiter() {
  static Limiter* limiter = new Limiter(kDeviceRate);
  return *limiter;
}
void MasterBus(void*, Uint8* stream, int len) {
  auto* samples = reinterpret_cast<float*>(stream);
  const std::size_t count = std::size_t(len) / sizeof(float);
  if (g_deviceMuted.load(std::memory_order_relaxed)) {
    std::fill(samples, samples + count, 0.0f);
    return;
  }
  DeviceLimiter().Process(samples, count / 2, 2);
}

float CleanVolume(float volume, const char* what) {
  if (std::isnan(volume)) {
    Debug::Log(std::string("AudioSystem: ") + what + " with a volume that is not a number; using 0");
    return 0.0f;
  }
  return std::clamp(volume, 0.0f, 1.0f);
}

Voice* Find(VoiceHandle handle) {
  if (handle == 0) return nullptr;
  for (auto& v : S().voices)
    if (v.handle == handle) return &v;
  return nullptr;
}

float Effective(const Voice& v) { return v.volume * (v.group ? v.group->Gain() : 1.0f); }

int DeviceVolume(const Voice& v) {
  return int(std::lround(std::clamp(Effective(v), 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

void ApplyVolume(Voice& v) {
  if (v.channel < 0 && !v.streamed) return;
  const int dv = DeviceVolume(v);
  if (dv != v.deviceVolume) {
    if (v.streamed) Mix_VolumeMusic(dv);
    else Mix_Volume(v.channel, dv);
    v.deviceVolume = dv;
  }
}

// Ends the device's side of a voice.
void Halt(const Voice& v) {
  if (v.channel >= 0) Mix_HaltChannel(v.channel);
  if (v.streamed && S().stream) {
    Mix_HaltMusic();
    Mix_FreeMusic(S().stream);
    S().stream = nullptr;
  }
}

// Starts a long loop on the music stream; false when the stream is taken or the clip will not
// open as one (it is then decoded whole like any other clip).
bool StartStream(Voice& voice) {
  auto& s = S();
  if (s.stream) return false;
  const auto& bytes = voice.clip->EncodedBytes();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));  // the voice holds the clip
  Mix_Music* music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
  if (!music) return false;
  voice.deviceVolume = s.paused ? 0 : DeviceVolume(voice);
  Mix_VolumeMusic(voice.deviceVolume);
  if (Mix_PlayMusic(music, -1) != 0) {
    Debug::Log("AudioSystem: cannot stream " + voice.clip->name + ": " + Mix_GetError());
    Mix_FreeMusic(music);
    return false;
  }
  if (s.paused) Mix_PauseMusic();
  s.stream = music;
  voice.streamed = true;
  return true;
}

Mix_Chunk* Chunk(const AudioClip& clip) {
  auto& s = S();
  const auto it = s.chunks.find(clip.Id());
  if (it != s.chunks.end()) return it->second;
  const auto& bytes = clip.EncodedBytes();
  Mix_Chunk* chunk = nullptr;
  if (SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()))) chunk = Mix_LoadWAV_RW(rw, 1);
  if (!chunk) Debug::Log("AudioSystem: cannot decode " + clip.name + ": " + Mix_GetError());
  s.chunks[clip.Id()] = chunk;
  return chunk;
}

// Voices whose device channel or stream has run out are over.
void Reap() {
  auto& v = S().voices;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [](const Voice& x) {
                           const bool over = (x.channel >= 0 && !Mix_Playing(x.channel)) ||
                                             (x.streamed && !Mix_PlayingMusic());
                           if (over) Halt(x);  // frees the stream before its clip's bytes go
                           return over;
                         }),
          v.end());
}

int FreeChannel() {
  auto& s = S();
  for (;;) {
    for (int ch = 0; ch < s.channels; ++ch) {
      if (Mix_Playing(ch)) continue;
      const bool claimed = std::any_of(s.voices.begin(), s.voices.end(),
                                       [ch](const Voice& v) { return v.channel == ch; });
      if (!claimed) return ch;
    }
    if (s.channels >= kMaxChannels) break;
    s.channels = Mix_AllocateChannels(std::min(kMaxChannels, s.channels * 2));
  }
  if (!s.warnedChannels) {
    Debug::Log("AudioSystem: all " + std::to_string(s.channels) +
               " channels busy; further sounds are dropped until some end");
    s.warnedChannels = true;
  }
  return -1;
}

VoiceHandle Play(const std::shared_ptr<AudioClip>& clip, float volume,
                 const std::shared_ptr<AudioMixerGroup>& group, bool loop) {
  auto& s = S();
  const char* what = loop ? "PlayLooped" : "PlayOneShot";
  if (!clip) {
    Debug::Log(std::string("AudioSystem: ") + what + " called without a clip");
    return 0;
  }
  Voice voice;
  voice.handle = s.next++;
  voice.clip = clip;
  voice.group = group;
  voice.volume = CleanVolume(volume, what);
  voice.loop = loop;
  if (s.device) Reap();
  if (s.device && !(loop && clip->Duration() > kStreamSeconds && StartStream(voice))) {
    Mix_Chunk* chunk = Chunk(*clip);
    const int ch = chunk ? FreeChannel() : -1;
    if (ch >= 0) {
      // Set the level before the first buffer mixes; a paused listener starts it muted.
      voice.deviceVolume = s.paused ? 0 : DeviceVolume(voice);
      Mix_Volume(ch, voice.deviceVolume);
      if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) == ch) {
        voice.channel = ch;
        if (s.paused) Mix_Pause(ch);
      } else {
        Debug::Log("AudioSystem: cannot play " + clip->name + ": " + Mix_GetError());
      }
    }
  }
  s.voices.push_back(std::move(voice));
  ++s.playCount;
  if (s.records.size() < kRecordRing) {
    s.records.push_back({clip->name, group ? group->name : std::string(), s.voices.back().volume, s.clock, loop});
  } else {
    // Assigned in place: the slot's strings keep their storage.
    PlayRecord& r = s.records[s.recordNext];
    r.clip = clip->name;
    if (group) r.group = group->name;
    else r.group.clear();
    r.volume = s.voices.back().volume;
    r.time = s.clock;
    r.looped = loop;
    s.recordNext = (s.recordNext + 1) % kRecordRing;
  }
  return s.voices.back().handle;
}

void FreeChunks() {
  for (auto& [id, chunk] : S().chunks)
    if (chunk) Mix_FreeChunk(chunk);
  S().chunks.clear();
}
}  // namespace

bool AudioSystem::Init(bool silent) {
  if (S().initialized) Shutdown();
  StopAll();  // voices started before Init
  auto& s = S();
  // A fresh start, except the handle counter: a handle from before must not name a new voice.
  s.records.clear();
  s.recordNext = 0;
  s.playCount = 0;
  s.clock = 0;
  s.paused = false;
  s.muted = false;
  g_deviceMuted = false;
  s.mixBound = s.outputBound = 0;
  s.bookLimiter.Reset();
  s.warnedChannels = false;
  s.initialized = true;
  if (silent) return false;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Debug::Log(std::string("Audio: no audio device (") + SDL_GetError() + "); sound is off");
    if (SDL_WasInit(0) == 0) SDL_Quit();
    return false;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_OPUS);  // a missing decoder only fails its own clips
  // Float samples: the channel sum may exceed full scale until the master bus limits it.
  if (Mix_OpenAudioDevice(kDeviceRate, AUDIO_F32SYS, 2, 1024, nullptr, 0) != 0) {
    Debug::Log(std::string("Audio: cannot open the audio device (") + Mix_GetError() +
               "); sound is off");
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
    return false;
  }
  s.channels = Mix_AllocateChannels(kStartChannels);
  DeviceLimiter().Reset();
  Mix_SetPostMix(MasterBus, nullptr);
  s.device = true;
  return true;
}

void AudioSystem::Shutdown() {
  auto& s = S();
  StopAll();
  FreeChunks();
  if (s.device) {
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL keeps process-wide state (its D-Bus connection) until SDL_Quit.
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
  // The record stays readable for the report written after shutdown.
  s.initialized = false;
  s.device = false;
  s.paused = false;
  s.channels = 0;
}

bool AudioSystem::IsSilent() { return !S().device; }

VoiceHandle AudioSystem::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume,
                                     const std::shared_ptr<AudioMixerGroup>& group) {
  return Play(clip, volume, group, false);
}

VoiceHandle AudioSystem::PlayLooped(const std::shared_ptr<AudioClip>& clip, float volume,
                                    const std::shared_ptr<AudioMixerGroup>& group) {
  return Play(clip, volume, group, true);
}

void AudioSystem::Stop(VoiceHandle handle) {
  auto& v = S().voices;
  const auto it = std::find_if(v.begin(), v.end(), [handle](const Voice& x) { return x.handle == handle; });
  if (it == v.end()) return;
  Halt(*it);
  v.erase(it);
}

void AudioSystem::StopAll() {
  for (const auto& v : S().voices) Halt(v);
  S().voices.clear();
}

void AudioSystem::SetVolume(VoiceHandle handle, float volume) {
  Voice* v = Find(handle);
  if (!v) return;
  v->volume = CleanVolume(volume, "SetVolume");
  if (!S().paused) ApplyVolume(*v);
}

bool AudioSystem::IsPlaying(VoiceHandle handle) { return Find(handle) != nullptr; }

double AudioSystem::VoiceTime(VoiceHandle handle) {
  const Voice* v = Find(handle);
  return v ? v->position : 0.0;
}

float AudioSystem::EffectiveVolume(VoiceHandle handle) {
  const Voice* v = Find(handle);
  return v ? Effective(*v) : 0.0f;
}

int AudioSystem::VoiceCount() { return int(S().voices.size()); }

void AudioSystem::SetPaused(bool paused) {
  auto& s = S();
  if (s.paused == paused) return;
  s.paused = paused;
  if (!s.device) return;
  if (paused) {
    Mix_Pause(-1);
    Mix_PauseMusic();
  } else {
    for (auto& v : s.voices) ApplyVolume(v);  // voices started while paused are still muted
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }
}

bool AudioSystem::IsPaused() { return S().paused; }

void AudioSystem::SetMuted(bool muted) {
  S().muted = muted;
  g_deviceMuted = muted;
}

bool AudioSystem::IsMuted() { return S().muted; }

float AudioSystem::MixBound() { return S().mixBound; }
float AudioSystem::OutputBound() { return S().outputBound; }

void AudioSystem::Update(double dt) {
  auto& s = S();
  if (!std::isfinite(dt) || dt < 0) {
    Debug::Log("AudioSystem: Update with a bad time step " + std::to_string(dt) + "; ignored");
    dt = 0;
  }
  s.clock += dt;
  if (s.device) Reap();
  auto& voices = s.voices;
  for (auto it = voices.begin(); it != voices.end();) {
    Voice& v = *it;
    if (!s.paused) v.position += dt;
    const double length = v.clip->Duration();
    if (v.loop) {
      if (length > 0 && v.position >= length) v.position = std::fmod(v.position, length);
    } else if (v.position >= length) {
      if (v.channel < 0 && !v.streamed) {  // the device ends its own voices; the silent ones end here
        it = voices.erase(it);
        continue;
      }
      v.position = length;
    }
    if (!s.paused) ApplyVolume(v);
    ++it;
  }
  // The bookkeeping of the master bus: every voice at its clip's full scale, summed, then limited.
  float bound = 0;
  if (!s.paused)
    for (const Voice& v : voices) bound += Effective(v);
  s.mixBound = bound;
  s.outputBound = s.muted ? 0.0f : bound * s.bookLimiter.GainForPeak(bound);
}

double AudioSystem::Time() { return S().clock; }

std::vector<PlayRecord> AudioSystem::Played() {
  const State& s = S();
  std::vector<PlayRecord> out(s.records.begin() + static_cast<std::ptrdiff_t>(s.recordNext), s.records.end());
  out.insert(out.end(), s.records.begin(), s.records.begin() + static_cast<std::ptrdiff_t>(s.recordNext));
  return out;
}

std::uint64_t AudioSystem::PlayedCount() { return S().playCount; }

void AudioSystem::ClearRecord() {
  S().records.clear();
  S().recordNext = 0;
  S().playCount = 0;
}

void AudioSystem::ForgetClip(std::uint64_t clipId) {
  auto& chunks = S().chunks;
  const auto it = chunks.find(clipId);
  if (it == chunks.end()) return;
  if (it->second) Mix_FreeChunk(it->second);
  chunks.erase(it);
}
