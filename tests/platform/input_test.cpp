/*
 * Follows input from raw events to what game code reads, frame by frame. A test hands its events
 * to Frame, which stores them and runs an engine frame; the onInput hook then starts a new input
 * frame and feeds them, before components update. Results are read through Input, through a probe
 * component that records every Update, or through a Joystick. InputState and the debug log outlive
 * a single test, so the fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/input/joystick.h"
#include "platform/scene.h"

namespace {

constexpr double kDt = 1.0 / 60;

// What a game component saw of one key and one button in its Update.
struct EdgeProbe : Component {
  struct Seen {
    bool down, held, up;
    bool operator==(const Seen&) const = default;
  };
  // Both lists grow by one entry per Update, so one index means the same frame in both.
  std::vector<Seen> key, mouse;
  void Update() override {
    key.push_back({Input::GetKeyDown(KeyCode::Space), Input::GetKey(KeyCode::Space), Input::GetKeyUp(KeyCode::Space)});
    mouse.push_back({Input::GetMouseButtonDown(1), Input::GetMouseButton(1), Input::GetMouseButtonUp(1)});
  }
};

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Init({true, 1, ""});
    SceneManager::Register("InputTest", [](Scene&) {});
    ASSERT_TRUE(SceneManager::LoadSceneNow("InputTest"));
    InputState::Reset();
    Debug::SetEcho(false);
    Debug::ClearLog();
    // The window layer's shape: end the last input frame, then feed this one's events.
    Engine::onInput = [this] {
      // Must come before the feed: it ends the previous frame's edges and per-frame values, and
      // run afterwards it would wipe out what was just fed.
      InputState::BeginFrame();
      if (feed) feed();
      // Lets go of the function once it has run, as some capture a test's locals by reference.
      feed = nullptr;
    };
  }
  void TearDown() override {
    Engine::Shutdown();
    InputState::Reset();
    Debug::SetEcho(true);
  }
  // Runs one frame whose input phase feeds `events`.
  void Frame(std::function<void()> events = nullptr) {
    // With no events this stores an empty function, and the frame passes without new input.
    feed = std::move(events);
    Engine::Frame(kDt);
  }
  std::function<void()> feed;
};

TEST_F(InputTest, KeysAndButtonsGoDownHeldUpAcrossFrames) {
  auto* probe = NewGameObject("probe")->AddComponent<EdgeProbe>();
  using Seen = EdgeProbe::Seen;
  Frame();  // the probe starts
  // The probe may or may not have updated in its starting frame; counting from here keeps the
  // expected rows aligned either way.
  const size_t first = probe->key.size();
  Frame([] {
    InputState::OnKey(KeyCode::Space, true);
    InputState::OnMouseButton(1, true);
  });
  Frame([] { InputState::OnKey(KeyCode::Space, true); });  // an OS repeat changes nothing
  Frame();
  Frame([] {
    InputState::OnKey(KeyCode::Space, false);
    InputState::OnMouseButton(1, false);
  });
  Frame();
  Frame([] {
    // Down and up fall in one frame, so both edges show while the key does not count as held:
    // true, false, true.
    InputState::SimulateKeyTap(KeyCode::Space);
    InputState::SimulateClick(Vector2(3, 4), 1);
  });
  Frame();
  // One row per frame: press, repeat, idle, release, idle, tap, idle. The mouse is not sent the
  // repeat but must give the same rows.
  const std::vector<Seen> expected = {
      {true, true, false},  {false, true, false}, {false, true, false}, {false, false, true},
      {false, false, false}, {true, false, true},  {false, false, false},
  };
  // Stops the test here on a wrong count, since the loop below indexes both lists by it.
  ASSERT_EQ(probe->key.size(), first + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(probe->key[first + i], expected[i]) << "key, frame " << i;
    EXPECT_EQ(probe->mouse[first + i], expected[i]) << "mouse, frame " << i;
  }
}

TEST_F(InputTest, AxesScrollAndBadInput) {
  Frame([] {
    InputState::OnKey(KeyCode::W, true);
    InputState::OnKey(KeyCode::LeftArrow, true);
    InputState::OnScroll(2);
    // The first position has nothing to be measured from and adds no movement. Only the second
    // counts: (30 - 10) * 0.1 = 2 for Mouse X; a start from zero would give 3.
    InputState::OnMouseMove(Vector2(10, 10));
    InputState::OnMouseMove(Vector2(30, 5));
  });
  EXPECT_EQ(Input::GetAxis("Horizontal"), -1);
  EXPECT_EQ(Input::GetAxis("Vertical"), 1);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.2f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.f);
  EXPECT_EQ(Input::mousePosition(), Vector2(30, 5));
  Frame();
  EXPECT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0);  // scroll is per frame
  EXPECT_EQ(Input::GetAxis("Vertical"), 1);            // keys stay held

  // Without keys the controller's stick speaks, past its dead zone.
  Frame([] {
    InputState::OnKey(KeyCode::W, false);
    InputState::OnKey(KeyCode::LeftArrow, false);
    // The range beyond the dead zone is stretched back to 0..1, so the axis does not jump at its
    // edge: with a dead zone of 0.2, (0.6 - 0.2) / (1 - 0.2) = 0.5.
    InputState::OnControllerAxis(ControllerAxis::LeftX, 0.6f);
  });
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.5f, 1e-5f);

  // Nonsense is dropped with a line, and an unknown axis is reported only once.
  InputState::OnKey(static_cast<KeyCode>(999), true);
  // One bad coordinate drops the whole move: y does not become 1, and the position stays at (30,
  // 5).
  InputState::OnMouseMove(Vector2(NAN, 1));
  EXPECT_EQ(Input::mousePosition(), Vector2(30, 5));
  static int runs = 0;  // unknown axes are logged once per process
  // The counter gives a fresh name when the test is repeated in one process; a used name would no
  // longer be logged and the count of 1 would fail.
  const std::string axis = "Jump" + std::to_string(++runs);
  EXPECT_EQ(Input::GetAxis(axis), 0);
  EXPECT_EQ(Input::GetAxis(axis), 0);
  int jumpLines = 0;
  for (const std::string& l : Debug::Lines()) jumpLines += l.find("\"" + axis + "\"") != std::string::npos;
  EXPECT_EQ(jumpLines, 1);
  // At least one line each for the unknown key, the bad move and the unknown axis.
  EXPECT_GE(Debug::Lines().size(), 3u);

  // Losing focus lets go of everything, with up edges so nothing stays stuck.
  Frame([] {
    InputState::OnKey(KeyCode::Space, true);
    InputState::OnTouch(0, TouchPhase::Began, Vector2(1, 1));
  });
  // The touch does not just vanish: it can be read as Canceled for this frame and is gone in the
  // next.
  Frame([] { InputState::ReleaseAll(); });
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  Frame();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, TouchPhasesFollowTheFrames) {
  Frame([] {
    InputState::OnTouch(4, TouchPhase::Began, Vector2(10, 10));
    InputState::OnTouch(4, TouchPhase::Moved, Vector2(12, 10));  // still Began: the start counts
  });
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 4);
  Frame([] { InputState::OnTouch(4, TouchPhase::Moved, Vector2(15, 14)); });
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // Measured from (12, 10), not from the start at (10, 10): the move in the first frame left the
  // phase at Began but did update the position.
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(3, 4));
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0));
  Frame([] { InputState::OnTouch(4, TouchPhase::Ended, Vector2(15, 14)); });
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // Finger 4 ended in the frame before and is dropped now, so a count of 0 also shows that finger
  // 9 was ignored.
  Frame([] { InputState::OnTouch(9, TouchPhase::Moved, Vector2(0, 0)); });  // never began
  EXPECT_EQ(Input::touchCount(), 0);
}

class JoystickTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    stick = NewGameObject("Joystick")->AddComponent<Joystick>();
    // Centre (100, 100), radius 50. The drag values below are (position - centre) / 50, cut to
    // length 1.
    stick->SetArea(Vector2(100, 100), 50);
    Frame();
  }
  Joystick* stick = nullptr;
};

TEST_F(JoystickTest, KeysGiveDirectionsInsideTheUnitDisc) {
  struct Case {
    std::vector<KeyCode> keys;
    Vector2 expected;
  };
  // 1 / sqrt(2): two keys at right angles give (1, 1), which is scaled back to length 1 so that
  // diagonals are not faster.
  const float d = 0.70710678f;
  const Case cases[] = {
      {{}, {0, 0}},
      {{KeyCode::W}, {0, 1}},
      {{KeyCode::DownArrow}, {0, -1}},
      {{KeyCode::W, KeyCode::D}, {d, d}},
      {{KeyCode::A, KeyCode::UpArrow}, {-d, d}},
      {{KeyCode::A, KeyCode::D}, {0, 0}},
  };
  for (const Case& c : cases) {
    Frame([&] {
      // Lets go of the previous case's keys; it runs inside the input phase, just before the new
      // ones are pressed.
      InputState::Reset();
      for (KeyCode k : c.keys) InputState::OnKey(k, true);
    });
    EXPECT_NEAR(stick->Horizontal(), c.expected.x, 1e-5f) << c.keys.size();
    EXPECT_NEAR(stick->Vertical(), c.expected.y, 1e-5f) << c.keys.size();
  }
}

TEST_F(JoystickTest, DragThatStartsInsideTheAreaSteersUntilReleased) {
  // A touch that starts outside the area is someone else's (an attack button).
  Frame([] { InputState::OnTouch(0, TouchPhase::Began, Vector2(300, 100)); });
  // Now 20 from the centre and so inside the area, but still not taken: what counts is where the
  // touch began.
  Frame([] { InputState::OnTouch(0, TouchPhase::Moved, Vector2(120, 100)); });
  EXPECT_FALSE(stick->dragging());
  EXPECT_EQ(stick->Value(), Vector2(0));

  // Finger 0 is still down and must not block this one. 10 / 50 = 0.2.
  Frame([] { InputState::OnTouch(1, TouchPhase::Began, Vector2(110, 100)); });
  EXPECT_TRUE(stick->dragging());
  EXPECT_NEAR(stick->Horizontal(), 0.2f, 1e-5f);
  // (30, 40) / 50 = (0.6, 0.8), which has length 1: exactly on the rim, so nothing is cut yet.
  Frame([] { InputState::OnTouch(1, TouchPhase::Moved, Vector2(130, 140)); });
  EXPECT_NEAR(stick->Horizontal(), 0.6f, 1e-5f);
  EXPECT_NEAR(stick->Vertical(), 0.8f, 1e-5f);
  Frame([] { InputState::OnTouch(1, TouchPhase::Moved, Vector2(400, 100)); });  // far outside: clamped
  EXPECT_NEAR(stick->Horizontal(), 1, 1e-5f);
  EXPECT_NEAR(stick->Vertical(), 0, 1e-5f);
  Frame([] { InputState::OnTouch(1, TouchPhase::Ended, Vector2(400, 100)); });
  EXPECT_FALSE(stick->dragging());
  EXPECT_EQ(stick->Value(), Vector2(0));

  // The mouse does the same on a desktop.
  Frame([] {
    // 10 below the centre gives -10 / 50 = -0.2; the later move to y = 0 would give -2 and is cut
    // to -1.
    InputState::OnMouseMove(Vector2(100, 90));
    InputState::OnMouseButton(0, true);
  });
  EXPECT_NEAR(stick->Vertical(), -0.2f, 1e-5f);
  Frame([] { InputState::OnMouseMove(Vector2(100, 0)); });
  EXPECT_NEAR(stick->Vertical(), -1, 1e-5f);
  Frame([] { InputState::OnMouseButton(0, false); });
  EXPECT_EQ(stick->Value(), Vector2(0));
}

// All four sources are active at once with different values; taking them away one by one shows
// which comes next.
TEST_F(JoystickTest, SimulatedBeatsDragBeatsStickBeatsKeys) {
  Frame([] {
    InputState::OnKey(KeyCode::A, true);                           // (-1, 0)
    InputState::OnControllerAxis(ControllerAxis::LeftY, 1);       // (0, 1)
    InputState::OnTouch(0, TouchPhase::Began, Vector2(100, 75));  // (0, -0.5)
  });
  // Length 5, so (3, 4) becomes (0.6, 0.8). It takes effect at once, without a frame in between.
  stick->SetSimulated(3, 4);  // clamped into the disc
  EXPECT_NEAR(stick->Horizontal(), 0.6f, 1e-5f);
  EXPECT_NEAR(stick->Vertical(), 0.8f, 1e-5f);
  stick->ClearSimulated();
  // The finger is still down at (100, 75), so its drag is back: (75 - 100) / 50 = -0.5.
  EXPECT_NEAR(stick->Vertical(), -0.5f, 1e-5f);
  Frame([] { InputState::OnTouch(0, TouchPhase::Ended, Vector2(100, 75)); });
  EXPECT_EQ(stick->Value(), Vector2(0, 1));
  Frame([] { InputState::OnControllerAxis(ControllerAxis::LeftY, 0.15f); });  // inside the dead zone
  // A stick inside its dead zone counts as absent, which lets the A key, held since the start,
  // through.
  EXPECT_EQ(stick->Value(), Vector2(-1, 0));

  // The A key is still held, so the zero comes from the component being switched off.
  stick->SetEnabled(false);
  EXPECT_EQ(stick->Value(), Vector2(0));
}

}  // namespace
