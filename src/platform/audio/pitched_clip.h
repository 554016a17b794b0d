#pragma once
#include <memory>

class AudioClip;

// A WAV clip played faster or slower: factor 1.05 sounds a little higher and shorter. Made once
// when a stage opens, so hits can vary without a pitch control on the voices. Null, with a log
// line, for a clip that is not a WAV or will not decode, or a factor outside [0.5, 2].
std::shared_ptr<AudioClip> PitchedClip(const AudioClip& clip, float factor);
