/*
 * Makes audio clips that carry a complete WAV or Ogg file image in memory together with its
 * length, rate and channel count. Load reads a file, tells the format by its first bytes and lets
 * a probe work out the numbers; Create wraps raw samples in a WAV header. The bytes are stored as
 * they are, not decoded. Each clip has an id of its own, under which its destructor has the audio
 * system forget it.
 */
#include "platform/audio/audio_clip.h"

#include <SDL.h>

#include <cstring>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/audio/audio_system.h"
#include "platform/debug.h"

namespace {
// 64 MiB, low enough for the sizes cast to int for SDL and for the 32-bit size fields of a WAV.
constexpr std::size_t kMaxClipBytes = 64u << 20;

struct Format {
  // Counts frames, one sample for every channel, not single values.
  std::int64_t samples = 0;
  int frequency = 0;
  int channels = 0;
};

// Built byte by byte, so neither alignment nor the host's byte order matters: 44 AC 00 00 in hex
// gives 44100.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint64_t ReadU64(const std::uint8_t* p) {
  return std::uint64_t(ReadU32(p)) | std::uint64_t(ReadU32(p + 4)) << 32;
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::size_t at, const char* magic) {
  const std::size_t n = std::strlen(magic);
  // The size test comes first, so a file shorter than the magic is simply no match.
  return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

// SDL decodes every WAV flavour (PCM, float, ADPCM); only the format and length are kept.
bool ProbeWav(const std::vector<std::uint8_t>& bytes, Format& format, std::string& error) {
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  SDL_AudioSpec wavFormat{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The 1 hands rw to SDL, which closes it on failure as well.
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &wavFormat, &buffer, &length)) {
    error = SDL_GetError();
    return false;
  }
  SDL_FreeWAV(buffer);
  // 16-bit stereo has 4 bytes per frame, so 176400 decoded bytes are 44100 frames.
  const int frameBytes = int(SDL_AUDIO_BITSIZE(wavFormat.format) / 8) * wavFormat.channels;
  if (wavFormat.freq <= 0 || frameBytes <= 0) {
    error = "no usable sample format";
    return false;
  }
  format = {std::int64_t(length / Uint32(frameBytes)), wavFormat.freq, wavFormat.channels};
  return true;
}

// Ogg streams: the identification header gives rate and channels, the last page's granule
// position the length in frames. Walking the pages needs no decoder.
bool ProbeOgg(const std::vector<std::uint8_t>& bytes, Format& format, std::string& error) {
  std::size_t at = 0;
  std::uint32_t serial = 0;
  bool opus = false;
  std::int64_t preSkip = 0;
  std::uint64_t lastGranule = 0;
  bool haveGranule = false;
  // Each round needs the 27 fixed header bytes; fewer bytes left at the end are ignored.
  for (int page = 0; at + 27 <= bytes.size(); ++page) {
    if (!StartsWith(bytes, at, "OggS") || bytes[at + 4] != 0) {
      // A bad first page leaves the format empty and is reported below as no Ogg stream; a later
      // one counts as damage.
      if (page == 0) break;
      error = "damaged Ogg page";
      return false;
    }
    const std::uint8_t* h = bytes.data() + at;
    const std::size_t segments = h[26];
    if (at + 27 + segments > bytes.size()) {
      error = "truncated Ogg page";
      return false;
    }
    std::size_t body = 0;
    // The table after the header lists segment sizes, and their sum is the page's payload. Both
    // are checked against the file's end before anything in them is read.
    for (std::size_t i = 0; i < segments; ++i) body += h[27 + i];
    const std::size_t payload = at + 27 + segments;
    if (payload + body > bytes.size()) {
      error = "truncated Ogg page";
      return false;
    }
    const std::uint64_t granule = ReadU64(h + 6);
    if (page == 0) {
      // The first page fixes which logical stream is measured; pages with other serials are walked
      // over but do not count.
      serial = ReadU32(h + 14);
      // The minimum body sizes here and below cover every header byte read in their branch.
      if (body >= 16 && bytes[payload] == 1 && StartsWith(bytes, payload + 1, "vorbis")) {
        format.channels = bytes[payload + 11];
        format.frequency = int(ReadU32(bytes.data() + payload + 12));
      } else if (body >= 19 && StartsWith(bytes, payload, "OpusHead")) {
        opus = true;
        format.channels = bytes[payload + 9];
        preSkip = bytes[payload + 10] | bytes[payload + 11] << 8;
        format.frequency = 48000;  // Opus granules always count 48 kHz frames
      } else {
        error = "Ogg stream is neither Vorbis nor Opus";
        return false;
      }
    } else if (ReadU32(h + 14) == serial && granule != ~std::uint64_t(0)) {
      lastGranule = granule;
      haveGranule = true;
    }
    at = payload + body;
  }
  if (format.frequency <= 0 || format.channels <= 0) {
    error = error.empty() ? "not an Ogg stream" : error;
    return false;
  }
  if (!haveGranule) {
    error = "Ogg stream has no audio pages";
    return false;
  }
  // Opus counts the decoder's lead-in frames too: a last granule of 48312 with a pre-skip of 312
  // leaves 48000 frames, one second. A stream shorter than its pre-skip gets length 0.
  std::int64_t frames = std::int64_t(lastGranule) - (opus ? preSkip : 0);
  format.samples = frames > 0 ? frames : 0;
  return true;
}
}  // namespace

