/*
 * Runs desktop frames back to back until one returns false, and holds the one replaceable callback
 * behind the live report.
 */
#include "platform/main_loop.h"

#include <chrono>
#include <utility>

#include "platform/frame_budget.h"
#include "platform/render/render_quality.h"

namespace {
// Built on first use, so a source can be set even during static initialisation.
std::function<std::string()>& Source() {
  static std::function<std::string()> source;
  return source;
}
}  // namespace

#ifndef __EMSCRIPTEN__  // the browser's loop is in web/web_main_loop.cpp
int RunMainLoop(std::function<bool()> frame, std::function<int()> done) {
  for (;;) {
    using namespace std::chrono;
    RenderQuality::OnFrameStart(duration<double, std::milli>(steady_clock::now().time_since_epoch()).count());
    FrameBudget::BeginFrame();
    const bool more = frame();
    // Comes before the break so that the last frame's budget is closed too.
    FrameBudget::EndFrame();
    if (!more) break;
  }
  return done();
}
#endif

namespace LiveReport {
void SetSource(std::function<std::string()> source) { Source() = std::move(source); }
// Calling an empty std::function would throw, hence the test.
std::string Build() { return Source() ? Source()() : std::string(); }
}  // namespace LiveReport
