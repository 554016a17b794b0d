// The room screen from what a room says: who may pick what, the seats' lines, the results, and
// every button inside the frame, apart and big enough for a thumb at a phone's shape.
#include <gtest/gtest.h>

#include "app/online_client.h"

namespace {
using namespace Online;

// Seats 0 and 1 are taken and the rest keep their defaults. Seat 1 differs from the creator's in
// its second flag, which the results test expects to read as 掉线 (dropped); an untouched seat is
// expected to read 电脑 (computer).
RoomState TwoJoined(RoomPhase phase) {
  RoomState s;
  s.code = "J9YECH";
  s.creatorSeat = 0;
  s.seats[0] = {true, true, 3};
  s.seats[1] = {true, false, 1};
  s.phase = phase;
  s.stage = "ChallengeSingle2";
  return s;
}

// A stage button's value is its index in this list, so ChallengeSingle1 is 0 and ChallengeSingle2
// is 1. Reordering the list breaks the selected checks below.
const std::vector<std::pair<std::string, std::string>> kStages = {{"ChallengeSingle1", "挑战一"},
                                                                   {"ChallengeSingle2", "挑战二"}};

int Count(const RoomScreenLayout& l, RoomScreenButton::Action a) {
  int n = 0;
  for (const RoomScreenButton& b : l.buttons) n += b.action == a;
  return n;
}

TEST(RoomScreen, TheCreatorPicksKindAndStageAndStartsTheOthersPickTheirKind) {
  // The three numbers are how many buttons of that action the seat should be offered; 0 means the
  // choice is not shown at all. Seat -1 stands for someone who holds no seat.
  struct Case {
    int seat;
    RoomPhase phase;
    int kinds, stages, starts;
    bool underWay = true;
  };
  // Rows four and five are both in the Playing phase: with the match under way there are no kind
  // buttons, and with underWay false all six come back. Results offers the creator the same
  // choices as Waiting.
  for (const Case& c : {Case{0, RoomPhase::Waiting, 6, 2, 1}, Case{1, RoomPhase::Waiting, 6, 0, 0},
                        Case{0, RoomPhase::Results, 6, 2, 1}, Case{0, RoomPhase::Playing, 0, 0, 0},
                        Case{1, RoomPhase::Playing, 6, 0, 0, false},  // not under way yet: the kind may change
                        Case{-1, RoomPhase::Waiting, 0, 0, 0}}) {
    const RoomScreenLayout l = LayoutRoomScreen(TwoJoined(c.phase), c.seat, 3, c.underWay, "http://h:1/?room=J9YECH", kStages, "",
                                                {0, 0, 1280, 720});
    EXPECT_EQ(Count(l, RoomScreenButton::Action::Kind), c.kinds) << c.seat;
    EXPECT_EQ(Count(l, RoomScreenButton::Action::Stage), c.stages) << c.seat;
    EXPECT_EQ(Count(l, RoomScreenButton::Action::Start), c.starts) << c.seat;
    EXPECT_EQ(Count(l, RoomScreenButton::Action::Leave), 1) << c.seat;  // always a way out
    for (const RoomScreenButton& b : l.buttons) {
      if (b.action == RoomScreenButton::Action::Kind) {
        EXPECT_EQ(b.selected, b.value == 3);
      } else if (b.action == RoomScreenButton::Action::Stage) {
        // The pick passed in is empty, so the mark falls back to the room's own stage,
        // ChallengeSingle2 at index 1.
        EXPECT_EQ(b.selected, b.value == 1);  // the room's stage
      }
    }
  }
  // A stage picked here is the one marked.
  const RoomScreenLayout l = LayoutRoomScreen(TwoJoined(RoomPhase::Waiting), 0, 3, true, "", kStages, "ChallengeSingle1", {0, 0, 1280, 720});
  for (const RoomScreenButton& b : l.buttons)
    if (b.action == RoomScreenButton::Action::Stage) {
      // The room still says ChallengeSingle2, yet the local pick at index 0 takes the mark.
      EXPECT_EQ(b.selected, b.value == 0);
    }
}

TEST(RoomScreen, SeatsSayWhoHoldsThemAndResultsSayTheChampion) {
  RoomState s = TwoJoined(RoomPhase::Results);
  s.matchesPlayed = 2;
  s.lastChampionSeat = 1;
  s.wins[1] = 2;
  const RoomScreenLayout l = LayoutRoomScreen(s, 1, 1, true, "", kStages, "", {0, 0, 1280, 720});
  // All four seats get a line although two players joined.
  ASSERT_EQ(l.seats.size(), 4u);
  EXPECT_EQ(l.code, "J9YECH");
  EXPECT_NE(l.seats[0].find("房主"), std::string::npos);
  EXPECT_NE(l.seats[1].find("掉线"), std::string::npos);
  EXPECT_NE(l.seats[1].find("胜2"), std::string::npos);
  EXPECT_NE(l.seats[2].find("电脑"), std::string::npos);
  EXPECT_TRUE(l.seatMine[1]);
  EXPECT_FALSE(l.seatMine[0]);
  // Seats count from 0 but are shown from 1, so champion seat 1 appears as 玩家2 (player 2).
  EXPECT_NE(l.status.find("玩家2"), std::string::npos);
}

// Everything inside the safe area (a notch on either side, the home bar below), apart, and at a
// thumb's size; the text lines too.
TEST(RoomScreen, ButtonsFitTheSafeAreaApartAndThumbSizedAtAPhonesShape) {
  struct Case {
    glm::vec2 frame;
    float left, top, right, bottom;
  };
  // The margins 141 and 63 are 47 and 21 scaled by three, like their frame. The last row has
  // margins on the top and right alone, so a layout that mixes up sides or assumes symmetry fails.
  for (const Case& c : {Case{{844, 390}, 0, 0, 0, 0}, Case{{1280, 720}, 0, 0, 0, 0}, Case{{2532, 1170}, 0, 0, 0, 0},
                        Case{{844, 390}, 47, 0, 47, 21}, Case{{2532, 1170}, 141, 0, 141, 63},
                        Case{{2400, 1080}, 0, 80, 120, 0}}) {
    // Turns margins into a rectangle: 844x390 with 47, 0, 47, 21 becomes x 47, y 0, 750 wide and
    // 369 high.
    const PixelRect area{c.left, c.top, c.frame.x - c.left - c.right, c.frame.y - c.top - c.bottom};
    const RoomScreenLayout l = LayoutRoomScreen(TwoJoined(RoomPhase::Waiting), 0, 3, true, "", kStages, "", area);
    // Seats and buttons go into one list, so a button lying over a seat line is caught as well as
    // two buttons colliding.
    std::vector<PixelRect> rects = l.seatRects;
    for (const RoomScreenButton& b : l.buttons) rects.push_back(b.rect);
    for (size_t i = 0; i < rects.size(); ++i) {
      const PixelRect& r = rects[i];
      EXPECT_GE(r.x, area.x) << c.frame.x << " " << c.left;
      EXPECT_GE(r.y, area.y) << c.frame.x << " " << c.top;
      EXPECT_LE(r.x + r.width, area.x + area.width) << c.frame.x << " " << c.right;
      EXPECT_LE(r.y + r.height, area.y + area.height) << c.frame.x << " " << c.bottom;
      // Measured against the full frame and not the safe area, so margins do not lower the demand:
      // a 390 high frame asks for 35.1 in both of its rows.
      EXPECT_GE(r.height, c.frame.y * 0.09f);  // about 9 mm on a phone held sideways
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const PixelRect& o = rects[j];
        // The comparisons are strict, so rectangles that share an edge pass: one ending at x 50
        // and one starting at 50 do not overlap.
        EXPECT_FALSE(r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height)
            << i << " overlaps " << j << " at " << c.frame.x;
      }
    }
    for (float y : {l.titleY, l.codeY, l.linkY, l.statusY}) {
      EXPECT_GT(y, area.y);
      EXPECT_LT(y, area.y + area.height);
    }
  }
}

// The scheme maps ws to http and wss to https, and host and port stay, even an explicit 443. The
// path is dropped and the room comes from the second argument, so /r/new still links to the real
// code. An address that cannot be read gives an empty link.
TEST(RoomScreen, TheLinkIsThePagesAddressOfTheRoom) {
  EXPECT_EQ(RoomLink("ws://127.0.0.1:8018/r/new", "J9YECH"), "http://127.0.0.1:8018/?room=J9YECH");
  EXPECT_EQ(RoomLink("wss://game.example:443/r/J9YECH", "J9YECH"), "https://game.example:443/?room=J9YECH");
  EXPECT_EQ(RoomLink("not an address", "J9YECH"), "");
}

}  // namespace
