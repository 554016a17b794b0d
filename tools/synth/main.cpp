// ragbrawl_synth: writes the game's sound effects and music loops as 16-bit mono 22050 Hz WAV
// files under the asset folder. Deterministic: rerunning it reproduces the same bytes.
//   ragbrawl_synth [ASSET_DIR]
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>

#include "dsp.h"

#ifdef RAGBRAWL_SYNTH_OGG
#include <vorbis/vorbisenc.h>
#endif

namespace synth {

// The sample count is known beforehand, so both size fields are written once and the file never
// needs seeking back. Returns false if the file can't be opened or the stream has failed by the
// end.
bool WriteWav(const std::string& path, const Buffer& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // RIFF numbers are little-endian. Shifting the low byte out first gives that order on any host:
  // 22050 (0x5622) becomes 22 56 00 00.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    out.put(char(v & 0xff));
    out.put(char(v >> 8));
  };
  const auto data = std::uint32_t(b.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 for the format chunk, 8 for
  // the data chunk's header, then the samples. One second of sound has 44100 data bytes, so 44136
  // goes here.
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  // The format chunk in its fixed order: 16 bytes long, format 1 (PCM), one channel, sample rate,
  // bytes per second, bytes per sample frame, bits per sample. The last three must agree with each
  // other and with the 2 bytes per sample used for the data size.
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data);
  for (float s : b) {
    // Clamping comes first because a sample beyond full scale would wrap to the opposite sign in
    // 16 bits. Scaling by 32767 keeps the range symmetric: -1.0 becomes -32767, stored as 0x8001.
    const double v = std::clamp(double(s), -1.0, 1.0) * 32767.0;
    u16(std::uint16_t(std::int16_t(std::lround(v))));
  }
  return bool(out);
}

#ifdef RAGBRAWL_SYNTH_OGG
// Ogg Vorbis at quality 0.3 (about 80 kbit/s at this rate): a minute of music in a few hundred
// kilobytes instead of megabytes. A fixed stream serial keeps reruns byte for byte the same.
bool WriteOgg(const std::string& path, const Buffer& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.3f) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x52424257);
  ogg_packet header, comments, codebooks;
  // A Vorbis stream must begin with these three packets in this order, before any audio packet.
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  // Flush, unlike pageout, also emits a page that isn't full. The headers thus end on their own
  // page and audio starts on a fresh one, as the Ogg mapping of Vorbis requires.
  while (ogg_stream_flush(&os, &page)) {
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
  }
  const std::size_t chunk = 4096;
  // There is no end test here because one more round is needed after the last sample, with n at 0.
  // For 10000 samples the rounds carry 4096, 4096, 1808 and 0; an empty buffer goes straight to 0.
  for (std::size_t at = 0;; at += chunk) {
    const std::size_t n = at < b.size() ? std::min(chunk, b.size() - at) : 0;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (std::size_t i = 0; i < n; ++i) buffer[0][i] = std::clamp(b[at + i], -1.0f, 1.0f);
    }
    vorbis_analysis_wrote(&vd, int(n));  // 0: the end of the stream
    bool done = false;
    // One chunk may complete no block or several, so each stage is drained before more samples go
    // in. Pageout holds data back until a page is full, except that the final packet also releases
    // the last page.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          out.write(reinterpret_cast<const char*>(page.header), page.header_len);
          out.write(reinterpret_cast<const char*>(page.body), page.body_len);
          if (ogg_page_eos(&page)) done = true;
        }
      }
    }
    if (n == 0 || done) break;
  }
  // Torn down in reverse order of setup, with vorbis_info last because the encoder state refers to
  // it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return bool(out);
}
#endif

// Music goes out as Ogg Vorbis where the encoder is at hand, else as WAV; the game reads both.
bool WriteMusic(const std::string& stem, const Buffer& b, std::string& written) {
#ifdef RAGBRAWL_SYNTH_OGG
  // The full name is set before writing, so the caller can report it even when the write fails.
  written = stem + ".ogg";
  return WriteOgg(written, b);
#else
  written = stem + ".wav";
  return WriteWav(written, b);
#endif
}

namespace {

// ---------------------------------------------------------------- shared voices

// A sine whose frequency follows f(t); phase is integrated so sweeps stay smooth.
Buffer Sweep(double seconds, const std::function<double(double)>& f,
             const std::function<double(double)>& amp) {
  Buffer b = Make(seconds);
  double phase = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = TimeOf(i);
    // The sample is taken before the phase moves on, so a sweep starts at sin(0) = 0 whatever its
    // first frequency is.
    b[i] = float(std::sin(phase) * amp(t));
    phase += kTau * f(t) / kRate;
  }
  return b;
}

// Filtered noise burst with a per-sample cutoff and envelope.
enum class Filter { Low, High, Band };
// The noise is filtered first and shaped by amp afterwards, so the filter's ringing can't blur the
// envelope. Equal seeds give equal noise, which is why layered bursts are given different ones.
Buffer NoiseBurst(double seconds, std::uint32_t seed, Filter kind,
                  const std::function<double(double)>& cutoff, double q,
                  const std::function<double(double)>& amp) {
  Buffer b = Make(seconds);
  Noise n(seed);
  Biquad f;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = TimeOf(i);
    // Setting coefficients leaves the filter's stored samples alone, so the cutoff can move on
    // every sample without restarting the filter.
    if (kind == Filter::Low) f.Lowpass(cutoff(t), q);
    if (kind == Filter::High) f.Highpass(cutoff(t), q);
    if (kind == Filter::Band) f.Bandpass(cutoff(t), q);
    b[i] = float(f.Run(n.Next()) * amp(t));
  }
  return b;
}

