// The registry's client of Redis (hiredis' blocking calls, each bounded by a timeout, on the
// registry's own thread). Keys: ragbrawl:servers (the set of process addresses),
// ragbrawl:server:ADDRESS (its entry, with a time to live) and ragbrawl:room:CODE (the owner's
// address, with the same time to live), all renewed together.
#include "online/registry.h"

#ifndef __EMSCRIPTEN__
#include <hiredis/hiredis.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "online/room_code.h"
#include "platform/net/net.h"

namespace Online {

bool ParseRedisUrl(const std::string& text, std::string& host, int& port) {
  if (!text.starts_with("redis://")) return false;
  std::string rest = text.substr(8);
  // Only one slash is forgiven; any left after this counts as a path and fails the next check.
  if (rest.ends_with('/')) rest.pop_back();
  if (rest.empty() || rest.find_first_of("@/?#") != std::string::npos) return false;  // no password, no database
  std::string h = rest, p;
  if (rest.front() == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) return false;
    h = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') return false;
      p = rest.substr(close + 2);
    }
  } else if (const size_t colon = rest.find(':'); colon != std::string::npos) {
    // Splits at the first colon, so an IPv6 address without brackets fails: its remaining colons
    // land in p, which may hold only digits.
    h = rest.substr(0, colon);
    p = rest.substr(colon + 1);
  }
  // Redis' usual port, kept when there is no port or nothing after the colon.
  int n = 6379;
  if (!p.empty()) {
    // Five digits at most keep atoi within int; 99999 gets past here and is refused by the range
    // check below.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::atoi(p.c_str());
  }
  if (h.empty() || n < 1 || n > 65535) return false;
  host = h;
  port = n;
  return true;
}

#ifndef __EMSCRIPTEN__
namespace {
const char* kServers = "ragbrawl:servers";
const std::string kServerKey = "ragbrawl:server:";
const std::string kRoomKey = "ragbrawl:room:";
constexpr size_t kMaxQueued = 1024;  // questions waiting; past this they are answered at once

const char* kDownText = "房间服务暂时不可用，请稍后再试";
const char* kOverText = "房间已结束";
const char* kFullText = "服务器已满，请稍后再试";

// Each key of ours is renewed; a missing one (Redis restarted empty) is written again; one that
// another process holds now is not touched and named in the answer.
const char* kRenewRooms =
    "local lost = {} "
    "for _, k in ipairs(KEYS) do "
    "  local v = redis.call('GET', k) "
    "  if v == ARGV[1] then redis.call('PEXPIRE', k, ARGV[2]) "
    "  elseif not v then redis.call('SET', k, ARGV[1], 'PX', ARGV[2]) "
    "  else lost[#lost + 1] = k end "
    "end "
    "return lost";
// Deletes the keys that are still ours.
const char* kReleaseRooms =
    "for _, k in ipairs(KEYS) do "
    "  if redis.call('GET', k) == ARGV[1] then redis.call('DEL', k) end "
    "end "
    "return 0";

// Seconds on the steady clock, so a change of the system time cannot delay or rush a renewal. Only
// differences mean anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// freeReplyObject frees a reply with all its nested elements, so only the outermost reply may be
// held in a Reply; element[i] stays a plain pointer.
struct FreeReply {
  void operator()(redisReply* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, FreeReply>;
using Args = std::vector<std::string>;

// Accepts null, and gives an empty string for nil, which lets callers treat a missing key as empty
// text.
std::string Text(const redisReply* r) {
  return r && (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) ? std::string(r->str, r->len) : "";
}

// An entry as written: "free=12 protocol=2 version=0.1.0 state=ready".
struct Entry {
  std::string url, state, version;
  int free = 0, protocol = 0;
};
// Reads the text EntryText writes: "free=12 state=ready" sets free to 12 and state to "ready".
// Unknown keys are skipped and missing ones keep their defaults, so an entry without a state is
// never chosen by Place.
Entry ParseEntry(const std::string& url, const std::string& text) {
  Entry e;
  e.url = url;
  size_t at = 0;
  while (at < text.size()) {
    // For the last field find gives npos, which min turns into the text's end; at then becomes
    // size + 1 and the loop stops.
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string field = text.substr(at, end - at);
    const size_t eq = field.find('=');
    if (eq != std::string::npos) {
      const std::string k = field.substr(0, eq), v = field.substr(eq + 1);
      if (k == "state") e.state = v;
      else if (k == "version") e.version = v;
      else if (k == "free") e.free = std::atoi(v.c_str());
      else if (k == "protocol") e.protocol = std::atoi(v.c_str());
    }
    at = end + 1;
  }
  return e;
}
}  // namespace

// Other threads reach only jobs and stopping, under mutex, and the two atomics. cfg and url are
// set before the thread starts, and the rest belongs to that thread, so no lock is held while
// Redis is waited for.
struct Registry::Impl {
  RegistryConfig cfg;
  std::string url;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  std::atomic<bool> up{false}, draining{false};

