/*
 * Declares the call that makes the minimal scene loadable by name.
 */
#pragma once
class Scene;
namespace Content {
void RegisterSandboxScenes();
}