// Additive tone: harmonic k gets weight(k, t); partials above Nyquist are left out.
Buffer Harmonic(double seconds, double hz, int harmonics,
                const std::function<double(int, double)>& weight,
                const std::function<double(double)>& amp, double vibratoHz = 0,
                double vibratoDepth = 0) {
  Buffer b = Make(seconds);
  // Slot 0 stays unused so that harmonic k can index its own phase directly.
  std::vector<double> phase(std::size_t(harmonics) + 1, 0.0);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = TimeOf(i);
    const double f = hz * (1 + vibratoDepth * std::sin(kTau * vibratoHz * t));
    double s = 0;
    for (int k = 1; k <= harmonics; ++k) {
      // The limit is 9922.5 Hz, a little under Nyquist, and it is tested after vibrato.
      // Frequencies rise with k, so the first one too high ends the loop: at 1318.5 Hz (note 88)
      // harmonics 1 to 7 sound and the eighth, 10548 Hz, does not.
      if (f * k > kRate * 0.45) break;
      s += std::sin(phase[std::size_t(k)]) * weight(k, t);
      phase[std::size_t(k)] += kTau * f * k / kRate;
    }
    b[i] = float(s * amp(t));
  }
  return b;
}

// Decaying sine partials; the body of bells, metal and switch clicks.
struct Partial {
  // The decay is a time constant in seconds: that long after the attack, the partial is down to
  // about 37% of its amplitude.
  double hz, amp, decay;
};
Buffer Partials(double seconds, const std::vector<Partial>& ps, double attack = 0.001) {
  Buffer b = Make(seconds);
  for (const auto& p : ps) {
    // Too high a partial would fold back as a false lower tone. The list need not be sorted, so
    // this skips one entry and goes on to the next.
    if (p.hz > kRate * 0.45) continue;
    for (std::size_t i = 0; i < b.size(); ++i) {
      const double t = TimeOf(i);
      b[i] += float(p.amp * std::sin(kTau * p.hz * t) * Strike(t, attack, p.decay));
    }
  }
  return b;
}

// A short body thump: falling sine plus a lowpassed puff of noise.
Buffer Thump(double seconds, double fromHz, double toHz, double sweep, double decay,
             double noiseAmp, double noiseHz, std::uint32_t seed) {
  // The pitch glides from fromHz towards toHz with time constant sweep. With 150, 48 and 0.03, as
  // for the kick drum, it is down to about 85.5 Hz after 30 ms.
  Buffer b = Sweep(seconds, [=](double t) { return toHz + (fromHz - toHz) * std::exp(-t / sweep); },
                   [=](double t) { return Strike(t, 0.002, decay); });
  // The noise fades 2.5 times as fast as the sine, so it colours the impact and leaves the tail to
  // the body. With noiseAmp 0 this layer is silent and the seed doesn't matter.
  Mix(b, NoiseBurst(seconds, seed, Filter::Low, [=](double) { return noiseHz; }, 0.7,
                    [=](double t) { return noiseAmp * Strike(t, 0.001, decay * 0.4); }),
      0);
  return b;
}

// ---------------------------------------------------------------- UI

Buffer Bell() {
  // Inharmonic bell profile around a 1 kHz strike note; each partial doubled a hair apart to
  // give the slow beating of a real bell.
  const double f0 = 520;
  // Here the first number is a ratio to f0, not a frequency. The strongest entry, 2.0, lands at
  // 1040 Hz and is the strike note.
  const std::vector<Partial> profile = {
      {0.5, 0.40, 2.6}, {1.0, 0.55, 1.9}, {1.19, 0.45, 1.5}, {1.5, 0.22, 1.0},
      {2.0, 0.80, 1.3}, {2.51, 0.30, 0.6}, {2.66, 0.25, 0.5}, {3.01, 0.18, 0.4},
      {4.07, 0.12, 0.25}, {5.2, 0.06, 0.18}};
  std::vector<Partial> ps;
  for (const auto& p : profile) {
    ps.push_back({f0 * p.hz, p.amp, p.decay});
    // The offset grows with the ratio, so higher pairs beat faster: 1040 against 1041.4 Hz beats
    // 1.4 times a second, the lowest pair at 260 Hz only about once in 3 seconds.
    ps.push_back({f0 * p.hz + 0.7 * p.hz, p.amp * 0.35, p.decay * 0.9});
  }
  Buffer b = Partials(3.0, ps, 0.002);
  Mix(b, NoiseBurst(0.02, 11, Filter::Band, [](double) { return 3200.0; }, 1.5,
                    [](double t) { return 0.5 * Strike(t, 0.0005, 0.004); }),
      0);
  // The long fade is needed because the slowest partial still has about 32% of its level after 3 s
  // and would be cut off audibly.
  Finish(b, -2.0, 0.002, 0.4);
  return b;
}

// The tone holds for 120 ms, then dies with a 40 ms time constant. The decay term is exactly 1 at
// the changeover, so the level doesn't jump.
Buffer CountdownBeep() {
  Buffer b = Harmonic(0.26, 880, 3, [](int k, double) { return k == 1 ? 1.0 : k == 2 ? 0.28 : 0.1; },
                      [](double t) { return Gate(t, 0.26, 0.004, 0.02) * (t < 0.12 ? 1.0 : std::exp(-(t - 0.12) / 0.04)); });
  Finish(b, -5.0, 0.002, 0.01);
  return b;
}

