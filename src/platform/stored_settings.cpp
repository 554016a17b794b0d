#include "platform/stored_settings.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/debug.h"
#include "platform/number_text.h"

namespace {
using Json = nlohmann::json;
using Value = std::variant<int, float, std::string>;

struct Store {
  std::map<std::string, Value, std::less<>> values;
  std::filesystem::path file;
  bool open = false;
  bool dirty = false;  // the last write failed; the file lags behind the values
  int writes = 0;
  std::set<std::string, std::less<>> warned;  // keys whose unusable value was logged already
};

Store& S() {
  static Store store;
  return store;
}

// Lets the JSON library judge: dump throws on a string that is not UTF-8.
bool ValidUtf8(std::string_view text) {
  try {
    (void)Json(std::string(text)).dump();
    return true;
  } catch (const Json::exception&) {
    return false;
  }
}

// Shortest decimal that reads back as the same float, so the file says 0.1 and not 0.100000001.
double FloatForJson(float value) {
  // Widening 0.1f gives about 0.10000000149; going through the text "0.1" gives the double 0.1
  // instead.
  double shown = value;
  NumberText::Parse(NumberText::Shortest(value), shown);
  return shown;
}

Json ValueJson(const Value& value) {
  if (auto* i = std::get_if<int>(&value)) return *i;
  if (auto* f = std::get_if<float>(&value)) return FloatForJson(*f);
  return std::get<std::string>(value);
}

Json FileJson() {
  Json root = Json::object();
  for (const auto& [key, value] : S().values) {
    const char* type = std::holds_alternative<int>(value) ? "int"
                       : std::holds_alternative<float>(value) ? "float"
                                                               : "string";
    // The type is stored beside the value, as in {"speed": {"float": 2}}, so that a whole number
    // kept as a float reads back as a float. The inner pair begins with a string, which makes the
    // library build an object and not an array.
    root[key] = Json{{type, ValueJson(value)}};
  }
  return root;
}

bool WriteFile() {
  Store& s = S();
  // With no file open there is nothing to save, which counts as success.
  if (!s.open) return true;
  std::string error;
  if (!AtomicFile::Write(s.file, FileJson().dump(2) + "\n", error)) {
    s.dirty = true;
    Debug::Log("Stored settings not saved: " + error);
    return false;
  }
  s.dirty = false;
  ++s.writes;
  return true;
}

// Entries that do not have the form {"int": n} / {"float": x} / {"string": "s"} give nothing.
bool ParseEntry(const Json& entry, Value& out) {
  if (!entry.is_object() || entry.size() != 1) return false;
  const auto first = entry.begin();
  const std::string& type = first.key();
  const Json& v = first.value();
  if (type == "int" && v.is_number_integer()) {
    // Unsigned numbers are compared as unsigned: 18446744073709551611 read as a signed 64-bit
    // value would become -5 and pass. 3000000000 is refused as larger than INT_MAX.
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT_MAX)
                               : (v.get<std::int64_t>() < INT_MIN || v.get<std::int64_t>() > INT_MAX))
      return false;
    out = static_cast<int>(v.get<std::int64_t>());
    return true;
  }
  if (type == "float" && v.is_number()) {
    const double d = v.get<double>();
    // Tested after narrowing, because 1e39 is a finite double but too large for a float.
    if (!std::isfinite(static_cast<float>(d))) return false;
    out = static_cast<float>(d);
    return true;
  }
  if (type == "string" && v.is_string()) {
    out = v.get<std::string>();
    return true;
  }
  return false;
}

bool JsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index just past the string that opens at text[at], or npos for a cut or broken one.
size_t StringEnd(std::string_view text, size_t at) {
  for (size_t k = at + 1; k < text.size(); ++k) {
    if (text[k] == '\\') ++k;
    else if (text[k] == '"') return k + 1;
    else if (static_cast<unsigned char>(text[k]) < 0x20) return std::string_view::npos;
  }
  return std::string_view::npos;
}

struct Member {
  std::string key;
  std::string_view raw;  // the value's text, not judged yet
};

