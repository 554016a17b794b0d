#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/input/input_sdl.h"

namespace {

// SDL's frames differ from the game's (top-left origin, stick +Y down, buttons from 1); these
// are the conversions a sign slip would break.
class InputSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InputState::Reset();
    InputState::SetScreenSize(Vector2(800, 600));
  }
  void TearDown() override { InputState::Reset(); }
  static void Feed(const SDL_Event& e) { FeedSdlEvent(&e); }
};

TEST_F(InputSdlTest, KeysAreTranslatedAndRepeatsIgnored) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  Feed(e);
  e.key.keysym.scancode = SDL_SCANCODE_0;
  Feed(e);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
  EXPECT_TRUE(Input::GetKey(KeyCode::Alpha0));
  InputState::BeginFrame();
  e.key.keysym.scancode = SDL_SCANCODE_W;
  e.key.repeat = 1;
  Feed(e);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));
  e.type = SDL_KEYUP;
  e.key.repeat = 0;
  Feed(e);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
}

TEST_F(InputSdlTest, PointerWheelAndStickUseTheGameFrames) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 10;
  e.button.y = 0;  // top row
  Feed(e);
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_NEAR(Input::mousePosition().x, 10.5f, 1e-4f);
  EXPECT_NEAR(Input::mousePosition().y, 599.5f, 1e-4f);

  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.preciseY = 1;
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Feed(w);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), -0.1f);

  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.touchId = 7;
  f.tfinger.fingerId = 123456789;
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.75f;
  Feed(f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_NEAR(Input::GetTouch(0).position.x, 200, 1e-3f);
  EXPECT_NEAR(Input::GetTouch(0).position.y, 150, 1e-3f);
  f.tfinger.touchId = SDL_MOUSE_TOUCHID;  // made up from the mouse: already seen as mouse
  f.tfinger.fingerId = 5;
  Feed(f);
  EXPECT_EQ(Input::touchCount(), 1);

  SDL_Event a{};
  a.type = SDL_CONTROLLERAXISMOTION;
  a.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  a.caxis.value = -32768;  // pushed up
  Feed(a);
  EXPECT_FLOAT_EQ(Input::GetControllerAxis(ControllerAxis::LeftY), 1);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1);

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Feed(focus);
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_EQ(Input::GetControllerAxis(ControllerAxis::LeftY), 0);
}

}  // namespace