Buffer LightsOn() {
  // Heavy relay: clack, latch, the thump of the housing, then the hum of the lamps warming up.
  Buffer b = Make(1.0);
  // Scaling comes last so that amp turns the noise and the metallic ring down together. Each call
  // takes its own seed, or the latch would be an exact softer copy of the first clack.
  auto clack = [](std::uint32_t seed, double amp) {
    Buffer c = NoiseBurst(0.06, seed, Filter::High, [](double) { return 2500.0; }, 0.8,
                          [](double t) { return Strike(t, 0.0005, 0.004); });
    Mix(c, Partials(0.06, {{2400, 0.5, 0.012}, {3650, 0.3, 0.008}}), 0);
    for (float& s : c) s = float(s * amp);
    return c;
  };
  Mix(b, clack(21, 1.0), 0);
  Mix(b, clack(22, 0.55), 0.045);
  Mix(b, Thump(0.4, 95, 42, 0.04, 0.16, 0.5, 600, 23), 0, 1.1);
  Mix(b, Partials(0.3, {{310, 0.22, 0.1}, {720, 0.14, 0.07}, {1130, 0.08, 0.05}}), 0.002);
  // A 100 Hz buzz with harmonics up to 1500 Hz, the even ones weakened to 60%. It starts 50 ms in
  // and ends at 0.95 s, inside the 1 s buffer; Mix would drop anything later.
  Mix(b, Harmonic(0.9, 100, 15, [](int k, double) { return (k % 2 ? 1.0 : 0.6) / k; },
                  [](double t) { return 0.13 * Gate(t, 0.9, 0.06, 0.05) * std::exp(-t / 0.35); }),
      0.05);
  Finish(b, -2.0, 0.001, 0.05);
  return b;
}

// Three layers: a chirp dropping from 1900 towards 1400 Hz within a few milliseconds, a low 420 Hz
// knock, and a very short burst of bright noise for the contact.
Buffer Click() {
  Buffer b = Sweep(0.07, [](double t) { return 1400 + 500 * std::exp(-t / 0.006); },
                   [](double t) { return Strike(t, 0.0008, 0.012); });
  Mix(b, Partials(0.07, {{420, 0.35, 0.02}}), 0);
  Mix(b, NoiseBurst(0.02, 31, Filter::High, [](double) { return 3000.0; }, 0.7,
                    [](double t) { return 0.6 * Strike(t, 0.0003, 0.0015); }),
      0);
  Finish(b, -7.0, 0.0005, 0.01);
  return b;
}

// Just two quick high partials, with a peak set 8 dB below that of Click.
Buffer Hover() {
  Buffer b = Partials(0.05, {{2600, 1.0, 0.008}, {3900, 0.25, 0.005}}, 0.001);
  Finish(b, -15.0, 0.0008, 0.008);
  return b;
}

// ---------------------------------------------------------------- music

struct Note {
  // In the stage tune, start and length are counted in beats. Death reuses the struct with both in
  // seconds.
  double beat, beats, midi;
};

// Harmonic k fades at rate k times bright, so the tone mellows as it rings: with bright at 2.5 the
// time constant is 0.4 s for the first harmonic and 0.04 s for the tenth. Gate gets attack 0
// because Strike already shapes the start; a zero attack never reaches Gate's division.
Buffer Pluck(double seconds, double hz, double bright) {
  return Harmonic(seconds, hz, 10,
                  [=](int k, double t) { return std::pow(double(k), -1.4) * std::exp(-t * k * bright); },
                  [=](double t) { return Strike(t, 0.003, 0.22) * Gate(t, seconds, 0.0, 0.03); });
}

// Chord tables shared by the two pieces: a root in the bass and three or four chord tones.
struct Chord {
  // MIDI note numbers. Code that uses only some of the tones relies on their order in the array.
  int root;
  int tones[4];
};

