#pragma once
#ifndef RAGBRAWL_PLATFORM_INTERNAL
#error "a platform-internal header: only the platform library, its tests and the benchmarks reach it"
#endif
// Translates SDL events into InputState calls and into the window's own events. SDL stays out of
// this header: pass a pointer to the SDL_Event (Window::PollEvents does).
//
// Keys are physical positions (scancodes). Mouse and finger positions become drawable pixels with
// a bottom-left origin. Mouse events SDL makes up from touches are kept (on a phone the primary
// pointer is the touch); touch events it makes up from the mouse are dropped. Losing window focus
// lets go of everything held.

// Opens the game-controller subsystem; attached controllers then arrive as "added" events.
bool InitSdlGameControllers();
// Closes the controllers FeedSdlEvent opened.
void ShutdownSdlGameControllers();
void FeedSdlEvent(const void* sdlEvent);
// The event in the window's terms; pointer positions are screen points times pixelScale.
struct WindowEvent;
WindowEvent DescribeSdlEvent(const void* sdlEvent, float pixelScale);
