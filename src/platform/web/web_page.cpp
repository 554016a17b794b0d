// What the window layer asks of the page: the safe area as CSS has it, and whether a touch
// screen is there.
#ifdef __EMSCRIPTEN__
#include "web_page.h"

#include <emscripten.h>

#include <cmath>
#include <string>

#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/ui/canvas.h"

namespace {
// Left, top, right, bottom in CSS pixels, from an invisible element padded by the insets.
EM_JS(void, ragbrawl_css_safe_insets, (float* out), {
  var probe = document.getElementById('ragbrawl-safe-area');
  if (!probe) {
    probe = document.createElement('div');
    probe.id = 'ragbrawl-safe-area';
    probe.style.cssText = 'position:fixed;left:0;top:0;visibility:hidden;pointer-events:none;' +
        'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) ' +
        'env(safe-area-inset-left)';
    document.body.appendChild(probe);
  }
  var s = getComputedStyle(probe);
  var sides = [s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom];
  for (var i = 0; i < 4; ++i) HEAPF32[(out >> 2) + i] = parseFloat(sides[i]) || 0;
});

EM_JS(int, ragbrawl_has_touch_screen, (), {
  return (navigator.maxTouchPoints || 0) > 0 || ('ontouchstart' in window) ? 1 : 0;
});

int Pixels(float css, float scale) { return static_cast<int>(std::lround(std::fmax(css, 0.0f) * scale)); }
}  // namespace

namespace WebPage {
Window::Insets SafeInsets(float pixelsPerCssPixel) {
  float css[4] = {0, 0, 0, 0};
  ragbrawl_css_safe_insets(css);
  const float k = pixelsPerCssPixel > 0 ? pixelsPerCssPixel : 1.0f;
  return {Pixels(css[0], k), Pixels(css[1], k), Pixels(css[2], k), Pixels(css[3], k)};
}

bool HasTouchScreen() { return ragbrawl_has_touch_screen() != 0; }
}  // namespace WebPage

extern "C" {
// The page calls this after a resize or a turn of the phone: the notch may have moved.
EMSCRIPTEN_KEEPALIVE void ragbrawl_update_safe_area(float pixelsPerCssPixel) {
  const Window::Insets in = WebPage::SafeInsets(pixelsPerCssPixel);
  Canvas::SetSafeArea({float(in.left), float(in.top), float(in.right), float(in.bottom)});
  if (pixelsPerCssPixel > 0) Canvas::SetPixelsPerMillimetre(160.0f / 25.4f * pixelsPerCssPixel);
}

// A number as the game prints it (as a float when asFloat), for the test that both targets agree.
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_number_text(double value, int asFloat) {
  static std::string text;
  text = asFloat ? NumberText::Shortest(static_cast<float>(value)) : NumberText::Shortest(value);
  return text.c_str();
}

// Every scene name, one a line: the page lists them when the address names an unknown one.
EMSCRIPTEN_KEEPALIVE const char* ragbrawl_scene_names() {
  static std::string text;
  text.clear();
  for (const std::string& name : SceneManager::Names()) text += name + "\n";
  return text.c_str();
}
}  // extern "C"
#endif