  // The registry thread's own.
  redisContext* ctx = nullptr;
  // Codes this process has claimed and still holds. Renew keeps their keys alive, and the free
  // count comes from its size.
  std::set<std::string> rooms;
  std::mt19937_64 rng{std::random_device{}()};
  // backoff is the wait in seconds after a failure; the other two are times of Now(), and 0 means
  // due at once.
  double backoff = 0.1, nextConnect = 0, nextRenew = 0;
  bool saidDown = false;

  std::string Where() const { return cfg.host + ":" + std::to_string(cfg.port); }
  long long TtlMillis() const { return static_cast<long long>(cfg.ttlSeconds * 1000); }
  int Free() const { return std::max(0, cfg.capacity - static_cast<int>(rooms.size())); }
  std::string EntryText() const {
    // Draining comes before full, so a draining process is passed over by others however much room
    // it has.
    const char* state = draining ? "draining" : Free() == 0 ? "full" : "ready";
    return "free=" + std::to_string(Free()) + " protocol=" + std::to_string(cfg.protocol) + " version=" +
           cfg.version + " state=" + state;
  }

  void Down(const std::string& why) {
    // Logs once per outage: on losing a working connection, or on the first failed attempt.
    // exchange has to stay on the left, since || would otherwise skip it and leave up true.
    if (up.exchange(false) || !saidDown)
      net::Server::Log("registry: redis at " + Where() + " unreachable (" + why +
                       "): running rooms play on, new rooms are refused until it answers");
    saidDown = true;
  }
  // Closes the connection and sets the next attempt. Repeated failures wait 0.1, 0.2, 0.4, 0.8,
  // 1.6 and then 2 s; a successful Connect goes back to 0.1.
  void Drop(const std::string& why) {
    if (ctx) redisFree(ctx);
    ctx = nullptr;
    Down(why);
    nextConnect = Now() + backoff;
    backoff = std::min(backoff * 2, 2.0);
  }
  timeval Timeout() const {
    // Splits the seconds into whole seconds and microseconds: 1.5 becomes 1 and 500000.
    timeval tv;
    tv.tv_sec = static_cast<time_t>(cfg.timeoutSeconds);
    tv.tv_usec = static_cast<suseconds_t>((cfg.timeoutSeconds - static_cast<double>(tv.tv_sec)) * 1e6);
    return tv;
  }
  // Call only with ctx null, as it overwrites the pointer without freeing it.
  void Connect() {
    redisContext* c = redisConnectWithTimeout(cfg.host.c_str(), cfg.port, Timeout());
    // hiredis reports most failures through a context with err set, which must still be freed; the
    // reason is copied out first.
    if (!c || c->err) {
      const std::string why = c ? c->errstr : "out of memory";
      if (c) redisFree(c);
      return Drop(why);
    }
    // The connect timeout covers only connecting; this one bounds the reads and writes that
    // follow.
    redisSetTimeout(c, Timeout());
    ctx = c;
    backoff = 0.1;
    saidDown = false;
    up = true;
    net::Server::Log("registry: redis at " + Where() + " answers; this process is " + url);
    nextRenew = 0;  // register at once
  }