Buffer Cheerful() {
  // The stage music: 120 bpm, 34 bars (68 s) in sections that change chords, drums and tune, so
  // a round of a minute does not hear the same bar twice in a row.
  const double beat = 0.5, bar = 4 * beat;
  const Chord C{48, {60, 64, 67, 72}}, G{43, {59, 62, 67, 71}}, Am{45, {57, 60, 64, 69}}, F{41, {57, 60, 65, 69}},
      Em{40, {55, 59, 64, 67}}, Dm{50, {57, 62, 65, 69}};
  struct Section {
    // One chord for each bar, so this length has to match sectionBars.
    Chord chords[4];
    bool kick, clap, tune;
    int tuneShift;  // semitones
  };
  const Section sections[] = {
      {{C, G, Am, F}, false, false, false, 0},  // intro: bass, hats and stabs
      {{C, G, Am, F}, true, true, true, 0},
      {{Am, F, C, G}, true, true, true, -3},
      {{F, G, Em, Am}, true, false, false, 0},  // break: the clap drops out
      {{Dm, G, C, Am}, true, true, true, 2},
      {{F, G, C, C}, true, true, true, 0},
      {{Am, Em, F, G}, true, true, true, -5},
      {{C, G, Am, F}, true, true, true, 0},
  };
  const int sectionBars = 4;
  const double length = (std::size(sections) * sectionBars + 2) * bar;  // two bars of turnaround
  Buffer mix = Make(length);
  const Buffer kick = Thump(0.35, 150, 48, 0.03, 0.14, 0.3, 300, 41);
  // The tune spans 16 beats, the four bars of a section. A longer tune would run into the next
  // section, and a shift moves it whole: -3 turns the opening 72 into 69, the root of that
  // section's Am.
  const Note tune[] = {{0, .5, 72},   {.5, .5, 76},   {1, .5, 79},   {1.5, .5, 76}, {2, 1, 84},
                       {3, .5, 79},   {3.5, .5, 76},  {4, .5, 74},   {4.5, .5, 79}, {5, .5, 83},
                       {5.5, .5, 79}, {6, 1, 86},     {7, .5, 83},   {7.5, .5, 79}, {8, .5, 76},
                       {8.5, .5, 81}, {9, .5, 84},    {9.5, .5, 81}, {10, 1, 88},   {11, .5, 84},
                       {11.5, .5, 81}, {12, .5, 77},  {12.5, .5, 81}, {13, .5, 84}, {13.5, .5, 81},
                       {14, .75, 79}, {14.75, .25, 77}, {15, 1, 74}};
  Noise pick(7);
  // Adds one bar of drums, bass and chords to the mix. Everything is mixed with wrap, so sounds
  // that ring past the end of the piece continue at its start and the loop has no gap.
  auto barOf = [&](int barIndex, const Chord& chord, bool withKick, bool withClap, std::uint32_t seed) {
    const double at = barIndex * bar;
    for (int b = 0; b < 4; ++b) {
      if (withKick && b % 2 == 0) Mix(mix, kick, at + b * beat, 0.9, true);
      if (withClap && b % 2 == 1) {
        Buffer clap = NoiseBurst(0.25, seed + std::uint32_t(b), Filter::Band, [](double) { return 1700.0; }, 0.9,
                                 [](double t) { return Strike(t, 0.001, 0.07); });
        Mix(clap, Partials(0.25, {{190, 0.4, 0.05}}), 0);
        Mix(mix, clap, at + b * beat, 0.45, true);
      }
    }
    // Eight hats a quarter of a second apart, the off-beat ones nearly twice as loud. Section bars
    // are 37 seeds apart, more than the eight used here, so no two of those bars share a hat.
    for (int e = 0; e < 8; ++e) {
      Buffer hat = NoiseBurst(0.06, seed + 100 + std::uint32_t(e), Filter::High, [](double) { return 7000.0; }, 0.8,
                              [](double t) { return Strike(t, 0.0005, 0.018); });
      Mix(mix, hat, at + e * beat / 2, e % 2 ? 0.22 : 0.12, true);
    }
    // Semitones above the chord's root: 12 is the octave, 7 the fifth. Three patterns run against
    // four-bar sections, so a pattern returns to the same place in a section only after 12 bars.
    const int patterns[][8] = {{0, 0, 12, 0, 7, 0, 12, 7}, {0, 12, 0, 7, 0, 12, 10, 7}, {0, 0, 7, 7, 12, 12, 7, 5}};
    const int* pattern = patterns[barIndex % 3];
    for (int e = 0; e < 8; ++e) {
      // Each bass note lasts 0.24 s of a 0.25 s step, so it ends just before the next one starts.
      Buffer bass = Harmonic(0.24, MidiToHz(chord.root + pattern[e]), 6,
                             [](int k, double t) { return std::pow(double(k), -1.6) * std::exp(-t * k * 6); },
                             [](double t) { return Gate(t, 0.24, 0.004, 0.04); });
      Mix(mix, bass, at + e * beat / 2, 0.5, true);
    }
    // Chords fall halfway between beats, away from kick and clap. Only the first three tones are
    // used here; the fourth is left to the counter-line.
    for (int b = 0; b < 4; ++b)
      for (int i = 0; i < 3; ++i) {
        Buffer stab = Harmonic(0.18, MidiToHz(chord.tones[i]), 12, [](int k, double t) { return (1.0 / k) * std::exp(-t * k * 9); },
                               [](double t) { return Gate(t, 0.18, 0.003, 0.06) * std::exp(-t / 0.08); });
        Mix(mix, stab, at + (b + 0.5) * beat, 0.12, true);
      }
  };
  int barIndex = 0;
  for (std::size_t si = 0; si < std::size(sections); ++si) {
    const Section& sec = sections[si];
    for (int k = 0; k < sectionBars; ++k)
      barOf(barIndex + k, sec.chords[k], sec.kick, sec.clap, std::uint32_t(1000 + 37 * (barIndex + k)));
    if (sec.tune) {
      // The tune over the section, moved and now and then an octave up or a note left out.
      for (const Note& n : tune) {
        // Each note draws once for the rest, and a second time only if it is kept. Adding or
        // removing a note therefore changes the choices for all later ones, though every run still
        // gives the same result.
        if (pick.Unit() < 0.12) continue;
        const double midi = n.midi + sec.tuneShift + (pick.Unit() < 0.1 ? 12 : 0);
        // The extra 0.25 s lets a note ring into the next: half a beat is 0.25 s, but its pluck
        // lasts 0.5 s.
        Mix(mix, Pluck(n.beats * beat + 0.25, MidiToHz(midi), 2.5), barIndex * bar + n.beat * beat, 0.3, true);
      }
    } else {
      // A counter-line of chord tones instead of the tune.
      for (int k = 0; k < sectionBars; ++k)
        for (int e = 0; e < 4; ++e) {
          // The starting tone moves up one place per bar, so the first bar plays tones 0, 1, 2, 3
          // and the second 1, 2, 3, 0, all an octave up.
          const int tone = sec.chords[k].tones[(e + k) % 4] + 12;
          Mix(mix, Pluck(beat * 0.9, MidiToHz(tone), 3.5), (barIndex + k) * bar + e * beat, 0.18, true);
        }
    }
    barIndex += sectionBars;
  }
  // Turnaround: G for two bars with a rising run back into the top.
  barOf(barIndex, G, true, true, 9001);
  // The clap is left out here to make room for the run.
  barOf(barIndex + 1, G, true, false, 9002);
  // The steps are two semitones, folded at 12: notes 67, 69, 71, 73, 75, 77, then 67 and 69 again.
  for (int e = 0; e < 8; ++e)
    Mix(mix, Pluck(beat * 0.6, MidiToHz(67 + (e * 2) % 12), 3.0), (barIndex + 1) * bar + e * beat / 2, 0.22, true);
  // Saturation works on each sample alone, so it can't disturb the loop's seam. Finish isn't used
  // on the music because its fades would put a dip to silence at every repeat.
  Saturate(mix, 1.2);
  Normalize(mix, -5.0);
  return mix;
}

