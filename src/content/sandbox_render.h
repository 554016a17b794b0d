#pragma once
namespace Content {
// "SandboxRender": a lit floor, a few coloured primitives, falling crates and a 3D text, for
// checking the renderer in a screenshot.
void RegisterRenderSandbox();
}  // namespace Content
