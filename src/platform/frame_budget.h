#pragma once
#include <cstddef>
#include <string>

// Where a frame's main-thread time goes. The main loop brackets each frame; the engine, the
// physics step, the renderers and the text layout mark their own parts with a Scope. Parts are
// exclusive: time inside a nested scope counts for it, not for the one around it.
namespace FrameBudget {

enum Part : int {
  kSimulation,  // physics steps
  kGameLogic,   // components, routines, animation, AI: the engine's frame minus the parts below
  kUiLayout,    // walking the canvases into draw commands
  kSceneDraw,   // draw lists, culling, GL calls of every pass
  kText,        // text layout and meshing (screen and world)
  kOther,       // input, the window, the page: the frame outside the engine
  kParts
};

class Scope {
 public:
  explicit Scope(Part part);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Part parent_;
};

void BeginFrame();
void EndFrame();
// The renderer's figures for the frame being timed.
void AddDrawFigures(int drawCalls, int stateChanges, size_t uploadedBytes);

struct Figures {
  long long frames = 0;
  double ms[kParts] = {};  // per frame
  double totalMs = 0;
  double drawCalls = 0, stateChanges = 0, uploadedBytes = 0;
};
// Means over the last frames (about two seconds), or over every frame of the run.
Figures Recent();
Figures WholeRun();
// {"simulationMs":..,"logicMs":..,"uiLayoutMs":..,"sceneMs":..,"textMs":..,"otherMs":..,
//  "totalMs":..,"drawCalls":..,"stateChanges":..,"uploadedBytes":..}
std::string Json(const Figures& f);
void Reset();

}  // namespace FrameBudget