Buffer Calm() {
  // The lobby music: 60 bpm, a slow pad, a soft bass and a music-box line with a gentle echo,
  // 32 chords of 2 s (64 s) in four phrases that change the chords and the line.
  const double chordLen = 2.0;
  const Chord Am{45, {57, 60, 64, 69}}, F{41, {53, 57, 60, 65}}, C{48, {55, 60, 64, 67}}, G{43, {55, 59, 62, 67}},
      Dm{50, {53, 57, 62, 65}}, Em{40, {55, 59, 64, 67}};
  // Each row is one phrase of eight chords. The row length of 8 is also written into the length
  // below and into the phrase number worked out from index.
  const Chord phrases[][8] = {
      {Am, F, C, G, Am, F, C, G},
      {F, G, Em, Am, Dm, G, C, C},
      {Am, F, C, G, Dm, Em, F, G},
      {C, G, Am, Em, F, C, Dm, G},
  };
  const double length = std::size(phrases) * 8 * chordLen;
  Buffer mix = Make(length);
  int index = 0;
  for (const auto& phrase : phrases)
    for (const Chord& chord : phrase) {
      const double at = index * chordLen;
      for (int n : chord.tones) {
        // Two slightly detuned soft voices per note give the pad its slow shimmer.
        for (double detune : {-0.07, 0.07}) {
          // Each harmonic's level sways by 20% at 0.3 Hz, and adding k staggers the swaying, so
          // the colour shifts rather than the whole volume.
          Buffer pad = Harmonic(chordLen + 1.0, MidiToHz(n + detune), 5,
                                [](int k, double t) { return std::pow(double(k), -2.2) * (1 + 0.2 * std::sin(kTau * 0.3 * t + k)); },
                                [=](double t) { return Gate(t, chordLen + 1.0, 0.7, 1.0); });
          // Pads last 3 s for 2 s chords. Each begins its 1 s release just as the next one enters,
          // so they cross-fade. The very first starts at -0.2 s, which wrap places at 63.8 s.
          Mix(mix, pad, at - 0.2, 0.06, true);
        }
      }
      Buffer bass = Harmonic(chordLen + 0.5, MidiToHz(chord.root), 3, [](int k, double) { return std::pow(double(k), -2.5); },
                             [=](double t) { return Gate(t, chordLen + 0.5, 0.15, 0.6); });
      Mix(mix, bass, at, 0.22, true);
      ++index;
    }
  // The music-box line: each chord gets a figure drawn from its own tones, different in every
  // phrase (some chords rest), so the minute never repeats a bar.
  Buffer box = Make(length);
  Noise pick(11);
  // Start times in seconds within the 2 s chord; a negative entry is a rest.
  const double figures[][4] = {{0, 1, 1.5, -1}, {0, 0.5, 1, 1.5}, {0, 1, -1, -1}, {0.5, 1, 1.5, -1}};
  index = 0;
  for (const auto& phrase : phrases)
    for (const Chord& chord : phrase) {
      const int p = index / 8;
      // index gives the place in time as well as the figure, so it must advance even when the
      // chord is skipped.
      if (p == 0 && index % 8 < 2) {  // the opening two chords: pad alone
        ++index;
        continue;
      }
      // Stepping by 3 modulo 4 visits all four figures in any four neighbouring chords of a
      // phrase, and p shifts the cycle. The third chord uses figure 2 in the first phrase and
      // figure 3 in the second.
      const double* figure = figures[(index * 3 + p) % 4];
      for (int i = 0; i < 4; ++i) {
        if (figure[i] < 0) continue;
        // Any of the four chord tones may come up, repeats included. Rests draw no number, so
        // changing a figure alters the tones picked after it.
        const int tone = chord.tones[std::size_t(pick.Unit() * 4) % 4] + (p % 2 ? 12 : 19 - 7);
        // The higher partials fade much sooner, leaving a nearly pure tone, and the slightly sharp
        // 3.01 adds a metallic edge.
        Buffer t = Partials(1.6, {{MidiToHz(tone), 1.0, 0.6}, {MidiToHz(tone) * 2, 0.25, 0.25}, {MidiToHz(tone) * 3.01, 0.08, 0.12}}, 0.004);
        // At 1.6 s the main partial still has about 7% of its level, so the end is faded to avoid
        // a click.
        for (std::size_t k = 0; k < t.size(); ++k) t[k] *= float(Gate(TimeOf(k), 1.6, 0.0, 0.3));
        Mix(box, t, index * chordLen + figure[i], 0.16, true);
      }
      ++index;
    }
  // Repeats come every 0.75 s at 0.45, then about 0.16 of the original level. Running this on the
  // complete loop lets echoes of the last chords sound over the opening ones.
  LoopEcho(box, 0.75, 0.35, 0.45);
  Mix(mix, box, 0, 1.0, true);
  Normalize(mix, -6.0);
  return mix;
}

// ---------------------------------------------------------------- fighters

Buffer Punch(int variant) {
  // Variant 1 is the deep, dull hit; any other value gives the higher, slapping one. The gains set
  // how the layers balance, not the final level, which Finish decides.
  Buffer b = Make(0.32);
  if (variant == 1) {
    Mix(b, Thump(0.32, 170, 60, 0.02, 0.09, 0.0, 500, 0), 0, 1.0);
    // The cutoff closes from 3000 towards 600 Hz, so the hit starts bright and turns dull at once.
    Mix(b, NoiseBurst(0.2, 51, Filter::Low, [](double t) { return 600 + 2400 * std::exp(-t / 0.02); }, 0.8,
                      [](double t) { return Strike(t, 0.0008, 0.025); }),
        0, 0.9);
  } else {
    Mix(b, Thump(0.32, 230, 80, 0.015, 0.07, 0.0, 500, 0), 0, 0.9);
    auto slap = [](std::uint32_t seed) {
      return NoiseBurst(0.15, seed, Filter::Band, [](double) { return 1800.0; }, 0.9,
                        [](double t) { return Strike(t, 0.0005, 0.03); });
    };
    Mix(b, slap(52), 0, 1.0);
    // A weaker second slap 12 ms later is heard as part of the same hit, but roughens it.
    Mix(b, slap(53), 0.012, 0.45);
  }
  Mix(b, NoiseBurst(0.01, 54 + variant, Filter::High, [](double) { return 4000.0; }, 0.7,
                    [](double t) { return Strike(t, 0.0002, 0.0015); }),
      0, 0.4);
  // Saturation goes before Finish because it changes the peak and can add DC on an uneven wave;
  // Finish then removes the DC and sets the level.
  Saturate(b, 1.5);
  Finish(b, -1.0, 0.0005, 0.05);
  return b;
}

