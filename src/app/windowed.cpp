#include <cstdio>

#include "app/app.h"

int RunWindowed(const AppOptions& o) {
  std::fprintf(stderr, "ragbrawl: the window is not built yet; use --headless\n");
  return 1;
}
