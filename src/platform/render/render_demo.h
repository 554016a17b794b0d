#pragma once
#include <string>

// Renders a small still scene (floor, fighters made of primitives, shadows, sky, 3D names and
// UI text) in a hidden window and writes it as a PNG. For eyeballing the renderer; false with a
// log line when no window can be opened.
bool RenderDemoScreenshot(const std::string& path, int width = 1280, int height = 720);
