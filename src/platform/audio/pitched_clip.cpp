/*
 * Resamples a decoded WAV by linear interpolation and makes a new clip from it at the old
 * frequency, so having fewer or more frames changes pitch and length together. PitchedClip checks
 * the factor, lets DecodeS16 turn the encoded bytes into 16-bit samples, then builds each output
 * frame from two neighbouring input frames.
 */
#include "platform/audio/pitched_clip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/debug.h"

namespace {
// The clip as interleaved 16-bit samples at its own rate and channel count.
bool DecodeS16(const AudioClip& clip, std::vector<std::int16_t>& pcm) {
  const auto& bytes = clip.EncodedBytes();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  SDL_AudioSpec wav{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close rw itself, even when loading fails, so this return leaks nothing.
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &wav, &buffer, &length)) return false;
  SDL_AudioCVT cvt;
  const int built = SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_S16SYS, wav.channels, wav.freq);
  if (built < 0) {
    SDL_FreeWAV(buffer);
    return false;
  }
  // SDL converts in place, so the buffer must hold the largest stage of the conversion, not just
  // the input: 8-bit samples double in size on the way to 16-bit.
  std::vector<Uint8> work(std::size_t(length) * std::size_t(cvt.len_mult > 0 ? cvt.len_mult : 1));
  std::memcpy(work.data(), buffer, length);
  SDL_FreeWAV(buffer);
  cvt.buf = work.data();
  cvt.len = int(length);
  // A built of 0 means the data is already in the wanted format; the copied bytes are then used as
  // they are, with their own length.
  if (built > 0 && SDL_ConvertAudio(&cvt) != 0) return false;
  const std::size_t out = std::size_t(built > 0 ? cvt.len_cvt : int(length)) / sizeof(std::int16_t);
  pcm.resize(out);
  std::memcpy(pcm.data(), work.data(), out * sizeof(std::int16_t));
  return true;
}
}  // namespace

std::shared_ptr<AudioClip> PitchedClip(const AudioClip& clip, float factor) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(factor >= 0.5f && factor <= 2.f)) {
    Debug::Log("PitchedClip: factor out of range for " + clip.name);
    return nullptr;
  }
  std::vector<std::int16_t> pcm;
  const int ch = clip.channels;
  if (ch <= 0 || !DecodeS16(clip, pcm) || pcm.size() < std::size_t(ch)) {
    Debug::Log("PitchedClip: cannot decode " + clip.name);
    return nullptr;
  }
  const std::size_t frames = pcm.size() / std::size_t(ch);
  const std::size_t outFrames = std::max<std::size_t>(1, std::size_t(double(frames) / factor));
  std::vector<std::int16_t> out(outFrames * std::size_t(ch));
  for (std::size_t i = 0; i < outFrames; ++i) {
    const double at = double(i) * factor;
    const std::size_t a = std::min(frames - 1, std::size_t(at));
    // At factor 0.5, 1000 frames become 2000 and the last one reads position 999.5: a is 999 and b
    // stays at 999 too, so the final frame is held instead of reading past the end.
    const std::size_t b = std::min(frames - 1, a + 1);
    const double t = at - double(a);
    for (int c = 0; c < ch; ++c) {
      const double v = pcm[a * ch + c] * (1 - t) + pcm[b * ch + c] * t;
      // A blend of two 16-bit values lies between them, so the cast cannot overflow.
      out[i * ch + c] = std::int16_t(std::lround(v));
    }
  }
  return AudioClip::Create(clip.name, clip.frequency, ch, out);
}
