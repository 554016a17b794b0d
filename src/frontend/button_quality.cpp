/*
 * Steps the render quality through its three levels and shows the name of the current one.
 */
#include "frontend/button_quality.h"

#include "platform/render/render_quality.h"
#include "platform/ui/text.h"

void ButtonQualitySetting::Start() { Refresh(); }

void ButtonQualitySetting::OnStep() {
  // The remainder wraps the last level round: 2 + 1 gives 0.
  const auto next = static_cast<RenderQuality::Level>((RenderQuality::Current() + 1) % 3);
  RenderQuality::Set(next, true);
  Refresh();
}

void ButtonQualitySetting::Refresh() const {
  if (label) label->text = RenderQuality::Name(RenderQuality::Current());
}
