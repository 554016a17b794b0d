/*
 * Implements the untyped half of the event bus: the shared table, its queries, the checks around
 * removal and the errors. The header's templates do the typed work and call in here. A removal
 * passes RegisteredForRemoval first and OnListenerRemoved last. Add and remove mismatches name
 * both types through SignatureName, which demangles and then shortens them.
 */
#include "core/event_center.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string CodeName(EventTypes code) {
  std::string_view name = EventTypeName(code);
  if (!name.empty()) return std::string(name);
  return std::to_string(static_cast<std::int32_t>(code));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Drops the default allocator arguments the demangler spells out: "std::vector<int, std::allocator<int> >".
void StripAllocators(std::string& text) {
  // Erases from the marker to its matching bracket, counting depth because the argument may nest
  // templates. "std::vector<int, std::allocator<int> >" becomes "std::vector<int >", then loses
  // the space below. The search resumes at the same place, where another marker may now begin.
  constexpr std::string_view marker = ", std::allocator<";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    std::size_t end = at + marker.size();
    for (int depth = 1; end < text.size() && depth > 0; ++end) {
      if (text[end] == '<') ++depth;
      if (text[end] == '>') --depth;
    }
    text.erase(at, end - at);
    if (at + 1 < text.size() && text[at] == ' ' && text[at + 1] == '>') text.erase(at, 1);
  }
}

std::string Demangle(const std::type_info& info) {
  int status = 0;
  // The demangler allocates with malloc, hence the free below, which accepts null; on failure the
  // raw name is used.
  char* plain = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && plain != nullptr) ? plain : info.name();
  std::free(plain);
  return name;
}

}  // namespace

std::string EventCenter::SignatureName(const std::type_info& signature) {
  std::string name = Demangle(signature);
  StripAllocators(name);
  // Restarts from the front each time, so "> > >" closes up to ">>>". The string replacements
  // below match only this spelling.
  for (std::size_t at = name.find("> >"); at != std::string::npos; at = name.find("> >")) name.erase(at + 1, 1);
  ReplaceAll(name, "std::__cxx11::basic_string<char, std::char_traits<char>>", "std::string");
  ReplaceAll(name, "std::basic_string<char, std::char_traits<char>>", "std::string");
  if (name == "CallBack<>") name = "CallBack";
  return name;
}

EventCenter::Table& EventCenter::EventTable() {
  // Never destroyed: components torn down at exit may still remove their listeners.
  static Table* m_EventTable = new Table();
  return *m_EventTable;
}

EventCenter::SlotPtr EventCenter::Find(EventTypes code) {
  const Table& table = EventTable();
  auto it = table.find(code);
  return it == table.end() ? nullptr : it->second;
}

void EventCenter::Clear() { EventTable().clear(); }

// Also true for a null slot, which adding an empty listener can leave behind; ListenerCount then
// gives 0.
bool EventCenter::HasEntry(EventTypes code) { return EventTable().count(code) != 0; }

std::size_t EventCenter::ListenerCount(EventTypes code) {
  const SlotPtr slot = Find(code);
  return slot ? slot->Count() : 0;
}

// Unlike a broadcast, which ignores an unknown code, removal throws for it. The reference holds
// only while something keeps the slot alive.
const EventCenter::Slot& EventCenter::RegisteredForRemoval(EventTypes code) {
  const Table& table = EventTable();
  auto it = table.find(code);
  if (it == table.end()) throw EventCenterException(code, "移除监听错误：没有事件码" + CodeName(code));
  if (!it->second) throw EventCenterException(code, "移除监听错误：事件" + CodeName(code) + "没有对应的委托");
  return *it->second;
}

void EventCenter::OnListenerRemoved(EventTypes code) {
  Table& table = EventTable();
  auto it = table.find(code);
  // RemoveListener leaves null when the last handler goes. Erasing the entry lets later broadcasts
  // return quietly instead of throwing a mismatch.
  if (it != table.end() && !it->second) table.erase(it);
}

void EventCenter::ThrowAddMismatch(EventTypes code, const std::type_info& current, const std::type_info& offered) {
  throw EventCenterException(code, "尝试为事件" + CodeName(code) + "添加不同类型的委托，当前事件所对应的委托是" +
                                       SignatureName(current) + "，要添加的委托类型为" + SignatureName(offered));
}

void EventCenter::ThrowRemoveMismatch(EventTypes code, const std::type_info& current,
                                      const std::type_info& offered) {
  throw EventCenterException(code, "移除监听错误：尝试为事件" + CodeName(code) + "移除不同类型的委托，当前委托类型为" +
                                       SignatureName(current) + "，要移除的委托类型为" + SignatureName(offered));
}

void EventCenter::ThrowBroadcastMismatch(EventTypes code) {
  throw EventCenterException(code, "广播事件错误：事件" + CodeName(code) + "对应委托具有不同的类型");
}