  // Commands sent together; each reply, or empty (and the connection dropped) when it failed.
  std::vector<Reply> Pipeline(const std::vector<Args>& commands) {
    std::vector<Reply> replies;
    if (!ctx) return replies;
    for (const Args& a : commands) {
      std::vector<const char*> argv;
      std::vector<size_t> lens;
      // The pointers need to live only until the append call below, which formats the command into
      // hiredis' own output buffer.
      for (const std::string& s : a) argv.push_back(s.c_str()), lens.push_back(s.size());
      redisAppendCommandArgv(ctx, static_cast<int>(a.size()), argv.data(), lens.data());
    }
    // Replies come back in the order the commands were appended, so replies[i] answers
    // commands[i]. The first redisGetReply also sends what was queued.
    for (size_t i = 0; i < commands.size(); ++i) {
      void* r = nullptr;
      if (redisGetReply(ctx, &r) != REDIS_OK || !r) {
        // The text becomes a std::string argument before Drop runs, so it outlives the context it
        // came from.
        Drop(ctx->errstr[0] ? ctx->errstr : "no reply");
        return {};
      }
      replies.emplace_back(static_cast<redisReply*>(r));
      if (replies.back()->type == REDIS_REPLY_ERROR)
        net::Server::Log("registry: redis refused " + commands[i][0] + ": " + Text(replies.back().get()));
    }
    return replies;
  }
  // Null means the connection was lost; a refusal by Redis is still a reply, so callers check its
  // type as well.
  Reply Call(const Args& command) {
    auto r = Pipeline({command});
    return r.empty() ? nullptr : std::move(r[0]);
  }

  // EVAL's layout is script, number of keys, keys, arguments: two codes give "2", both keys, then
  // url as ARGV[1] and the time to live as ARGV[2], which the release script ignores.
  Args RoomScript(const char* script, const std::vector<std::string>& codes) {
    Args a{"EVAL", script, std::to_string(codes.size())};
    for (const std::string& c : codes) a.push_back(kRoomKey + c);
    a.push_back(url);
    a.push_back(std::to_string(TtlMillis()));
    return a;
  }
  // Writes the whole entry and restarts its time to live, so the entry of a process that dies
  // without deregistering disappears by itself.
  Args SetEntry() { return {"SET", kServerKey + url, EntryText(), "PX", std::to_string(TtlMillis())}; }

  // Has to run more often than the time to live, or the entry and room keys lapse between two
  // runs.
  void Renew() {
    std::vector<Args> commands{SetEntry(), {"SADD", kServers, url}};
    if (!rooms.empty()) commands.push_back(RoomScript(kRenewRooms, {rooms.begin(), rooms.end()}));
    const auto replies = Pipeline(commands);
    // The script is third in the pipeline, hence index 2. Fewer replies mean there were no rooms
    // or the connection dropped.
    if (replies.size() < 3 || replies[2]->type != REDIS_REPLY_ARRAY) return;
    for (size_t i = 0; i < replies[2]->elements; ++i) {
      const std::string code = Text(replies[2]->element[i]).substr(kRoomKey.size());
      net::Server::Log("registry: room " + code + "'s code was taken by another process while redis was away; "
                       "its players stay, new ones cannot find it");
      // Once forgotten here, the code is no longer renewed, and Closed will not try to release a
      // key that now belongs to another process.
      rooms.erase(code);
    }
  }

  // Every live process's entry but this one's; entries gone by their time to live leave the set.
  std::vector<Entry> Others() {
    std::vector<Entry> out;
    Reply members = Call({"SMEMBERS", kServers});
    // An empty set returns here because MGET without a key is an error.
    if (!members || members->type != REDIS_REPLY_ARRAY || members->elements == 0) return out;
    std::vector<std::string> urls;
    Args mget{"MGET"};
    for (size_t i = 0; i < members->elements; ++i) {
      urls.push_back(Text(members->element[i]));
      mget.push_back(kServerKey + urls.back());
    }
    Reply entries = Call(mget);
    // MGET answers in the order asked, with nil for a missing key, so entry i belongs to urls[i].
    if (!entries || entries->type != REDIS_REPLY_ARRAY || entries->elements != urls.size()) return out;
    Args gone{"SREM", kServers};
    for (size_t i = 0; i < urls.size(); ++i) {
      if (entries->element[i]->type == REDIS_REPLY_NIL) gone.push_back(urls[i]);
      else if (urls[i] != url) out.push_back(ParseEntry(urls[i], Text(entries->element[i])));
    }
    // The first two items are the command and the key, so more than two means there is an address
    // to remove.
    if (gone.size() > 2) Call(gone);
    return out;
  }

  Placement Unavailable(const char* text) { return {Placement::Kind::Unavailable, "", "", text}; }

