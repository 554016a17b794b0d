#include "app/app.h"
#include "app/interrupt.h"

#ifndef __EMSCRIPTEN__
// Runs before the libraries' own start-up code: a SIGTERM in the first milliseconds of a run still
// ends it with its report. RunApp installs the handler again, which changes nothing then.
[[gnu::used, gnu::section(".preinit_array")]] static void (*const catchEarly)() = CatchInterrupts;
#endif

int main(int argc, char** argv) { return RunApp(argc, argv); }