// Splits a JSON object into its members without reading their values, so a value the parser
// refuses as a whole (NaN, Infinity, 1 with 400 zeros) loses its own entry only. False when the
// object's own frame is damaged: no object, a cut, a broken key.
bool SplitMembers(std::string_view text, std::vector<Member>& members) {
  const size_t n = text.size();
  size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // the parser skips a byte-order mark too
  auto skip = [&] {
    while (i < n && JsonSpace(text[i])) ++i;
  };
  skip();
  if (i >= n || text[i] != '{') return false;
  ++i;
  skip();
  if (i < n && text[i] == '}') {
    ++i;
    skip();
    return i == n;
  }
  for (;;) {
    skip();
    if (i >= n || text[i] != '"') return false;
    const size_t keyEnd = StringEnd(text, i);
    if (keyEnd == std::string_view::npos) return false;
    Json key = Json::parse(text.substr(i, keyEnd - i), nullptr, false);
    if (!key.is_string()) return false;
    i = keyEnd;
    skip();
    if (i >= n || text[i] != ':') return false;
    ++i;
    skip();
    const size_t start = i;
    int depth = 0;
    while (i < n) {
      const char c = text[i];
      if (c == '"') {
        i = StringEnd(text, i);
        if (i == std::string_view::npos) return false;
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      else if ((c == '}' || c == ']') && depth-- == 0) break;
      else if (c == ',' && depth == 0) break;
      ++i;
    }
    if (i >= n || text[i] == ']') return false;
    size_t end = i;
    while (end > start && JsonSpace(text[end - 1])) --end;
    if (end == start) return false;
    members.push_back({key.get<std::string>(), text.substr(start, end - start)});
    if (text[i++] == ',') continue;
    skip();
    return i == n;
  }
}

// A damaged value as it stood in the file, short and printable, for its log line.
std::string Shown(std::string_view raw) {
  std::string shown;
  for (char c : raw.substr(0, 60)) shown += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f ? '?' : c;
  return raw.size() > 60 ? shown + "…" : shown;
}

// A value as the log shows it: 3, 0.5, "text".
std::string Bare(const Value& value) {
  if (auto* i = std::get_if<int>(&value)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&value)) return NumberText::Shortest(*f);
  return Json(std::get<std::string>(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* TypeName(const Value& value) {
  return std::holds_alternative<int>(value) ? "an int" : std::holds_alternative<float>(value) ? "a float" : "a string";
}

// One line per key and unusable value, until the key is set again.
void WarnOnce(std::string_view key, const std::string& line) {
  if (S().warned.emplace(key).second) Debug::Log(line);
}

void Unwarn(std::string_view key) {
  if (auto w = S().warned.find(key); w != S().warned.end()) S().warned.erase(w);
}

void MoveAside(const std::filesystem::path& file, const std::string& reason) {
  std::filesystem::path aside;
  std::string error;
  if (AtomicFile::MoveAside(file, aside, error))
    Debug::Log("Stored settings " + reason + "; moved to " + aside.string() +
               ", starting with empty settings");
  else
    Debug::Log("Stored settings " + reason + "; could not move it aside (" + error +
               "); starting with empty settings");
}

template <typename T>
void Set(std::string_view key, T value) {
  Store& s = S();
  Unwarn(key);
  auto it = s.values.find(key);
  if (it != s.values.end()) {
    if (auto* old = std::get_if<T>(&it->second); old && *old == value) return;
    it->second = std::move(value);
  } else {
    s.values.emplace(std::string(key), std::move(value));
  }
  WriteFile();
}

// The value of key if it has type T. Another type reads as missing, with one line: the game
// would otherwise quietly play with its default.
template <typename T>
const T* Get(std::string_view key, const T& defaultValue) {
  auto it = S().values.find(key);
  if (it == S().values.end()) return nullptr;
  if (const T* v = std::get_if<T>(&it->second)) return v;
  const Value wanted(defaultValue);
  WarnOnce(key, "Stored settings: \"" + std::string(key) + "\" is " + TypeName(it->second) + " (" +
                    Bare(it->second) + "), not " + TypeName(wanted) + "; using " + Bare(wanted));
  return nullptr;
}

// A bad key must not enter the store: dump would throw on it, and as each save writes all values,
// later saves of other keys would fail too.
bool CheckKey(std::string_view key) {
  if (ValidUtf8(key)) return true;
  Debug::Log("Stored settings: refused a key that is not valid UTF-8");
  return false;
}
}  // namespace

void StoredSettings::Open(const std::filesystem::path& file) {
  Close();
  Store& s = S();
  s.file = file;
  s.open = true;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Temporaries of killed writers only: another game sharing the file may be saving right now.
  if (const int stale = AtomicFile::RemoveStaleTemporaries(file); stale > 0)
    Debug::Log("Stored settings: removed " + std::to_string(stale) + " temporary file(s) left by an ended run");

  std::string text, error;
  switch (AtomicFile::Read(file, text, error, AtomicFile::kMaxBytes, AtomicFile::Links::Refuse)) {
    case AtomicFile::ReadResult::Missing: return;
    case AtomicFile::ReadResult::NotRegular: MoveAside(file, "file " + error); return;
    case AtomicFile::ReadResult::Failed: MoveAside(file, "unreadable: " + error); return;
    case AtomicFile::ReadResult::Ok: break;
  }
  // The parser takes a NUL byte for the end of the text and ignores the rest; JSON never holds
  // one, so such a file is damaged and would otherwise stay as it is.
  if (text.find('\0') != std::string::npos) {
    MoveAside(file, "file " + file.string() + " is corrupt (a NUL byte)");
    return;
  }
  std::vector<Member> members;
  if (!SplitMembers(text, members)) {
    std::string why = "not a JSON object";
    try {
      [[maybe_unused]] const Json whole = Json::parse(text);
    } catch (const Json::exception& e) {
      why = e.what();
    }
    MoveAside(file, "file " + file.string() + " is corrupt (" + why + ")");
    return;
  }
  int dropped = 0;
  for (const Member& m : members) {
    Value value;
    const Json entry = Json::parse(m.raw, nullptr, false);
    if (!entry.is_discarded() && ParseEntry(entry, value)) {
      s.values.insert_or_assign(m.key, std::move(value));
    } else {
      Debug::Log("Stored settings: dropped the unreadable entry \"" + m.key + "\": " + Shown(m.raw));
      ++dropped;
    }
  }
  if (dropped > 0) {
    // Keep the original, then write the good entries back: the file is clean from now on, so
    // the next start neither drops nor copies anything again.
    const std::filesystem::path copy = AtomicFile::AsideName(file);
    std::filesystem::copy_file(file, copy, ec);
    if (ec) {
      Debug::Log("Stored settings: could not keep the original file (" + ec.message() +
                 "); left as it is until the next change");
    } else {
      Debug::Log("Stored settings: original file kept as " + copy.string());
      WriteFile();
    }
  }
}

void StoredSettings::Close() {
  // Forgets the values, the path and the write count without saving, so a change whose write
  // failed is lost unless Save succeeds first.
  S() = Store{};
}

bool StoredSettings::IsOpen() { return S().open; }
const std::filesystem::path& StoredSettings::File() { return S().file; }

void StoredSettings::SetInt(std::string_view key, int value) {
  if (CheckKey(key)) Set<int>(key, value);
}

int StoredSettings::GetInt(std::string_view key, int defaultValue) {
  const int* v = Get<int>(key, defaultValue);
  return v ? *v : defaultValue;
}

bool StoredSettings::GetSwitch(std::string_view key, bool defaultOn) {
  const int* v = Get<int>(key, defaultOn ? 1 : 0);
  if (!v) return defaultOn;
  if (*v == 0 || *v == 1) return *v == 1;
  WarnOnce(key, "Stored settings: \"" + std::string(key) + "\" is " + std::to_string(*v) + ", not 0 or 1; using " +
                    (defaultOn ? "1 (on)" : "0 (off)"));
  return defaultOn;
}

void StoredSettings::SetFloat(std::string_view key, float value) {
  // JSON has no form for NaN or infinity: the library would write null, which ParseEntry drops on
  // the next start.
  if (!std::isfinite(value)) {
    Debug::Log("Stored settings: refused a non-finite float for \"" + std::string(key) + "\"");
    return;
  }
  if (CheckKey(key)) Set<float>(key, value);
}

float StoredSettings::GetFloat(std::string_view key, float defaultValue) {
  const float* v = Get<float>(key, defaultValue);
  return v ? *v : defaultValue;
}

void StoredSettings::SetString(std::string_view key, std::string_view value) {
  if (!CheckKey(key)) return;
  if (!ValidUtf8(value)) {
    Debug::Log("Stored settings: refused a string that is not valid UTF-8 for \"" +
               std::string(key) + "\"");
    return;
  }
  Set<std::string>(key, std::string(value));
}

std::string StoredSettings::GetString(std::string_view key, std::string_view defaultValue) {
  const std::string* v = Get<std::string>(key, std::string(defaultValue));
  return v ? *v : std::string(defaultValue);
}

bool StoredSettings::HasKey(std::string_view key) { return S().values.find(key) != S().values.end(); }

void StoredSettings::DeleteKey(std::string_view key) {
  auto it = S().values.find(key);
  if (it == S().values.end()) return;
  S().values.erase(it);
  Unwarn(key);
  WriteFile();
}

void StoredSettings::DeleteAll() {
  if (S().values.empty()) return;
  S().values.clear();
  S().warned.clear();
  WriteFile();
}

// Changes are written as they are made, so there is work here only after a failed write.
bool StoredSettings::Save() { return S().dirty ? WriteFile() : true; }

std::string StoredSettings::ToJson() {
  Json root = Json::object();
  // Gives plain values without the type wrapper, such as {"lives":3,"volume":0.5}, which is not
  // the form Open reads.
  for (const auto& [key, value] : S().values) root[key] = ValueJson(value);
  return root.dump();
}

int StoredSettings::WriteCount() { return S().writes; }
