// The scroll wheel zooms the camera within its range.
#include "match/camera_size.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "support/headless_engine.h"

namespace {

TEST(CameraSize, ScrollChangesTheFieldOfViewWithinItsRange) {
  struct Case {
    float from, axis, expected;
  } cases[] = {{60, 1, 50}, {35, 1, 30}, {68, -5, 70}, {50, 0, 50}, {40, -0.5f, 45}};
  for (const Case& c : cases) {
    HeadlessEngine engine;
    GameObject* go = engine.Create("MainCamera");
    auto* camera = go->AddComponent<Camera>();
    go->AddComponent<CameraSize>();
    engine.Steps(1);
    camera->fieldOfView = c.from;
    InputState::OnScroll(c.axis * 10);  // 0.1 axis units a notch
    engine.Steps(1);
    EXPECT_FLOAT_EQ(camera->fieldOfView, c.expected) << c.from << " scrolled " << c.axis;
    engine.Steps(1);  // the scroll belonged to that frame only
    EXPECT_FLOAT_EQ(camera->fieldOfView, c.expected);
  }
}

TEST(CameraSize, WithoutACameraItDoesNothing) {
  HeadlessEngine engine;
  engine.Create("NoCamera")->AddComponent<CameraSize>();
  InputState::OnScroll(3);
  engine.Steps(2);
}

}  // namespace
