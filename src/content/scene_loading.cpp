/*
 * Registers the builder of the "ToLoad1" scene: a simple camera and light, and over them a canvas
 * with the titles, a progress slider and a tip. The stage's name is read from the stored settings
 * while the scene is built, so it has to be stored before this scene is opened. LoadScenes is
 * added last, when the slider is already in place.
 */
#include "content/scene_loading.h"

#include "content/scene_kit.h"
#include "content/stage_catalogue.h"
#include "frontend/load_scenes.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/stored_settings.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_image.h"

namespace Content {
namespace {
using namespace Kit;

// The stage the lobby picked, by its catalogue title; nothing for a name that is no stage.
const char* StageTitle(const std::string& scene) {
  const StageRow* stage = FindStage(scene);
  // The fallback is an empty string because Label takes a std::string, which must not be made from
  // a null pointer.
  return stage ? stage->title : "";
}
}  // namespace

void RegisterLoadingScene() {
  SceneManager::Register("ToLoad1", [](Scene& s) {
    Sky(s, 0.5f);
    EventSystemObject(s);
    GameObject* cameraObject = s.CreateGameObject("MainCamera");
    cameraObject->tag = "MainCamera";
    cameraObject->transform()->SetPosition({0, 1.5f, -6});
    cameraObject->AddComponent<Camera>();
    s.CreateGameObject("Light")->AddComponent<Light>();

    GameObject* canvas = UiCanvas(s, "LoadingCanvas");
    Fill(UiFill("Backdrop", canvas), Color(0.1f, 0.12f, 0.2f, 0.92f));
    GameObject* title = UiRect("Title", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 160}, {1400, 140});
    Label(title, "加载中…", 96, kPaper, TextAnchor::MiddleCenter, true)->outline = true;
    GameObject* stage = UiRect("Stage", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 60}, {1400, 70});
    Label(stage, StageTitle(StoredSettings::GetString("levelString")), 48, kAccent, TextAnchor::MiddleCenter, true);
    Slider* slider = MakeSlider("Slider", canvas, {0.5f, 0.5f}, {0, -80}, {1100, 36}, 0, 1, 0);
    // The slider runs from 0 to 1 and starts empty; the player must not be able to drag it.
    slider->interactable = false;
    slider->transition = Selectable::Transition::None;  // a progress bar, not a dimmed control
    GameObject* tip = UiRect("Tip", canvas, {0.5f, 0}, {0.5f, 0}, {0, 90}, {1600, 60});
    Label(tip, "小提示：掉出场地的人直接出局。", 36, Color(1, 1, 1, 0.7f));
    s.CreateGameObject("LoadScenes")->AddComponent<LoadScenes>();
  });
}

}  // namespace Content
