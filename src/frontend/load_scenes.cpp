/*
 * Reads the stored stage name, checks it, and loads that stage in the background while a coroutine
 * moves the progress bar. The background load is kept from activating; the switch itself is made
 * by the LoadScene call at the end.
 */
#include "frontend/load_scenes.h"

#include "platform/debug.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/ui/slider.h"

bool NamesStage(const std::string& name, const std::string& loader) {
  return SceneManager::Has(name) && name != "ToLoad1" && name != loader && name != "GameLobbySingle";
}

void LoadScenes::Start() { StartCoroutine(OnLoadScene(StoredSettings::GetString("levelString", ""))); }

Routine LoadScenes::OnLoadScene(std::string v) {
  // A name no stage answers to would leave this screen up, or bring it back, for ever: go back
  // to the lobby.
  const Scene* here = gameObject()->scene();
  if (!NamesStage(v, here ? here->name() : "")) {
    Debug::Log("ToLoad1: \"levelString\" names no stage (\"" + v + "\"); back to the lobby");
    SceneManager::LoadScene("GameLobbySingle");
    co_return;
  }
  std::shared_ptr<AsyncOperation> operation = SceneManager::LoadSceneAsync(v);
  // Keeps the stage from taking over while the bar is still filling.
  operation->allowSceneActivation = false;
  GameObject* sliderObject = GameObject::Find("Slider");
  // With no bar to show there is nothing to wait for, so the stage is loaded directly.
  if (!sliderObject) {
    SceneManager::LoadScene(v);
    co_return;
  }
  Ref<Slider> slider = sliderObject->GetComponent<Slider>();
  for (;;) {
    // Also ends the wait if the slider has gone, so a lost bar can't hold up the load.
    if (operation->isDone || !slider) break;
    slider->SetValue(operation->progress);
    // From 0.9 on the load counts as complete, and the bar jumps to full.
    if (operation->progress >= 0.9f) {
      slider->SetValue(1);
      break;
    }
    co_await WaitForSeconds{0.1f};
  }
  slider.Reset();
  SceneManager::LoadScene(v);
}
