#include "content/content.h"

#include "content/sandbox_scenes.h"

namespace Content {
void RegisterAll() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterSandboxScenes();
}
}  // namespace Content