  // hereOnly forbids sending the client elsewhere; hereOk says whether the caller can take a room
  // here. With 5 free here, another process with 5 leaves the room here, and one with 6 gets it.
  Placement Place(bool hereOnly, bool hereOk) {
    if (!ctx) return Unavailable(kDownText);
    hereOk = hereOk && !draining && Free() > 0;
    if (!hereOnly) {
      const Entry* best = nullptr;
      const std::vector<Entry> others = Others();
      // Others gives an empty list on failure too; without this check a lost connection would look
      // like having no other processes.
      if (!ctx) return Unavailable(kDownText);
      for (const Entry& e : others)
        if (e.state == "ready" && e.protocol == cfg.protocol && e.free > 0 && (!best || e.free > best->free)) best = &e;
      // Ties stay here: a redirect costs the client a connection.
      if (best && (!hereOk || best->free > Free()))
        return {Placement::Kind::Elsewhere, "", best->url + kOpenRoomHerePath, ""};
    }
    if (!hereOk) return Unavailable(kFullText);
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string code = RoomCode::FromNumber(rng());
      // NX sets the key only if it does not exist, so two processes drawing the same code cannot
      // both claim it. Success is a status reply, a taken code nil.
      Reply r = Call({"SET", kRoomKey + code, url, "NX", "PX", std::to_string(TtlMillis())});
      if (!r) return Unavailable(kDownText);
      if (r->type != REDIS_REPLY_STATUS) continue;  // taken: another code
      rooms.insert(code);
      // The result is not needed: the code is already claimed, and a failed write is made good by
      // the next Renew.
      Call(SetEntry());  // the free count others choose by
      return {Placement::Kind::Here, code, "", ""};
    }
    return Unavailable(kFullText);
  }

  bool JustRestarted() {
    Reply info = Call({"INFO", "server"});
    const std::string text = Text(info.get());
    const size_t at = text.find("uptime_in_seconds:");
    // 18 is the length of "uptime_in_seconds:". The window allows the owners one renewal interval
    // plus two timeouts to write their rooms again: with 5 s and 1 s, an uptime under 7 s counts.
    return at != std::string::npos && std::atof(text.c_str() + at + 18) < cfg.renewSeconds + cfg.timeoutSeconds * 2;
  }

  Placement Find(const std::string& code) {
    if (!ctx) return Unavailable(kDownText);
    Reply owner = Call({"GET", kRoomKey + code});
    if (!owner) return Unavailable(kDownText);
    const std::string at = Text(owner.get());
    // No key, or ours though this process has no such room: it has ended. Unless Redis has only
    // just come back empty, and the owner has not written its rooms again yet.
    if (at.empty() && JustRestarted()) return Unavailable(kDownText);
    if (at.empty() || at == url) return {Placement::Kind::NoRoom, "", "", kOverText};
    // A room key can still be there when its owner's entry has gone; redirecting then would send
    // the client to a dead process.
    Reply alive = Call({"EXISTS", kServerKey + at});
    if (!alive) return Unavailable(kDownText);
    if (alive->type == REDIS_REPLY_INTEGER && alive->integer == 0) return {Placement::Kind::NoRoom, "", "", kOverText};
    return {Placement::Kind::Elsewhere, "", at + "/r/" + code, ""};
  }

  // A question on a connection that turns out dead (Redis restarted) is asked once more on a new one.
  template <class F>
  Placement Asked(F ask) {
    // Only a connection lost during the question earns the second try. If there was none at the
    // start, the answer stands and the reconnect waits for its backoff. A room already placed is
    // not asked for again.
    const bool had = ctx != nullptr;
    Placement p = ask();
    if (had && !ctx && p.kind == Placement::Kind::Unavailable) {
      Connect();
      if (ctx) p = ask();
    }
    return p;
  }

  void Closed(const std::string& code) {
    // erase gives 0 for a code Renew has already given up, so nothing is released for it.
    if (!rooms.erase(code) || !ctx) return;  // without redis the key runs out by itself
    Pipeline({RoomScript(kReleaseRooms, {code}), SetEntry()});
  }

  // Lets others see at once that this process and its rooms are gone; without a connection the
  // keys run out by themselves.
  void Deregister() {
    if (!ctx) return;
    std::vector<Args> commands{{"SREM", kServers, url}, {"DEL", kServerKey + url}};
    if (!rooms.empty()) commands.push_back(RoomScript(kReleaseRooms, {rooms.begin(), rooms.end()}));
    if (!Pipeline(commands).empty()) net::Server::Log("registry: " + url + " left the registry");
  }

