/*
 * Runs the count-down in one coroutine, started only if there is a text; a negative start value
 * ends it at once.
 */
#include "frontend/text_timer.h"

#include <string>

#include "core/event_center.h"
#include "platform/ui/text.h"

void TextTimer::Start() {
  if (text) StartCoroutine(OnTextTimer());
}

Routine TextTimer::OnTextTimer() {
  if (time < 0) {
    EventCenter::Broadcast(EventTypes::LevelContent);
    co_return;
  }
  co_await WaitForSeconds{1};
  for (;;) {
    --time;
    // Zero is shown for a second too: from 2 the text goes 1, 0, then the end line after 3 s.
    if (time < 0) {
      if (text) text->text = "游戏结束";
      EventCenter::Broadcast(EventTypes::LevelContent);
      co_return;
    }
    if (text) text->text = std::to_string(time);
    co_await WaitForSeconds{1};
  }
}
