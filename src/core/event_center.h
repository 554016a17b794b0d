#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/call_back.h"
#include "core/event_types.h"

// Raised by the event bus when a listener or a broadcast does not fit the code's registered signature.
class EventCenterException : public std::runtime_error {
 public:
  EventCenterException(EventTypes code, const std::string& message) : std::runtime_error(message), eventType(code) {}

  EventTypes eventType;
};

// The process-wide event bus. Each code holds one multicast listener of one signature at a time.
// A broadcast calls the listener as it was when the broadcast began, so handlers may add and remove
// listeners (or clear the bus) while it runs; the change shows from the next broadcast on.
class EventCenter {
 public:
  EventCenter() = delete;

  template <class... Args>
  static void AddListener(EventTypes code, const CallBack<Args...>& listener) {
    OnListenerAdding(code, listener);
    SlotPtr& slot = EventTable()[code];
    if (listener.Empty()) return;  // combining with nothing changes nothing
    CallBack<Args...> combined = slot ? Typed<Args...>(*slot).listener + listener : listener;
    slot = std::make_shared<const TypedSlot<Args...>>(std::move(combined));
  }

  template <class... Args>
  static void RemoveListener(EventTypes code, const CallBack<Args...>& listener) {
    OnListenerRemoving(code, listener);
    SlotPtr& slot = EventTable()[code];
    const CallBack<Args...>& current = Typed<Args...>(*slot).listener;
    CallBack<Args...> rest = current - listener;
    if (rest.Count() != current.Count())
      slot = rest.Empty() ? nullptr : std::make_shared<const TypedSlot<Args...>>(std::move(rest));
    OnListenerRemoved(code);
  }

  // The argument types pick the signature: Broadcast(code, true) reaches CallBack<bool> listeners only.
  // Name them to convert: Broadcast<float, float>(EventTypes::ControlMove, 3, 90).
  template <class... Args>
  static void Broadcast(EventTypes code, Args... args) {
    const Table& table = EventTable();
    const auto it = table.find(code);
    if (it == table.end()) return;  // nobody listens
    // Holding our own reference keeps this list alive whatever the handlers do to the table.
    const SlotPtr slot = it->second;
    // An entry with an empty listener has no signature to match: a mismatch like any other.
    if (!slot || slot->Signature() != typeid(CallBack<Args...>)) ThrowBroadcastMismatch(code);
    Typed<Args...>(*slot).listener(args...);
  }

  // Empties the bus; for tests and for a clean restart of the game.
  static void Clear();
  // Whether the code has an entry, and how many handlers its listener holds.
  static bool HasEntry(EventTypes code);
  static std::size_t ListenerCount(EventTypes code);
  // How a listener signature appears in messages, e.g. "CallBack<bool>", "CallBack<float, float>".
  static std::string SignatureName(const std::type_info& signature);

 private:
  struct Slot {
    virtual ~Slot() = default;
    virtual const std::type_info& Signature() const = 0;
    virtual std::size_t Count() const = 0;
  };
  template <class... Args>
  struct TypedSlot final : Slot {
    explicit TypedSlot(CallBack<Args...> value) : listener(std::move(value)) {}
    const std::type_info& Signature() const override { return typeid(CallBack<Args...>); }
    std::size_t Count() const override { return listener.Count(); }
    const CallBack<Args...> listener;
  };
  // An entry's listener; null while it is empty (an empty listener has no signature).
  using SlotPtr = std::shared_ptr<const Slot>;
  using Table = std::map<EventTypes, SlotPtr>;

  template <class... Args>
  static const TypedSlot<Args...>& Typed(const Slot& slot) {
    return static_cast<const TypedSlot<Args...>&>(slot);
  }

  template <class... Args>
  static void OnListenerAdding(EventTypes code, const CallBack<Args...>& /*listener*/) {
    const SlotPtr& slot = EventTable().try_emplace(code).first->second;
    if (slot && slot->Signature() != typeid(CallBack<Args...>))
      ThrowAddMismatch(code, slot->Signature(), typeid(CallBack<Args...>));
  }

  template <class... Args>
  static void OnListenerRemoving(EventTypes code, const CallBack<Args...>& /*listener*/) {
    const Slot& slot = RegisteredForRemoval(code);
    if (slot.Signature() != typeid(CallBack<Args...>))
      ThrowRemoveMismatch(code, slot.Signature(), typeid(CallBack<Args...>));
  }

  static void OnListenerRemoved(EventTypes code);

  static Table& EventTable();
  static SlotPtr Find(EventTypes code);
  // The code's listener; raises the missing-code and empty-listener errors.
  static const Slot& RegisteredForRemoval(EventTypes code);

  [[noreturn]] static void ThrowAddMismatch(EventTypes code, const std::type_info& current,
                                            const std::type_info& offered);
  [[noreturn]] static void ThrowRemoveMismatch(EventTypes code, const std::type_info& current,
                                               const std::type_info& offered);
  [[noreturn]] static void ThrowBroadcastMismatch(EventTypes code);
};