Buffer KnockDown() {
  // A body hitting the floor: the heavy trunk, a bounce, the limbs, and a rustle of cloth.
  Buffer b = Make(0.85);
  // Three impacts at 0, 0.16 and 0.27 s, each higher, shorter and quieter than the last, so they
  // read as one body settling and not as separate blows.
  Mix(b, Thump(0.45, 120, 45, 0.03, 0.2, 0.9, 800, 61), 0, 1.0);
  Mix(b, Thump(0.3, 140, 55, 0.02, 0.1, 0.8, 900, 62), 0.16, 0.55);
  Mix(b, Thump(0.25, 180, 70, 0.015, 0.06, 0.9, 1200, 63), 0.27, 0.3);
  Mix(b, NoiseBurst(0.6, 64, Filter::Band, [](double) { return 3000.0; }, 0.8,
                    [](double t) { return 0.08 * Gate(t, 0.6, 0.2, 0.3); }),
      0.05);
  Saturate(b, 1.3);
  Finish(b, -1.0, 0.0005, 0.1);
  return b;
}

Buffer Footstep() {
  Buffer b = Make(0.16);
  Mix(b, Thump(0.16, 110, 70, 0.02, 0.04, 0.0, 500, 0), 0, 0.7);
  Mix(b, NoiseBurst(0.16, 71, Filter::Band, [](double) { return 500.0; }, 1.0,
                    [](double t) { return Strike(t, 0.002, 0.03); }),
      0, 0.7);
  // Grit under the sole: sparse grains of bright noise.
  Buffer grit = Make(0.16);
  Noise grains(72);
  Biquad hp;
  // The cutoff is fixed, so it is set once outside the loop.
  hp.Highpass(3000, 0.7);
  double grain = 0;
  for (std::size_t i = 0; i < grit.size(); ++i) {
    // A 1% chance per sample gives about 35 grains over the 0.16 s. Each sets a new random level
    // that then fades by 0.5% a sample, about 9 ms to reach 37%; until the first one the grit is
    // silent.
    if (grains.Unit() < 0.01) grain = grains.Unit();
    grain *= 0.995;
    grit[i] = float(hp.Run(grains.Next()) * grain * Strike(TimeOf(i), 0.004, 0.05));
  }
  Mix(b, grit, 0, 0.2);
  Finish(b, -6.0, 0.001, 0.03);
  return b;
}

Buffer Jump() {
  Buffer b = Make(0.36);
  double phase = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = TimeOf(i);
    // The pitch triples from 220 to 660 Hz over 0.22 s and then holds. The rise is exponential, so
    // it sounds even: halfway it is at about 381 Hz. A light 18 Hz wobble rides on top.
    const double f = 220 * std::pow(3.0, std::min(t / 0.22, 1.0)) * (1 + 0.015 * std::sin(kTau * 18 * t));
    // The overtones use multiples of one phase, so they stay locked to the fundamental throughout
    // the glide.
    const double s = std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
    b[i] = float(s * Gate(t, 0.36, 0.008, 0.2));
    phase += kTau * f / kRate;
  }
  Mix(b, Thump(0.12, 120, 60, 0.02, 0.03, 0.0, 500, 0), 0, 0.4);
  Finish(b, -4.0, 0.001, 0.03);
  return b;
}

Buffer SkillWhoosh() {
  const double len = 0.7;
  // The squared sine is zero at both ends, and the decay pulls the loudest point forward from 0.35
  // s to about 0.31 s, close to the peak of the filter sweep.
  auto swell = [=](double t) { return std::pow(std::sin(kPi * std::min(t / len, 1.0)), 2) * std::exp(-t * 1.5); };
  auto centre = [](double t) {
    // The centre climbs from 300 to 3000 Hz in 0.3 s, then sinks to 1200 Hz at 0.7 s. Both
    // branches give 3000 at the join, so the sweep has no jump.
    return t < 0.3 ? 300 * std::pow(10.0, t / 0.3) : 3000 * std::pow(0.4, (t - 0.3) / 0.4);
  };
  Buffer b = NoiseBurst(len, 81, Filter::Band, centre, 2.0, swell);
  Buffer c = NoiseBurst(len, 82, Filter::Band, [&](double t) { return centre(t) * 1.5; }, 3.0, swell);
  Mix(b, c, 0, 0.6);
  // Two faint tones 1.2% apart rise from 600 to 1800 Hz. Their beating speeds up with the pitch,
  // from about 7 to about 22 times a second.
  for (double detune : {1.0, 1.012}) {
    Mix(b, Sweep(len, [=](double t) { return detune * (600 + 1200 * std::min(t / 0.35, 1.0)); },
                 [&](double t) { return 0.06 * swell(t); }),
        0);
  }
  Finish(b, -2.0, 0.002, 0.05);
  return b;
}

// The five other skills, each its own: audible over the music, so each has a bright edge in
// the 1-5 kHz band the music leaves fairly free, and a clear start.

// A buzzy tone: harmonic k at k^-rolloff, its pitch following f(t).
Buffer Buzz(double seconds, const std::function<double(double)>& f, int harmonics, double rolloff,
            const std::function<double(double)>& amp) {
  Buffer b = Make(seconds);
  double phase = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double t = TimeOf(i);
    double s = 0;
    for (int k = 1; k <= harmonics; ++k) s += std::sin(k * phase) * std::pow(double(k), -rolloff);
    b[i] = float(s * amp(t));
    phase += kTau * f(t) / kRate;
  }
  return b;
}

