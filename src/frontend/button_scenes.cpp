/*
 * Plays the click sound at once, then leaves the rest to a coroutine, so the sound has half a
 * second to be heard before the loading scene replaces this one.
 */
#include "frontend/button_scenes.h"

#include "frontend/audio_manager.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/time.h"

void ButtonScenes::OnButtonScene(std::string sceneString) {
  AudioManager::PlaySound(audioClip);
  if (sceneString.empty()) sceneString = Random::Range(0, 2) == 1 ? "ChallengeSingle2" : "ChallengeSingle1";
  StartCoroutine(OnTimeScene(std::move(sceneString), 0.5f));
}

Routine ButtonScenes::OnTimeScene(std::string sceneString, float t) {
  co_await WaitForSeconds{t};
  // Stored before the load is asked for, because LoadScenes reads "levelString" as soon as it
  // starts.
  StoredSettings::SetString("levelString", sceneString);
  StoredSettings::SetInt("LevelInt", 1);
  SceneManager::LoadScene("ToLoad1");
}

void ButtonScenes::ReturnGame() { Application::Quit(); }
