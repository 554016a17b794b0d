/*
 * Builds a room code from key presses or direct calls to Type, redraws it after an edit, and on
 * Submit passes it to the app through a one-slot request. The app collects that request with Take,
 * which empties the slot.
 */
#include "online/room_entry.h"

#include <cctype>

#include "online/room_code.h"
#include "platform/input/input.h"
#include "platform/ui/text.h"

namespace {
std::string g_request;
bool g_requested = false;
}  // namespace

namespace RoomRequests {
void Request(const std::string& code) {
  // A newer request replaces one not yet taken.
  g_request = code;
  g_requested = true;
}
bool Take(std::string& code) {
  if (!g_requested) return false;
  g_requested = false;
  code = std::move(g_request);
  return true;
}
}  // namespace RoomRequests

void RoomCodeEntry::Update() {
  // Typed keys: the letters and digits of the code, Backspace, Enter.
  for (int k = 0; k < 26; ++k)
    if (Input::GetKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::A) + k))) Type(static_cast<char>('A' + k));
  for (int k = 0; k < 10; ++k)
    if (Input::GetKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + k))) Type(static_cast<char>('0' + k));
  if (Input::GetKeyDown(KeyCode::Backspace)) Erase();
  if (Input::GetKeyDown(KeyCode::Return)) Submit();
}

void RoomCodeEntry::Type(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Update sends every letter and digit here, so keys outside the alphabet, such as 0 or O, are
  // dropped at this point.
  if (code.size() >= static_cast<size_t>(RoomCode::kLength) || RoomCode::kAlphabet.find(c) == std::string_view::npos) return;
  code += c;
  Show();
}

void RoomCodeEntry::Erase() {
  if (!code.empty()) code.pop_back();
  Show();
}

bool RoomCodeEntry::Submit() {
  std::string parsed;
  if (!RoomCode::Parse(code, parsed)) return false;
  RoomRequests::Request(parsed);
  return true;
}

void RoomCodeEntry::Clear() {
  code.clear();
  Show();
}

void RoomCodeEntry::Show() {
  if (Text* t = display.Get()) {
    std::string shown;
    for (int i = 0; i < RoomCode::kLength; ++i) {
      if (i) shown += ' ';
      // With 34A typed, this shows 3 4 A _ _ _.
      shown += i < static_cast<int>(code.size()) ? code[static_cast<size_t>(i)] : '_';
    }
    t->text = shown;
  }
}
