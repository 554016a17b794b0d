#pragma once
namespace Content {
// "SandboxProps": one of each stage mechanism along a walkway, and two fighters walking laps
// through them, for tuning and checks.
void RegisterPropsSandbox();
}  // namespace Content
