#pragma once
namespace Content {
// "ToLoad1": the progress "Slider" while the stage named by "levelString" loads.
void RegisterLoadingScene();
}  // namespace Content
