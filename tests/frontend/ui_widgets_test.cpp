/*
 * Checks small interface components: hover and click swaps, text tint, mute button, count-down and
 * network text. Handlers are called directly with a default pointer event, so no pointer input or
 * hit testing takes part. The count-down and network text do their work when the engine steps, so
 * their fields are set before the first step. The count-down also reports its end through the
 * shared EventCenter, where RunTimer listens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/event_center.h"
#include "frontend/button_background.h"
#include "frontend/button_click_background.h"
#include "frontend/button_start_object.h"
#include "frontend/button_start_sound.h"
#include "frontend/button_text_color.h"
#include "frontend/text_show.h"
#include "frontend/text_timer.h"
#include "match/game_network.h"
#include "platform/audio/audio_system.h"
#include "platform/time.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"
#include "support/headless_engine.h"

namespace {

PointerEventData Pointer() { return {}; }

TEST(UiWidgetsTest, HoverSwapsBetweenItsTwoSpritesAndLeavesAThirdAlone) {
  HeadlessEngine engine;
  GameObject* go = engine.Create("Button");
  auto* image = go->AddComponent<UiImage>();
  auto* swap = go->AddComponent<ButtonBackground>();
  auto enter = Sprite::Solid("enter", Color::White());
  auto exit = Sprite::Solid("exit", Color::Black());
  auto other = Sprite::Solid("other", Color::Clear());
  swap->image = image;
  swap->spriteEnter = enter;
  swap->spriteExit = exit;
  auto e = Pointer();
  // The swap replaces a sprite only if it is the other one of its pair, so the image must start
  // with the exit sprite for the enter event to have an effect.
  image->sprite = exit;
  swap->OnPointerEnter(e);
  EXPECT_EQ(image->sprite, enter);
  swap->OnPointerExit(e);
  EXPECT_EQ(image->sprite, exit);
  image->sprite = other;
  swap->OnPointerEnter(e);
  swap->OnPointerExit(e);
  EXPECT_EQ(image->sprite, other);
}

TEST(UiWidgetsTest, ClickBackgroundTogglesAndTwoClicksReturn) {
  HeadlessEngine engine;
  auto* image = engine.Create("Image")->AddComponent<UiImage>();
  auto* toggle = engine.Create("Button")->AddComponent<ButtonClickBackground>();
  toggle->image = image;
  toggle->spriteEnter = Sprite::Solid("on", Color::White());
  toggle->spriteExit = Sprite::Solid("off", Color::Black());
  image->sprite = toggle->spriteEnter;
  toggle->OnClickBackground();
  EXPECT_EQ(image->sprite, toggle->spriteExit);
  toggle->OnClickBackground();
  EXPECT_EQ(image->sprite, toggle->spriteEnter);
  image->sprite = Sprite::Solid("third", Color::Clear());
  // Kept so that the check compares with the very sprite that was set, which is neither of the
  // toggle's two.
  const SpriteRef third = image->sprite;
  toggle->OnClickBackground();
  EXPECT_EQ(image->sprite, third);
}

TEST(UiWidgetsTest, StartObjectStandsInWhileHoveredOnlyWithBothObjects) {
  HeadlessEngine engine;
  GameObject* start = engine.Create("Start");
  GameObject* cut = engine.Create("Cut");
  cut->SetActive(false);
  auto* swap = engine.Create("Button")->AddComponent<ButtonStartObject>();
  auto e = Pointer();
  // With only one of the two objects set, hiding it would leave nothing in its place, so the hover
  // must do nothing.
  swap->startObject = start;
  swap->OnPointerEnter(e);  // cutObject unset: nothing
  EXPECT_TRUE(start->activeSelf());
  swap->cutObject = cut;
  swap->OnPointerEnter(e);
  EXPECT_FALSE(start->activeSelf());
  EXPECT_TRUE(cut->activeSelf());
  swap->OnPointerExit(e);
  EXPECT_TRUE(start->activeSelf());
  EXPECT_FALSE(cut->activeSelf());
}

TEST(UiWidgetsTest, TextColourIsAlwaysOpaque) {
  HeadlessEngine engine;
  auto* text = engine.Create("Label")->AddComponent<Text>();
  auto* tint = engine.Create("Button")->AddComponent<ButtonTextColor>();
  tint->text = text;
  // Alphas of 0.2 and 0 must both come out as 1, while red, green and blue pass through unchanged.
  tint->colorEnter = Color(1, 0, 0, 0.2f);
  tint->colorExit = Color(0, 0, 1, 0);
  auto e = Pointer();
  tint->OnPointerEnter(e);
  EXPECT_EQ(text->color, Color(1, 0, 0, 1));
  tint->OnPointerExit(e);
  EXPECT_EQ(text->color, Color(0, 0, 1, 1));
}

TEST(UiWidgetsTest, MuteButtonPressedTwiceLeavesSoundPlaying) {
  HeadlessEngine engine;
  AudioSystem::Init(true);
  auto* mute = engine.Create("Mute")->AddComponent<ButtonStartSound>();
  mute->OnStartSound();
  EXPECT_TRUE(AudioSystem::IsMuted());
  // Muting silences the output but must not pause it.
  EXPECT_FALSE(AudioSystem::IsPaused());
  mute->OnStartSound();
  EXPECT_FALSE(AudioSystem::IsMuted());
  AudioSystem::Shutdown();
}

// The texts of a count-down second by second, and when it broadcast.
struct TimerRun {
  std::vector<std::string> texts;
  std::vector<float> broadcasts;
};

// Runs a count-down from the given number and samples its text six times, one second apart. The
// first sample is taken just after the timer has started, so texts[s] is the label about s seconds
// into the run.
TimerRun RunTimer(int time) {
  HeadlessEngine engine;
  TimerRun run;
  // The listener writes into the local run, so it must be removed before the function returns; the
  // same object is kept for that removal.
  auto listener = CallBack<>([&run] { run.broadcasts.push_back(Time::time); });
  EventCenter::AddListener(EventTypes::LevelContent, listener);
  auto* text = engine.Create("Label")->AddComponent<Text>();
  text->text = "start";
  auto* timer = engine.Create("Timer")->AddComponent<TextTimer>();
  timer->text = text;
  timer->time = time;
  engine.Steps(1);  // starts at 0.02 s
  for (int s = 0; s < 6; ++s) {
    run.texts.push_back(text->text);
    engine.RunSeconds(1);
  }
  EventCenter::RemoveListener(EventTypes::LevelContent, listener);
  return run;
}

TEST(UiWidgetsTest, TextTimerCountsDownThenEndsTheGameWithABroadcast) {
  TimerRun three = RunTimer(3);
  // The label keeps its old text for the first second, then shows 2, 1 and 0, and the end text
  // comes one second after 0. That is four seconds after the start at 0.02, hence the broadcast at
  // 4.02.
  EXPECT_EQ(three.texts, (std::vector<std::string>{"start", "2", "1", "0", "游戏结束", "游戏结束"}));
  ASSERT_EQ(three.broadcasts.size(), 1u);
  EXPECT_NEAR(three.broadcasts[0], 4.02f, 0.03f);

  // From 0 there is nothing to count, but the one-second wait before the end remains.
  TimerRun zero = RunTimer(0);
  EXPECT_EQ(zero.texts[1], "游戏结束");
  ASSERT_EQ(zero.broadcasts.size(), 1u);
  EXPECT_NEAR(zero.broadcasts[0], 1.02f, 0.03f);

  // A negative time broadcasts already at the start and never touches the label.
  TimerRun below = RunTimer(-1);
  EXPECT_EQ(below.texts, std::vector<std::string>(6, "start"));
  ASSERT_EQ(below.broadcasts.size(), 1u);
  EXPECT_NEAR(below.broadcasts[0], 0.02f, 0.001f);
}

TEST(UiWidgetsTest, NetworkTextShowsTheFirstHolderOrTheCount) {
  struct Case {
    int holders;
    bool firstIsServer;
    const char* expected;
  };
  // Without holders the text gives their number, here 0. Otherwise the role of the first holder
  // decides between the client and server wording.
  const Case cases[] = {{0, false, "GameNetwork数：0"},
                        {1, false, "ip地址：  客户端"},
                        {2, true, "ip地址：  服务器"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holders);
    HeadlessEngine engine;
    auto* text = engine.Create("Info")->AddComponent<Text>();
    engine.Create("Shower")->AddComponent<TextShow>()->text = text;
    // Created after the text, so their own start (which clears them) comes later.
    for (int i = 0; i < c.holders; ++i) {
      GameObject* holder = engine.Create("Holder");
      holder->tag = "GameNetwork";
      // Only the first holder can be a server, so the case with two shows that the second, a
      // client, does not decide the text.
      holder->AddComponent<GameNetwork>()->ifServer = i == 0 && c.firstIsServer;
    }
    engine.Steps(1);
    EXPECT_EQ(text->text, c.expected);
  }
}

}  // namespace
