#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/debug.h"

// Who registered a handler and which handler it is. Listeners made from the same object and the same
// member function have equal keys, so a component can rebuild its listener in OnDestroy to remove it.
struct CallBackKey {
  const void* owner = nullptr;
  const void* kind = nullptr;  // one address per handler type
  unsigned char handler[3 * sizeof(void*)]{};  // the member/function pointer's bytes, or a fresh id

  bool operator==(const CallBackKey&) const = default;
};

namespace callback_detail {
template <class H>
inline constexpr char kHandlerKind = 0;
inline constexpr char kFreshKind = 0;

inline std::uint64_t NextFreshId() {
  static std::uint64_t next = 0;
  return ++next;
}

template <class P>
void StoreBytes(CallBackKey& key, const P& value) {
  static_assert(sizeof(P) <= sizeof(key.handler), "handler pointer too large for a listener key");
  std::memcpy(key.handler, &value, sizeof(P));
}
}  // namespace callback_detail

// A multicast listener: an ordered list of (owner, handler) entries, all called with the same arguments.
// CallBack<> takes no argument, CallBack<T> one, and so on up to five. Arguments are plain values.
template <class... Args>
class CallBack {
  static_assert(sizeof...(Args) <= 5, "a listener takes at most five arguments");
  static_assert((std::is_same_v<Args, std::decay_t<Args>> && ...),
                "listener arguments are plain values (no references, no const)");

 public:
  using Function = std::function<void(Args...)>;

  CallBack() = default;

  // Any callable. A free function is identified by its address; anything else gets an identity of its
  // own, so only copies of this listener compare equal to it.
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CallBack> && std::is_invocable_v<std::decay_t<F>&, Args...>)
  CallBack(F&& handler) {  // implicit, so a lambda can be passed where a listener is expected
    using D = std::decay_t<F>;
    CallBackKey key;
    if constexpr (std::is_pointer_v<D>) {
      D function = handler;
      if (function == nullptr) return;
      key.kind = &callback_detail::kHandlerKind<D>;
      callback_detail::StoreBytes(key, function);
      entries.push_back({key, Function(function)});
    } else {
      if constexpr (std::is_same_v<D, Function>) {
        if (!handler) return;
      }
      key.kind = &callback_detail::kFreshKind;
      callback_detail::StoreBytes(key, callback_detail::NextFreshId());
      entries.push_back({key, Function(std::forward<F>(handler))});
    }
  }

  // A member function of an object: equal to every other listener made from the same object and method.
  template <class T, class M>
    requires(std::is_member_function_pointer_v<M> && std::is_invocable_v<M, T*, Args...>)
  static CallBack Of(T* owner, M method) {
    CallBack result;
    if (owner == nullptr || method == nullptr) {
      Debug::Log("CallBack::Of: no owner or no method, the listener stays empty");
      return result;
    }
    CallBackKey key;
    key.owner = static_cast<const void*>(owner);
    key.kind = &callback_detail::kHandlerKind<M>;
    callback_detail::StoreBytes(key, method);
    result.entries.push_back({key, [owner, method](Args... args) { std::invoke(method, owner, std::move(args)...); }});
    return result;
  }

  // Another callable on behalf of an object, identified by the object and the callable's type: the same
  // lambda expression bound for the same object gives equal listeners (whatever else it captures).
  template <class T, class F>
    requires(!std::is_member_function_pointer_v<std::decay_t<F>> && std::is_invocable_v<std::decay_t<F>&, Args...>)
  static CallBack Of(const T* owner, F&& handler) {
    using D = std::decay_t<F>;
    CallBack result;
    CallBackKey key;
    key.owner = static_cast<const void*>(owner);
    key.kind = &callback_detail::kHandlerKind<D>;
    if constexpr (std::is_pointer_v<D>) {
      D function = handler;
      if (function == nullptr) return result;
      callback_detail::StoreBytes(key, function);
    } else if constexpr (std::is_same_v<D, Function>) {
      if (!handler) return result;
      // a std::function says nothing about what it wraps: only copies of this listener are equal
      callback_detail::StoreBytes(key, callback_detail::NextFreshId());
    }
    result.entries.push_back({key, Function(std::forward<F>(handler))});
    return result;
  }

  bool Empty() const { return entries.empty(); }
  std::size_t Count() const { return entries.size(); }

  // Calls every entry in order. Do not change this listener from inside one of its handlers; the event
  // bus calls an immutable copy, so handlers may freely add and remove listeners there.
  void operator()(Args... args) const {
    for (const Entry& entry : entries) entry.function(args...);
  }

  // Appends the other listener's entries behind ours.
  CallBack& operator+=(const CallBack& other) {
    std::vector<Entry> added = other.entries;  // copy first: other may be *this
    entries.insert(entries.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return *this;
  }

  // Takes out the last run of entries equal to the other listener's; without such a run nothing changes.
  CallBack& operator-=(const CallBack& other) {
    const std::size_t n = other.entries.size();
    if (n == 0 || n > entries.size()) return *this;
    for (std::size_t start = entries.size() - n + 1; start-- > 0;) {
      bool match = true;
      for (std::size_t k = 0; k < n && match; ++k) match = entries[start + k].key == other.entries[k].key;
      if (match) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(start),
                      entries.begin() + static_cast<std::ptrdiff_t>(start + n));
        break;
      }
    }
    return *this;
  }

  friend CallBack operator+(CallBack a, const CallBack& b) {
    a += b;
    return a;
  }
  friend CallBack operator-(CallBack a, const CallBack& b) {
    a -= b;
    return a;
  }

  // Equal when both hold the same (owner, handler) entries in the same order.
  friend bool operator==(const CallBack& a, const CallBack& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
      if (!(a.entries[i].key == b.entries[i].key)) return false;
    return true;
  }

 private:
  struct Entry {
    CallBackKey key;
    Function function;
  };
  std::vector<Entry> entries;
};