AudioClip::AudioClip(std::string name_, std::int64_t samples_, int frequency_, int channels_,
                     std::vector<std::uint8_t> bytes)
    : name(std::move(name_)),
      length(frequency_ > 0 ? float(double(samples_) / frequency_) : 0.0f),
      samples(samples_),
      frequency(frequency_),
      channels(channels_),
      bytes_(std::move(bytes)) {
  // Ids count up and are not handed out again, unlike addresses, which a later clip could reuse.
  static std::uint64_t nextId = 1;
  id_ = nextId++;
}

AudioClip::~AudioClip() { AudioSystem::ForgetClip(id_); }

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& path) {
  std::string text;
  std::string error;
  const auto result = AtomicFile::Read(path, text, error, kMaxClipBytes);
  // Read gives no error text for a missing file, so that case gets its own words.
  if (result != AtomicFile::ReadResult::Ok) {
    Debug::Log("AudioClip: cannot load " + path.string() + ": " +
               (result == AtomicFile::ReadResult::Missing ? std::string("no such file") : error));
    return nullptr;
  }
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  text.clear();
  Format format;
  bool ok = false;
  // RIFF is a container for other formats too, hence the second check at byte 8.
  if (StartsWith(bytes, 0, "RIFF") && StartsWith(bytes, 8, "WAVE")) {
    ok = ProbeWav(bytes, format, error);
  } else if (StartsWith(bytes, 0, "OggS")) {
    ok = ProbeOgg(bytes, format, error);
  } else {
    error = "not a WAV or Ogg file";
  }
  if (!ok) {
    Debug::Log("AudioClip: cannot load " + path.string() + ": " + error);
    return nullptr;
  }
  return std::shared_ptr<AudioClip>(new AudioClip(path.stem().string(), format.samples,
                                                  format.frequency, format.channels,
                                                  std::move(bytes)));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frequency, int channels,
                                             const std::vector<std::int16_t>& pcm) {
  // Samples are interleaved, so their number must be a multiple of the channels: 7 values cannot
  // be stereo. The channel test has to stand before the remainder, which would otherwise divide by
  // zero.
  if (frequency <= 0 || channels <= 0 || channels > 8 || pcm.size() % std::size_t(channels) != 0 ||
      pcm.size() * 2 > kMaxClipBytes) {
    Debug::Log("AudioClip: cannot create " + name + ": bad format or sample count");
    return nullptr;
  }
  // Kept as a WAV image so both backends treat it like a loaded file.
  const auto dataBytes = std::uint32_t(pcm.size() * 2);
  std::vector<std::uint8_t> wav;
  wav.reserve(44 + dataBytes);
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 is 36.
  PutU32(wav, 36 + dataBytes);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(wav, 16);
  PutU16(wav, 1);
  PutU16(wav, std::uint16_t(channels));
  PutU32(wav, std::uint32_t(frequency));
  // Bytes per second: 44100 Hz stereo gives 176400. The next field is the size of one frame, here
  // 4.
  PutU32(wav, std::uint32_t(frequency * channels * 2));
  PutU16(wav, std::uint16_t(channels * 2));
  PutU16(wav, 16);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  PutU32(wav, dataBytes);
  for (std::int16_t s : pcm) PutU16(wav, std::uint16_t(s));
  // Dividing by the channels turns values into frames: 88200 stereo values are 44100 frames. An
  // empty pcm makes a clip of length 0.
  return std::shared_ptr<AudioClip>(new AudioClip(std::move(name),
                                                  std::int64_t(pcm.size()) / channels, frequency,
                                                  channels, std::move(wav)));
}
