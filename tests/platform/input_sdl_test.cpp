/*
 * Builds SDL events by hand and checks what the game makes of them. The first two tests feed
 * events into the shared InputState and read the result through Input, so state carries over from
 * one event to the next within a test. The last one calls DescribeSdlEvent, which returns its
 * answer as a WindowEvent, and compares that field by field with a table.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "input_sdl.h"
#include "platform/input/input.h"
#include "platform/render/window.h"

namespace {

// SDL's frames differ from the game's (top-left origin, stick +Y down, buttons from 1); these
// are the conversions a sign slip would break.
class InputSdlTest : public ::testing::Test {
 protected:
  // InputState is shared by the whole process, hence the reset before and after each test. The 800
  // by 600 size is what the pointer and finger positions below are flipped and scaled against.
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
  // SDL's scancodes run from 1 to 9 and then 0, so the zero key cannot be translated by its digit
  // value.
  e.key.keysym.scancode = SDL_SCANCODE_0;
  Feed(e);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
  EXPECT_TRUE(Input::GetKey(KeyCode::Alpha0));
  // Ends the down edge of the first press; without this, GetKeyDown(W) would still be true below
  // and say nothing about the repeat.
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
  // SDL numbers the right button 3 and the middle one 2, while the game's right button is 1, so
  // subtracting one is not enough.
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 10;
  e.button.y = 0;  // top row
  Feed(e);
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  // Positions are pixel centres: x is 10 + 0.5, and y is 600 - 0 - 0.5 = 599.5 once the origin is
  // at the bottom.
  EXPECT_NEAR(Input::mousePosition().x, 10.5f, 1e-4f);
  EXPECT_NEAR(Input::mousePosition().y, 599.5f, 1e-4f);

  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.preciseY = 1;
  // A flipped wheel reports the opposite sign, so 1 counts as -1 notch, and at 0.1 a notch the
  // axis reads -0.1.
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Feed(w);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), -0.1f);

  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.touchId = 7;
  f.tfinger.fingerId = 123456789;
  // SDL gives finger positions as fractions of the window: 0.25 * 800 = 200, and (1 - 0.75) * 600
  // = 150 from the bottom.
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.75f;
  Feed(f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_NEAR(Input::GetTouch(0).position.x, 200, 1e-3f);
  EXPECT_NEAR(Input::GetTouch(0).position.y, 150, 1e-3f);
  f.tfinger.touchId = SDL_MOUSE_TOUCHID;  // made up from the mouse: already seen as mouse
  // A new finger id, so that the event would raise the count to 2 if it were let through.
  f.tfinger.fingerId = 5;
  Feed(f);
  EXPECT_EQ(Input::touchCount(), 1);

  SDL_Event a{};
  a.type = SDL_CONTROLLERAXISMOTION;
  a.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  // The negative range is one step longer than the positive one: dividing by 32767 alone would
  // give slightly more than 1 after the sign flip.
  a.caxis.value = -32768;  // pushed up
  Feed(a);
  EXPECT_FLOAT_EQ(Input::GetControllerAxis(ControllerAxis::LeftY), 1);
  EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1);

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  // The right button and the stick are still held from the events above; losing focus must let go
  // of both.
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Feed(focus);
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_EQ(Input::GetControllerAxis(ControllerAxis::LeftY), 0);
}

// What a look before the game's input (the pause overlay) sees: keys as the game names them,
// pointers in the UI's frame (top-left origin, drawable pixels).
TEST_F(InputSdlTest, WindowEventsSpeakTheGamesTerms) {
  using T = WindowEvent::Type;
  struct Case {
    const char* what;
    SDL_Event event;
    T type;
    KeyCode key;
    bool down, repeat;
    // -1 when the event concerns no button; likewise key is None and position zero where they do
    // not apply.
    int button;
    glm::vec2 position;
  };
  auto key = [](Uint32 type, SDL_Scancode sc, Uint8 repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat;
    return e;
  };
  auto button = [](Uint32 type, Uint8 b, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    return e;
  };
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 10;
  motion.motion.y = 30;
  SDL_Event window{};
  window.type = SDL_WINDOWEVENT;
  window.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const Case cases[] = {
      {"escape", key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0), T::Key, KeyCode::Escape, true, false, -1, {0, 0}},
      {"held arrow", key(SDL_KEYDOWN, SDL_SCANCODE_UP, 1), T::Key, KeyCode::UpArrow, true, true, -1, {0, 0}},
      {"keypad enter", key(SDL_KEYUP, SDL_SCANCODE_KP_ENTER, 0), T::Key, KeyCode::Return, false, false, -1, {0, 0}},
      {"motion", motion, T::PointerMove, KeyCode::None, false, false, -1, {20, 60}},
      {"left down", button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 7), T::PointerButton, KeyCode::None, true, false, 0, {10, 14}},
      {"right up", button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 2), T::PointerButton, KeyCode::None, false, false, 1, {2, 4}},
      {"focus", window, T::Window, KeyCode::None, false, false, -1, {0, 0}},
      {"quit", quit, T::Other, KeyCode::None, false, false, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    // Points are only scaled, not flipped: (10, 30) becomes (20, 60), with y still counted from
    // the top.
    const WindowEvent w = DescribeSdlEvent(&c.event, 2.0f);  // a high-DPI screen: 2 pixels a point
    EXPECT_EQ(w.type, c.type) << c.what;
    EXPECT_EQ(w.key, c.key) << c.what;
    EXPECT_EQ(w.down, c.down) << c.what;
    EXPECT_EQ(w.repeat, c.repeat) << c.what;
    EXPECT_EQ(w.button, c.button) << c.what;
    EXPECT_EQ(w.position, c.position) << c.what;
  }
}

}  // namespace
