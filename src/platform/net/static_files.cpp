/*
 * Turns an HTTP request target into a file under the page's folder, and converts between WebSocket
 * addresses and their parts. ResolveStaticFile judges the target purely as text before it asks the
 * file system, so a malformed target fails without touching the disk; the path it returns is what
 * MimeType can label. ParseUrl and HostPort apply the same bracket rule for IPv6 hosts in opposite
 * directions. The functions share no state.
 */
#include "platform/net/static_files.h"

#include <algorithm>
#include <system_error>

#include "platform/net/net.h"

namespace net {
namespace fs = std::filesystem;

fs::path ResolveStaticFile(const fs::path& root, std::string_view target, std::string& why) {
  // Cut before any check, so "/app.js?v=2" is judged as "/app.js" and a long query does not count
  // towards the length limit.
  const size_t query = target.find_first_of("?#");
  if (query != std::string_view::npos) target = target.substr(0, query);
  if (target.empty() || target.front() != '/') {
    why = "not an absolute path";
    return {};
  }
  if (target.size() > 512) {
    why = "path too long";
    return {};
  }
  std::string rel(target.substr(1));
  // "/docs/" becomes "docs/index.html"; "/docs" stays as it is and fails the regular file test
  // below when it names a folder.
  if (rel.empty() || rel.back() == '/') rel += "index.html";
  // The page's own names are plain: a request that needs escaping or climbing is not for us.
  for (char c : rel) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '-' || c == '_';
    if (!plain || u >= 0x80) {
      why = "character not allowed in a file name";
      return {};
    }
  }
  size_t start = 0;
  while (start <= rel.size()) {
    // The last part has no slash after it, so find gives npos and min turns that into the end of
    // rel; start then passes rel.size() and ends the loop.
    const size_t end = std::min(rel.find('/', start), rel.size());
    const std::string_view part = std::string_view(rel).substr(start, end - start);
    if (part.empty() || part.front() == '.') {
      why = "empty, hidden or parent path part";
      return {};
    }
    start = end + 1;
  }
  std::error_code ec;
  // Resolves symbolic links, and accepts a path whose tail does not exist; a missing file is
  // therefore caught by the is_regular_file test.
  const fs::path file = fs::weakly_canonical(root / rel, ec);
  if (ec) {
    why = "no such file";
    return {};
  }
  // A symbolic link inside the folder may not lead out of it.
  const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  // The comparison goes by path component, not by character: with root /srv/page, the file
  // /srv/page2/a.js does not match. It relies on root being canonical already.
  if (r != root.end()) {
    why = "outside the folder";
    return {};
  }
  if (!fs::is_regular_file(file, ec)) {
    why = "no such file";
    return {};
  }
  return file;
}

// The match is exact and case-sensitive, so "A.PNG" gets the fallback type.
const char* MimeType(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";  // needed for streaming compilation
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::string HostPort(const std::string& host, int port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Works on a local Url and assigns out at the end, so a failed parse leaves the caller's value
// untouched.
bool ParseUrl(const std::string& text, Url& out) {
  Url u;
  std::string_view rest(text);
  if (rest.starts_with("ws://")) rest.remove_prefix(5);
  else if (rest.starts_with("wss://")) {
    u.secure = true;
    rest.remove_prefix(6);
  } else return false;
  const size_t slash = rest.find('/');
  const std::string_view hostPort = rest.substr(0, slash);
  u.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string_view host = hostPort, port;
  if (hostPort.starts_with('[')) {  // [::1]:8018
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return false;
    host = hostPort.substr(1, close - 1);
    const std::string_view after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (const size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.empty()) return false;
  u.host = std::string(host);
  unsigned p = u.secure ? 443 : 80;
  if (!port.empty()) {
    // Five digits at most keep the sum below from overflowing; 99999 still fits and is then
    // refused by the range test.
    if (port.size() > 5) return false;
    p = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      p = p * 10 + static_cast<unsigned>(c - '0');
    }
    if (p == 0 || p > 65535) return false;
  }
  u.port = static_cast<uint16_t>(p);
  for (char c : u.path)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f) return false;
  out = u;
  return true;
}
}  // namespace net
