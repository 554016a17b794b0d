#pragma once
#include <string>

// The picture's quality level, 画质 高 / 中 / 低, kept in the stored settings ("Quality": 0, 1
// or 2; missing reads as 高). What each level draws is in QualityLevel below.
//   高  the full pixel ratio, soft shadows from the renderer's map (2048), multisampling where the screen is
//       not dense (the game as it has always looked)
//   中  0.75 of the pixel ratio, simpler shadows (one filtered lookup, a 1024 map), no multisampling
//   低  half the pixel ratio, no shadows, no multisampling
// Until the player picks a level in the settings, a run whose frames stay slow drops one level,
// once per launch, with a one-line notice.
namespace RenderQuality {

enum Level : int { kHigh = 0, kMedium = 1, kLow = 2 };

struct Params {
  float renderScale = 1.0f;  // of the frame's pixels, for the 3D scene (the UI stays sharp)
  int shadowMode = 2;        // 0 off, 1 simple, 2 soft
  int shadowMapSize = 0;     // texels a side; 0: the renderer's own (2048 unless told otherwise)
  bool multisampling = true; // where the device allows it
};

Level Current();
Params ParamsFor(Level level);
const char* Name(Level level);  // "高", "中", "低"
// Stores the level; `byPlayer` also ends the automatic drop for good.
void Set(Level level, bool byPlayer);
bool ChosenByPlayer();

// The automatic drop: frames whose interval stays above kSlowFrameMs for kSlowSeconds in a row.
constexpr double kSlowFrameMs = 22.0;  // under about 45 frames a second
constexpr int kSlowSeconds = 5;
// Off by default; a real-time window turns it on (fixed runs and tests stay as they are).
void EnableAutoDrop(bool on);
// The main loop calls this at the start of every frame with a clock in milliseconds.
void OnFrameStart(double nowMs);
// The notice of an automatic drop while it shows (about four seconds from the drop), else empty.
std::string Notice();
void ResetForTests();

}  // namespace RenderQuality
