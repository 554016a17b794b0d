#pragma once
#include "app/cli.h"

// Exit codes: 0 done, 1 failed at run time, 2 bad command line.
int RunApp(int argc, const char* const* argv);
int RunHeadless(const AppOptions& options);
int RunWindowed(const AppOptions& options);
int RunServe(const AppOptions& options);

// The first scene a run starts in.
std::string StartScene(const AppOptions& options);
