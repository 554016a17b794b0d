#include "platform/engine.h"

// A window closes through the game's own quit button too; a browser tab only by the browser
// (ending the game there would leave a dead page).
bool Application::canQuit() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return true;
#endif
}
