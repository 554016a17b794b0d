#pragma once
#include <functional>
#include <string>

// Drives the app's frames. On the desktop a plain loop that returns `done()`'s result. In the
// browser each `frame()` is one animation frame: RunMainLoop returns 0 at once and the page goes
// on calling; `done()` runs after the last frame. Either way the two functions own whatever the
// frames use, since the caller's stack may be gone by then.
int RunMainLoop(std::function<bool()> frame, std::function<int()> done);

// A report of the run so far (the same JSON as the headless report), for whoever looks from
// outside while the loop runs: the page's test hook reads it.
namespace LiveReport {
void SetSource(std::function<std::string()> source);
std::string Build();  // empty without a source
}  // namespace LiveReport
