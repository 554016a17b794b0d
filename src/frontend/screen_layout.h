#pragma once
// Layout for phone screens: a rectangle that follows the canvas's safe area, a column of rows
// that squeezes itself into the height there is, and a line shown only to keyboard players.
#include <vector>

#include "platform/component.h"

class Button;

struct UiRect;

class Graphic;

// Stretches its RectTransform over the part of the canvas inside the safe area (notches,
// rounded corners), once a frame, so everything placed under it stays clear of them.
class SafeAreaFit : public Component {
 public:
  void Awake() override { Fit(); }
  void Update() override { Fit(); }
  void Fit();
};

// Lays rows out top-down inside this object's rectangle: `top` below its upper edge, down to
// `bottom` above its lower edge. Touch rows grow to `minMillimetres` on the screen where there is
// room (gaps shrink to `minGap` for it); a screen too short for the rows' own heights shrinks
// gaps and rows alike. Rows never overlap or leave the rectangle.
class MenuColumn : public Component {
 public:
  struct Row {
    Ref<GameObject> go;  // a child RectTransform; its vertical anchors are set to the top
    float height = 100;
    float gapAfter = 25;
    float minMillimetres = 0;  // thumb-sized touch targets: 9 mm and more
  };
  std::vector<Row> rows;
  float top = 0;
  float bottom = 40;
  float minGap = 10;
  // Sets this rectangle's own height to what the rows take at their grown heights, at most its
  // parent's height less fitMargin (a panel as tall as its contents).
  bool fitHeight = false;
  float fitMargin = 20;

  void Awake() override { Layout(); }
  void Update() override { Layout(); }
  void Layout();

 private:
  void FitHeight(UiRect& own, float unitsPerMm, Vector2 screen);
};

// Lays buttons out in a row from this rectangle's top-right corner leftwards, each at least
// `minMillimetres` wide and tall on the screen. The items may sit under other parents, as long as
// those fill the same rectangle; an inactive item keeps its place.
// A sliding panel that begins out of view: in its first frame, once its column (added before
// this) has set its height, it is moved twice that height above its anchor, where its menu
// hides it.
class StartHiddenAbove : public Component {
 public:
  void Update() override;
};

// On a screen with a way back: a game pad's B works its 返回 while the screen shows.
class PadBack : public Component {
 public:
  Ref<Button> back;
  void Update() override;
};

class TouchStrip : public Component {
 public:
  struct Item {
    Ref<GameObject> go;
    Vector2 size{200, 100};  // canvas units, grown to minMillimetres
    float gapAfter = 20;     // to the next item on the left
  };
  std::vector<Item> items;
  float right = 30;
  float top = 30;
  float minMillimetres = 9;

  void Awake() override { Layout(); }
  void Update() override { Layout(); }
  void Layout();
};

// Shows its graphics only while the player's last input came from a keyboard.
class KeyboardOnly : public Component {
 public:
  std::vector<Ref<Graphic>> graphics;  // empty: every graphic on this object and below

  void Start() override;
  void Update() override;

 private:
  void Apply();
  std::vector<Graphic*> below_;  // this frame's, in storage kept across frames
};
