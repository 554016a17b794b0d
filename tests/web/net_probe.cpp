// The page's WebSocket client against a real server, in a real browser: opens a room, takes a
// seat, sends commands and pings, and prints one line the browser test reads:
//   "net probe: ok room=CODE seat=N rtt_median_ms=X rtt_p99_ms=Y snapshots=Z"  or  "net probe: failed: why"
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "online/protocol.h"
#include "platform/net/net.h"

namespace {
using namespace Online;

struct Probe {
  std::unique_ptr<net::Client> client = net::Client::Create();
  int step = 0;
  double started = 0, pingSent = 0;
  uint32_t pings = 0, tick = 0;
  std::vector<double> rtt;
  Welcome welcome;
  Joined joined;
  bool done = false;
};
Probe g_probe;

void Finish(const std::string& line) {
  std::printf("net probe: %s\n", line.c_str());
  std::fflush(stdout);
  g_probe.client->Close();
  g_probe.done = true;
  emscripten_cancel_main_loop();
}

void Frame() {
  Probe& p = g_probe;
  const double now = emscripten_get_now();
  if (now - p.started > 20000) return Finish("failed: timed out at step " + std::to_string(p.step) + " (" +
                                             p.client->Error() + ")");
  if (p.client->GetState() == net::Client::State::Closed)
    return Finish("failed: closed at step " + std::to_string(p.step) + ": " + p.client->Error());
  if (p.step == 0) {
    if (p.client->GetState() != net::Client::State::Open) return;
    p.client->Send(Encode(Hello{}));
    p.step = 1;
  }
  net::Bytes m;
  while (p.client->Receive(m)) {
    if (p.step == 1 && Decode(m, p.welcome)) {
      p.client->Send(Encode(Join{2}));
      p.step = 2;
    } else if (p.step == 2 && Decode(m, p.joined)) {
      p.step = 3;
    } else if (p.step == 3) {
      Pong pong;
      if (Decode(m, pong) && pong.clientMillis == p.pings) {
        p.rtt.push_back(now - p.pingSent);
        p.pingSent = 0;
      }
    }
  }
  if (p.step != 3) return;
  // A command a frame with the one before it, as the game would send, and a ping when the last
  // came back.
  Commands c;
  c.seat = p.joined.seat;
  c.newestTick = ++p.tick;
  c.commands = {WireCommand{20, -30, 1}, WireCommand{21, -30, 1}};
  p.client->Send(Encode(c));
  if (p.pingSent == 0) {
    if (p.rtt.size() == 60) {
      std::sort(p.rtt.begin(), p.rtt.end());
      char line[200];
      std::snprintf(line, sizeof line, "ok room=%s seat=%d rtt_median_ms=%.2f rtt_p99_ms=%.2f frames_per_s=%.1f",
                    p.welcome.code.c_str(), p.joined.seat, p.rtt[p.rtt.size() / 2], p.rtt[p.rtt.size() * 99 / 100],
                    p.tick * 1000.0 / (now - p.started));
      return Finish(line);
    }
    p.pingSent = now;
    p.client->Send(Encode(Ping{++p.pings}));
  }
}
}  // namespace

int main() {
  if (EM_ASM_INT({ return location.search == '?idle' ? 1 : 0; })) return 0;  // a page that only hosts a test
  // The room server that served this page: same host, the page's own origin.
  char url[256];
  const int n = EM_ASM_INT({
    var u = (location.protocol == 'https:' ? 'wss://' : 'ws://') + location.host + '/r/new';
    stringToUTF8(u, $0, 256);
    return u.length;
  }, url);
  (void)n;
  g_probe.started = emscripten_get_now();
  if (!g_probe.client->Open(url)) {
    std::printf("net probe: failed: cannot open %s\n", url);
    return 0;
  }
  emscripten_set_main_loop(Frame, 0, 0);
  return 0;
}