  // mustRun passes the length limit but not a stop. A job that is not taken is answered through
  // refuse, on the caller's thread and after the lock is released, so the callback may queue again
  // without deadlock.
  void Queue(std::function<void()> job, bool mustRun, const PlacementDone& refuse) {
    {
      std::lock_guard lock(mutex);
      if (!stopping && (mustRun || jobs.size() < kMaxQueued)) {
        jobs.push_back(std::move(job));
        wake.notify_one();
        return;
      }
    }
    if (refuse) refuse(Unavailable(kDownText));
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      const double now = Now();
      // Connecting and renewing come before jobs, so a long queue cannot hold up renewal until the
      // keys lapse. Once stopping is set neither happens any more: the remaining jobs run, then
      // the loop ends.
      if (!stopping && !ctx && now >= nextConnect) {
        lock.unlock();
        Connect();
        lock.lock();
      } else if (!stopping && ctx && now >= nextRenew) {
        lock.unlock();
        Renew();
        lock.lock();
        // Counted from the end of the renewal, whether or not it worked; a new connection sets it
        // back to 0.
        nextRenew = Now() + cfg.renewSeconds;
      } else if (!jobs.empty()) {
        // Taken off the queue under the lock, then run without it, since a job may wait for Redis
        // or queue another.
        auto job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
      } else if (stopping) {
        break;
      } else {
        const double until = ctx ? nextRenew : nextConnect;
        // Queue and Stop wake this early. A spurious wake does no harm, as the loop checks
        // everything again.
        wake.wait_for(lock, std::chrono::duration<double>(std::max(0.001, until - now)));
      }
    }
    lock.unlock();
    Deregister();
    if (ctx) redisFree(ctx);
    ctx = nullptr;
    up = false;
  }
};

Registry::Registry(RegistryConfig config) : impl_(std::make_unique<Impl>()) { impl_->cfg = std::move(config); }

// Queued jobs hold a plain pointer to Impl, so the thread must be joined before impl_ is
// destroyed.
Registry::~Registry() { Stop(); }

void Registry::Start(const std::string& publicUrl) {
  // A second call while the thread exists does nothing. stopping is never cleared, so a registry
  // that was stopped does not serve again.
  if (impl_->thread.joinable()) return;
  impl_->url = publicUrl;
  impl_->thread = std::thread([this] { impl_->Run(); });
}

void Registry::Stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_one();
  }
  // After the join the queue needs no lock: Queue takes nothing once stopping is set. The jobs
  // left below run on this thread without a connection, so their questions are answered as
  // unavailable.
  if (impl_->thread.joinable()) impl_->thread.join();
  // Questions asked before the thread ran, if it never did.
  for (auto& job : impl_->jobs) job();
  impl_->jobs.clear();
}

bool Registry::Up() const { return impl_->up; }

void Registry::SetDraining(bool draining) {
  // Set before queueing, so the entry written by the job already carries the new state; without a
  // connection the next Renew publishes it.
  impl_->draining = draining;
  impl_->Queue([m = impl_.get()] { if (m->ctx) m->Call(m->SetEntry()); }, true, nullptr);
}

void Registry::PlaceNewRoom(bool hereOnly, bool hereOk, PlacementDone done) {
  Impl* m = impl_.get();
  // done goes both into the job and in as the refusal, and only one of the two is used. It
  // normally runs on the registry's thread, but a refusal runs it on the caller's before this
  // returns.
  m->Queue([m, hereOnly, hereOk, done] { done(m->Asked([&] { return m->Place(hereOnly, hereOk); })); }, false, done);
}

void Registry::FindRoom(const std::string& code, PlacementDone done) {
  Impl* m = impl_.get();
  m->Queue([m, code, done] { done(m->Asked([&] { return m->Find(code); })); }, false, done);
}

void Registry::RoomClosed(const std::string& code) {
  // Must run even with a full queue: a skipped close would leave the code in rooms, renewed and
  // counted as occupied.
  impl_->Queue([m = impl_.get(), code] { m->Closed(code); }, true, nullptr);
}

#else
// The page holds no rooms: a registry that is never there.
struct Registry::Impl {};
Registry::Registry(RegistryConfig) {}
Registry::~Registry() = default;
void Registry::Start(const std::string&) {}
void Registry::Stop() {}
bool Registry::Up() const { return false; }
void Registry::SetDraining(bool) {}
// Answers with a default Placement before returning, on the caller's own thread.
void Registry::PlaceNewRoom(bool, bool, PlacementDone done) { done({}); }
void Registry::FindRoom(const std::string&, PlacementDone done) { done({}); }
void Registry::RoomClosed(const std::string&) {}
#endif
}  // namespace Online
