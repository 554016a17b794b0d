/*
 * Holds typed settings in one process-wide store and mirrors them to a JSON file. Open reads the
 * file into memory; from then on reads are answered from memory, and each real change rewrites the
 * whole file through AtomicFile. A failed write keeps the new value in memory and marks the store
 * dirty, so that the next change or Save tries again. A damaged file is moved aside, while single
 * bad entries are dropped and the rest kept. Without Open, values live in memory only.
 */
#include "platform/stored_settings.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>
#include <variant>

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
  auto it = s.values.find(key);
  if (it != s.values.end()) {
    // The same type and value cause no write. A different type replaces the old one, so SetInt on
    // a float key turns it into an int.
    if (auto* old = std::get_if<T>(&it->second); old && *old == value) return;
    it->second = std::move(value);
  } else {
    s.values.emplace(std::string(key), std::move(value));
  }
  WriteFile();
}

template <typename T>
const T* Get(std::string_view key) {
  auto it = S().values.find(key);
  // get_if yields null for another type, so an int key read with GetFloat gives the caller's
  // default.
  return it == S().values.end() ? nullptr : std::get_if<T>(&it->second);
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
  // Set before the file is read, so that the early returns below leave an empty but open store,
  // whose first change writes the file.
  s.open = true;
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Nothing of ours is writing yet, so any temporary next to the file is left from a killed run.
  if (const int stale = AtomicFile::RemoveStaleTemporaries(file); stale > 0)
    Debug::Log("Stored settings: removed " + std::to_string(stale) + " temporary file(s) left by an earlier run");

  std::string text, error;
  switch (AtomicFile::Read(file, text, error)) {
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
  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    MoveAside(file, "file " + file.string() + " is corrupt (" + e.what() + ")");
    return;
  }
  if (!root.is_object()) {
    MoveAside(file, "file " + file.string() + " is corrupt (not a JSON object)");
    return;
  }
  int dropped = 0;
  for (const auto& [key, entry] : root.items()) {
    Value value;
    if (ParseEntry(entry, value)) {
      s.values.emplace(key, std::move(value));
    } else {
      Debug::Log("Stored settings: dropped the unreadable entry \"" + key + "\"");
      ++dropped;
    }
  }
  if (dropped > 0) {
    // Keep the original, then write the good entries back: the file is clean from now on, so
    // the next start neither drops nor copies anything again.
    const std::filesystem::path copy = AtomicFile::AsideName(file);
    // The copy comes first because WriteFile replaces the original; if copying fails, nothing is
    // written and the dropped entries still exist on disk. Of ten entries with one bad, the
    // rewritten file holds nine.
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
  const int* v = Get<int>(key);
  return v ? *v : defaultValue;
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
  const float* v = Get<float>(key);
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
  const std::string* v = Get<std::string>(key);
  return v ? *v : std::string(defaultValue);
}

bool StoredSettings::HasKey(std::string_view key) { return S().values.find(key) != S().values.end(); }

void StoredSettings::DeleteKey(std::string_view key) {
  auto it = S().values.find(key);
  if (it == S().values.end()) return;
  S().values.erase(it);
  WriteFile();
}

void StoredSettings::DeleteAll() {
  if (S().values.empty()) return;
  S().values.clear();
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
