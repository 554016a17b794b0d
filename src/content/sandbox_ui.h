#pragma once
namespace Content {
// "SandboxUI": a panel with Chinese text, a button, a slider and the on-screen controls.
void RegisterUiSandbox();
}