Buffer NeedleZips() {
  // Three quick darts: a rising chirp each, with a hiss of air behind it.
  Buffer b = Make(0.5);
  for (int k = 0; k < 3; ++k) {
    const double at = 0.09 * k, len = 0.16;
    Buffer dart = Sweep(len, [=](double t) { return (1500 + 300 * k) * std::pow(2.2, t / len); },
                        [=](double t) { return 0.5 * Gate(t, len, 0.003, 0.09); });
    Mix(dart, NoiseBurst(len, 111 + std::uint32_t(k), Filter::Band, [](double t) { return 4000 + 8000 * t; }, 2.5,
                         [=](double t) { return 0.8 * Strike(t, 0.002, 0.05); }),
        0);
    Mix(b, dart, at, 1.0 - 0.15 * k);
  }
  Finish(b, -2.0, 0.001, 0.05);
  return b;
}

Buffer SpeedUp() {
  // An engine revving up: a buzzy tone sweeping an octave and a half up, a rushing wind on top.
  const double len = 0.75;
  Buffer b = Buzz(
      len, [](double t) { return 180 * std::pow(2.0, 1.6 * std::min(t / 0.5, 1.0)); }, 9, 1.0,
      [=](double t) { return 0.45 * Gate(t, len, 0.01, 0.25); });
  Mix(b, NoiseBurst(len, 121, Filter::Band, [](double t) { return 800 * std::pow(8.0, std::min(t / 0.5, 1.0)); }, 1.5,
                    [=](double t) { return Gate(t, len, 0.05, 0.3); }),
      0, 0.7);
  Saturate(b, 1.4);
  Finish(b, -2.0, 0.002, 0.08);
  return b;
}

Buffer Clones() {
  // A puff of smoke and two shimmering echoes of a chime, one for each copy.
  Buffer b = Make(0.9);
  Mix(b, NoiseBurst(0.4, 131, Filter::Low, [](double t) { return 300 + 3000 * std::exp(-t / 0.06); }, 0.8,
                    [](double t) { return Strike(t, 0.004, 0.1); }),
      0, 0.8);
  const double notes[] = {76, 83, 88};
  for (int k = 0; k < 3; ++k) {
    const double hz = MidiToHz(notes[k]);
    for (double detune : {1.0, 1.007}) {
      Mix(b, Partials(0.6, {{hz * detune, 0.3, 0.25}, {hz * 2.01 * detune, 0.12, 0.12}}, 0.003), 0.05 + 0.09 * k,
          0.8 - 0.2 * k);
    }
  }
  Finish(b, -2.0, 0.001, 0.1);
  return b;
}

Buffer Strengthen() {
  // Powering up: a low growl swelling under a rising fifth, ending in a hard accent.
  const double len = 0.8;
  Buffer b = Buzz(
      len, [](double t) { return 70 * std::pow(1.5, std::min(t / 0.55, 1.0)) * (1 + 0.03 * std::sin(kTau * 22 * t)); },
      14, 0.8, [=](double t) { return 0.35 * Gate(t, len, 0.06, 0.2); });
  for (double note : {55.0, 62.0})
    Mix(b, Harmonic(
               0.5, MidiToHz(note), 8, [](int k, double) { return std::pow(double(k), -1.2); },
               [](double t) { return 0.25 * Gate(t, 0.5, 0.2, 0.15); }),
        0.15);
  Mix(b, Thump(0.3, 160, 55, 0.02, 0.1, 0.6, 1500, 141), 0.5, 0.9);
  Saturate(b, 1.8);
  Finish(b, -1.5, 0.002, 0.08);
  return b;
}

Buffer ShieldClang() {
  // A steel plate struck: inharmonic ringing partials over a short knock.
  const double f0 = 610;
  Buffer b = Partials(1.0, {{f0, 0.5, 0.35}, {f0 * 1.59, 0.4, 0.28}, {f0 * 2.14, 0.35, 0.2}, {f0 * 2.92, 0.25, 0.15},
                            {f0 * 3.6, 0.2, 0.1}, {f0 * 4.7, 0.12, 0.07}},
                       0.0008);
  Mix(b, NoiseBurst(0.05, 151, Filter::High, [](double) { return 2500.0; }, 0.7,
                    [](double t) { return Strike(t, 0.0003, 0.006); }),
      0, 0.8);
  Mix(b, Thump(0.2, 200, 90, 0.01, 0.05, 0.3, 900, 152), 0, 0.5);
  Finish(b, -2.0, 0.0005, 0.15);
  return b;
}

Buffer Death() {
  // A deflating "wah wah wah waah": three falling steps and a long sagging note.
  const Note steps[] = {{0, 0.26, 67}, {0.28, 0.26, 66}, {0.56, 0.26, 65}, {0.84, 0.75, 64}};
  Buffer b = Make(1.7);
  for (const Note& n : steps) {
    // Start and length are already in seconds here. The notes sound an octave below the table, so
    // 67 plays as 55, or 196 Hz.
    const double len = n.beats, hz = MidiToHz(n.midi - 12);
    // This compares addresses, so n must remain a reference into steps; with a copy no note would
    // count as the last.
    const bool last = &n == &steps[3];
    // The extra 50 ms makes each short note overlap the next by 30 ms, so the steps run together.
    Buffer tone = Make(len + 0.05);
    std::vector<double> phase(13, 0.0);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      const double t = TimeOf(i);
      // After 0.25 s the last note sinks at an octave per 1.5 s: by 0.75 s it is four semitones
      // lower. The other notes keep their pitch.
      const double sag = last ? std::pow(0.5, std::max(0.0, t - 0.25) / 1.5) : 1.0;
      const double f = hz * sag * (1 + (last ? 0.02 : 0.008) * std::sin(kTau * 6 * t));
      // The mute opening and closing: harmonics swell in and fade out over each note.
      const double open = std::sin(kPi * std::min(t / len, 1.0));
      double s = 0;
      for (int k = 1; k <= 12; ++k) {
        if (f * k > kRate * 0.45) break;
        // Besides the usual 1/k, harmonics are damped more the less the mute is open. The second
        // is cut to about 25% when closed and 67% when fully open, while the first is never
        // affected.
        s += std::sin(phase[std::size_t(k)]) * std::pow(double(k), -1.0) * std::exp(-double(k - 1) * (1.4 - open));
        phase[std::size_t(k)] += kTau * f * k / kRate;
      }
      tone[i] = float(s * Gate(t, len + 0.05, 0.015, last ? 0.3 : 0.04));
    }
    Mix(b, tone, n.beat, 0.5);
  }
  Finish(b, -2.0, 0.002, 0.05);
  return b;
}

