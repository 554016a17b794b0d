/*
 * Builds a scene that shows the interface widgets over a simple 3D backdrop: a centred panel with
 * text, a slider and a button, and the on-screen fighting controls near the lower corners. The
 * event system is created before the canvas and its widgets. The slider and the OK button have
 * listeners; the fighting buttons are given none here and serve to show layout and style.
 */
#include "content/sandbox_ui.h"

#include "content/scene_kit.h"
#include "platform/debug.h"
#include "platform/input/joystick.h"
#include "platform/render/camera.h"
#include "platform/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"

namespace Content {
using namespace Kit;

void RegisterUiSandbox() {
  SceneManager::Register("SandboxUI", [](Scene& s) {
    Sky(s);
    EventSystemObject(s);
    GameObject* cam = s.CreateGameObject("MainCamera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({0, 3, -8});
    cam->transform()->SetEulerAngles({15, 0, 0});
    cam->AddComponent<Camera>();
    Block(s, "Floor", PrimitiveType::Plane, {0, 0, 0}, Vector3(2), Paint("Floor", Color(0.55f, 0.7f, 0.5f)))->tag =
        "Floor";

    GameObject* canvas = UiCanvas(s, "Canvas");
    GameObject* panel = UiRect("Panel", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 60}, {900, 560});
    Fill(panel, Color(0.12f, 0.13f, 0.18f, 0.82f), 36);
    GameObject* title = UiRect("Title", panel, {0.5f, 1}, {0.5f, 1}, {0, -40}, {820, 110});
    Label(title, "击倒对方", 84, kAccent, TextAnchor::MiddleCenter, true)->outline = true;
    GameObject* line = UiRect("Line", panel, {0.5f, 1}, {0.5f, 1}, {0, -170}, {820, 60});
    Label(line, "游戏结束 · 拖动滑块调节音量", 40, kPaper);
    // The text matches the slider's starting value of 0.5, as the listener is attached only
    // afterwards and acts on changes.
    Text* valueText = Label(UiRect("Value", panel, {0.5f, 0}, {0.5f, 0}, {300, 250}, {160, 60}), "50%", 40, kPaper);
    Slider* slider = MakeSlider("SliderBGM", panel, {0.5f, 0}, {-60, 250}, {560, 48}, 0, 1, 0.5f);
    // The label is held as a Ref and tested, so a change that arrives after its destruction does
    // nothing.
    slider->onValueChanged.AddListener([valueText = Ref<Text>(valueText)](float v) {
      // Adding 0.5 before the cut rounds to the nearest percent: 0.296 becomes 30.1 and shows 30%.
      if (valueText) valueText->text = std::to_string(static_cast<int>(v * 100 + 0.5f)) + "%";
    });
    ButtonParts ok = MakeButton("OkButton", panel, "确定", {0.5f, 0}, {0, 110}, {320, 100}, 44);
    ok.button->onClick.AddListener([] { Debug::Log("确定"); });

    // The on-screen controls as they appear on the stages.
    GameObject* pad = UiRect("Joystick", canvas, {0, 0}, {0.5f, 0.5f}, {260, 260}, {300, 300});
    // Neither the pad's image nor the knob's takes part in pointer hit tests.
    Fill(pad, Color(1, 1, 1, 0.18f), 150)->raycastTarget = false;
    Fill(UiRect("Knob", pad, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {130, 130}), Color(1, 1, 1, 0.55f), 65)
        ->raycastTarget = false;
    pad->AddComponent<Joystick>();
    // The three buttons hang from the lower right corner, so their x offsets are negative and they
    // keep their distance to it when the canvas width changes.
    MakeButton("AttackButton", canvas, "出拳", {1, 0}, {-220, 200}, {220, 220}, 52, Color(0.86f, 0.27f, 0.22f),
               Color(0.97f, 0.4f, 0.3f));
    MakeButton("JumpButton", canvas, "跳跃", {1, 0}, {-470, 130}, {170, 170}, 40);
    MakeButton("SkillButton", canvas, "技能", {1, 0}, {-300, 420}, {170, 170}, 40, Color(0.5f, 0.3f, 0.78f),
               Color(0.64f, 0.45f, 0.92f));
  });
}
}  // namespace Content
