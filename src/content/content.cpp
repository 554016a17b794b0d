/*
 * Sets off the registration of the game's content, one routine after another, and does so once per
 * run: a static flag makes later calls return at once.
 */
#include "content/content.h"

#include "content/sandbox_brawl.h"
#include "content/sandbox_combat.h"
#include "content/sandbox_fighters.h"
#include "content/sandbox_props.h"
#include "content/sandbox_render.h"
#include "content/sandbox_scenes.h"
#include "content/sandbox_ui.h"
#include "content/scene_loading.h"
#include "content/scene_lobby.h"
#include "content/stage_catalogue.h"

namespace Content {
void RegisterAll() {
  static bool done = false;
  if (done) return;
  // Set before the work, so a call from inside one of these routines does not start over.
  done = true;
  RegisterSandboxScenes();
  RegisterUiSandbox();
  RegisterFighterSandboxes();
  RegisterRenderSandbox();
  RegisterCombatSandbox();
  RegisterLobbyScene();
  RegisterLoadingScene();
  RegisterStageScenes();
  RegisterBrawlSandbox();
  RegisterPropsSandbox();
}
}  // namespace Content