// ---------------------------------------------------------------- props

Buffer Explosion() {
  const double len = 2.0;
  // The noise opens with a cutoff near 6150 Hz and closes towards 150 Hz, so a bright crack turns
  // into a rumble.
  Buffer b = NoiseBurst(len, 91, Filter::Low, [](double t) { return 150 + 6000 * std::exp(-t / 0.12); }, 0.9,
                        [](double t) { return Strike(t, 0.003, 0.45); });
  // A sine falling from 93 to 38 Hz carries the weight under the noise.
  Mix(b, Sweep(len, [](double t) { return 38 + 55 * std::exp(-t / 0.1); }, [](double t) { return 0.9 * Strike(t, 0.004, 0.5); }), 0);
  Buffer crackle = Make(0.8);
  Noise n(92);
  Biquad hp;
  hp.Highpass(2500, 0.7);
  double grain = 0;
  for (std::size_t i = 0; i < crackle.size(); ++i) {
    // Rarer and shorter grains than in Footstep: about 88 a second, each fading in some 4.5 ms, so
    // they are heard as separate crackles.
    if (n.Unit() < 0.004) grain = n.Unit();
    grain *= 0.99;
    crackle[i] = float(hp.Run(n.Next()) * grain * Gate(TimeOf(i), 0.8, 0.01, 0.5));
  }
  Mix(b, crackle, 0.02, 0.22);
  // Drive 2 roughly doubles quiet parts while a sample at full scale stays there, which thickens
  // the tail against the blast.
  Saturate(b, 2.0);
  Finish(b, -1.0, 0.001, 0.3);
  return b;
}

Buffer Switch() {
  Buffer b = Make(0.3);
  auto click = [](std::uint32_t seed) {
    Buffer c = NoiseBurst(0.08, seed, Filter::High, [](double) { return 3000.0; }, 0.7,
                          [](double t) { return Strike(t, 0.0003, 0.003); });
    Mix(c, Partials(0.08, {{2100, 0.35, 0.025}, {3400, 0.25, 0.015}, {5200, 0.12, 0.01}}), 0);
    return c;
  };
  // A soft press, then the louder snap 60 ms later. The 180 Hz knock starts with the snap to give
  // it the weight of the casing.
  Mix(b, click(101), 0, 0.6);
  Mix(b, click(102), 0.06, 1.0);
  Mix(b, Partials(0.2, {{180, 0.5, 0.03}}), 0.06);
  Finish(b, -3.0, 0.0005, 0.05);
  return b;
}

}  // namespace
}  // namespace synth

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))) {
    std::cout << "usage: ragbrawl_synth [ASSET_DIR]   (default " << RAGBRAWL_ASSET_DIR << ")\n";
    return argc > 2 ? 2 : 0;
  }
  const fs::path root = fs::path(argc == 2 ? argv[1] : RAGBRAWL_ASSET_DIR) / "声音";
  struct Job {
    const char* file;
    synth::Buffer (*make)();
  };
  const Job jobs[] = {
      {"UI/钟声1.wav", synth::Bell},
      {"UI/倒计时1.wav", synth::CountdownBeep},
      {"UI/欢快1", synth::Cheerful},
      {"UI/平静1", synth::Calm},
      {"UI/开灯1.wav", synth::LightsOn},
      {"UI/点击1.wav", synth::Click},
      {"UI/悬停1.wav", synth::Hover},
      {"角色/击打1.wav", [] { return synth::Punch(1); }},
      {"角色/击打2.wav", [] { return synth::Punch(2); }},
      {"角色/倒地1.wav", synth::KnockDown},
      {"角色/脚步1.wav", synth::Footstep},
      {"角色/跳跃1.wav", synth::Jump},
      {"角色/技能1.wav", synth::SkillWhoosh},
      {"角色/飞针1.wav", synth::NeedleZips},
      {"角色/加速1.wav", synth::SpeedUp},
      {"角色/分身1.wav", synth::Clones},
      {"角色/强化1.wav", synth::Strengthen},
      {"角色/盾牌1.wav", synth::ShieldClang},
      {"角色/死亡1.wav", synth::Death},
      {"道具/爆炸1.wav", synth::Explosion},
      {"道具/开关1.wav", synth::Switch},
  };
  int failures = 0;
  for (const Job& job : jobs) {
    const fs::path out = root / job.file;
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    const synth::Buffer b = job.make();
    // Names without an extension are music, written compressed where possible.
    const bool music = out.extension().empty();
    std::string written = out.string();
    if (music) {
      // A stale file of the other kind would be found first by the game.
      fs::remove(out.string() + ".wav", ec);
      fs::remove(out.string() + ".ogg", ec);
    }
    if (!(music ? synth::WriteMusic(out.string(), b, written) : synth::WriteWav(written, b))) {
      std::cerr << "cannot write " << written << "\n";
      ++failures;
      continue;
    }
    std::printf("%-24s %6.2f s  peak %5.1f dBFS\n", job.file, double(b.size()) / synth::kRate,
                20 * std::log10(std::max(synth::Peak(b), 1e-9)));
  }
  return failures ? 1 : 0;
}
