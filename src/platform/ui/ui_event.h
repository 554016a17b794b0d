#pragma once
// A list of listeners that UI controls call (a button's click, a slider's new value).
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace UiDetail {
// Runs f; anything it throws is logged and swallowed, so one bad listener cannot stop the others.
void GuardedCall(const std::function<void()>& f);
}  // namespace UiDetail

template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // Returns an id for RemoveListener (std::function cannot be compared).
  int AddListener(Listener listener) {
    if (!listener) return 0;
    listeners_.push_back({++lastId_, std::move(listener)});
    return lastId_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int ListenerCount() const { return static_cast<int>(listeners_.size()); }

  // Calls the listeners in the order they were added. Listeners added meanwhile wait for the
  // next call; listeners removed meanwhile are skipped.
  void Invoke(Args... args) {
    const std::vector<Entry> snapshot = listeners_;
    for (const Entry& e : snapshot) {
      if (std::none_of(listeners_.begin(), listeners_.end(), [&](const Entry& l) { return l.id == e.id; })) continue;
      UiDetail::GuardedCall([&] { e.fn(args...); });
    }
  }

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  int lastId_ = 0;
};
