// ragbrawl --serve: the page's files and the online rooms from one process, until Ctrl-C,
// SIGTERM or --seconds.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/interrupt.h"
#include "online/room_server.h"
#include "platform/debug.h"

#ifndef RAGBRAWL_WEB_ROOT
#define RAGBRAWL_WEB_ROOT ""
#endif

int RunServe(const AppOptions& o) {
  net::ServerConfig cfg;
  cfg.host = o.host;
  cfg.port = static_cast<uint16_t>(o.port);
  cfg.webRoot = o.webRoot.empty() ? RAGBRAWL_WEB_ROOT : o.webRoot;
  std::error_code ec;
  if (o.webRoot.empty() && !std::filesystem::is_regular_file(std::filesystem::path(cfg.webRoot) / "index.html", ec)) {
    Debug::Log("serve: no web build in \"" + cfg.webRoot + "\" (scripts/web build makes it); serving rooms only");
    cfg.webRoot.clear();
  }
  cfg.origins = o.origins;
  cfg.certFile = o.certFile;
  cfg.keyFile = o.keyFile;
  Online::RoomServer rooms;
  std::string error;
  CatchInterrupts();
  if (!rooms.Start(cfg, error)) {
    std::fprintf(stderr, "ragbrawl: --serve: %s\n", error.c_str());
    ReleaseInterrupts();
    return 2;
  }
  const std::string port = std::to_string(rooms.Port());
  const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  std::printf("ragbrawl: serving %s://%s:%s/ (rooms at /r/CODE, %d worker threads)\n",
              o.certFile.empty() ? "http" : "https", host.c_str(), port.c_str(), rooms.Workers());
  std::fflush(stdout);
  if (o.host == "0.0.0.0" && o.origins.empty())
    Debug::Log(std::string("serve: pages opened by this machine's network address need --origin ") +
               (o.certFile.empty() ? "http" : "https") + "://ADDRESS:" + port);
  const auto start = std::chrono::steady_clock::now();
  while (!InterruptSignal()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (o.secondsGiven &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= o.seconds)
      break;
  }
  const int sig = InterruptSignal();
  rooms.Stop();
  ReleaseInterrupts();
  net::Server::Log(sig ? std::string("serve: stopped by ") + InterruptName(sig) : "serve: stopped");
  return sig ? 128 + sig : 0;
}
