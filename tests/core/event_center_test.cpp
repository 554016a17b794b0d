/*
 * Exercises EventCenter, a static event bus, together with the CallBack listeners it stores: which
 * of them compare equal, how they are added and removed, whom a broadcast reaches and what a
 * refusal says. A broadcast runs through the list stored for its code into handlers that change a
 * Mobility, a counter or a log, and the tests compare these with the table's entries and listener
 * counts. The table is shared by the whole program, so the fixture empties it around each test.
 * Removal finds listeners by equality, which the CallBack tests near the end check without the
 * bus.
 */
#include "core/event_center.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/debug.h"

namespace {

// For the tests that change the table. The CallBack and naming tests further down use plain TEST
// since they register nothing.
class EventCenterTest : public ::testing::Test {
 protected:
  // Clearing here as well as in TearDown means a test starts from an empty table whatever ran
  // before it.
  void SetUp() override {
    EventCenter::Clear();
    Debug::ClearLog();
  }
  // Many listeners point at locals of the test body, which are gone by now; dropping them keeps a
  // later broadcast from calling into dead objects.
  void TearDown() override { EventCenter::Clear(); }
};

// Stands in for a game component: listens from Awake, removes an equal listener in OnDestroy.
struct Mobility {
  // Starts as true, so a broadcast of false leaves a visible change and a missed one does not.
  bool ifMove = true;
  int calls = 0;

  // No listener is kept in a member. OnDestroy builds a second one from the same owner and method,
  // and removal works only because the two compare equal.
  void Awake() { EventCenter::AddListener(EventTypes::IfControlMove, CallBack<bool>::Of(this, &Mobility::OnIfMobility)); }
  // Needs an earlier Awake: with no entry left for the code, RemoveListener throws.
  void OnDestroy() {
    EventCenter::RemoveListener(EventTypes::IfControlMove, CallBack<bool>::Of(this, &Mobility::OnIfMobility));
  }
  void OnIfMobility(bool value) {
    ifMove = value;
    ++calls;
  }
  // Has the signature of OnIfMobility but is another method, for checking that equality looks at
  // the method too.
  void OnOther(bool) {}
  // Makes CallBack::Of accept a pointer to a const member function.
  void OnConst(bool) const {}
};

// Base stores the value as it is and Derived stores it negated, so the sign of last tells which
// override ran.
struct Base {
  virtual ~Base() = default;
  virtual void OnValue(int value) { last = value; }
  int last = 0;
};
struct Derived : Base {
  void OnValue(int value) override { last = -value; }
};

// A plain function pointer cannot capture a log, so the three free handlers write to this shared
// one; a test that reads it has to clear it first.
std::vector<std::string> g_freeLog;
void FreeA(bool) { g_freeLog.push_back("A"); }
void FreeB(bool) { g_freeLog.push_back("B"); }
void FreeC(bool) { g_freeLog.push_back("C"); }

// The same lambda expression bound for a given owner each time.
CallBack<bool> OwnedLambda(const Mobility* owner, int* counter) {
  // Each call makes a new closure, but from one expression and so of one type, which is what lets
  // two such listeners match for the same owner.
  return CallBack<bool>::Of(owner, [counter](bool) { ++*counter; });
}

// Runs the action and hands back its error text, or a marker that no expected message equals, so a
// missing error shows up as a failed comparison. Only runtime_error is caught; anything else goes
// on to the test framework.
template <class F>
std::string MessageOf(F&& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "<no error>";
}

// Follows two components through their whole life on one code: both hear the first broadcast, only
// b hears the second, and the entry disappears with the last of them.
TEST_F(EventCenterTest, ComponentsSwitchTogetherAndLeaveWithEqualListeners) {
  Mobility a, b;
  a.Awake();
  b.Awake();
  EXPECT_EQ(EventCenter::ListenerCount(EventTypes::IfControlMove), 2u);

  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EXPECT_FALSE(a.ifMove);
  EXPECT_FALSE(b.ifMove);

  a.OnDestroy();
  EventCenter::Broadcast(EventTypes::IfControlMove, true);
  // a keeps the false from the first broadcast, as it had left before true was sent; hence one
  // call for a and two for b.
  EXPECT_FALSE(a.ifMove);
  EXPECT_TRUE(b.ifMove);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 2);

  b.OnDestroy();
  EXPECT_FALSE(EventCenter::HasEntry(EventTypes::IfControlMove));
  EXPECT_NO_THROW(EventCenter::Broadcast(EventTypes::IfControlMove, true));
}

// A broadcast nobody listens to must neither throw nor create an entry, since an entry would tie
// the code to a signature.
TEST_F(EventCenterTest, BroadcastWithoutListenersIsDropped) {
  EXPECT_NO_THROW(EventCenter::Broadcast(EventTypes::ControlVolume, 100.0f));
  EXPECT_NO_THROW(EventCenter::Broadcast(EventTypes::LevelContent));
  EXPECT_FALSE(EventCenter::HasEntry(EventTypes::ControlVolume));
  EXPECT_FALSE(EventCenter::HasEntry(EventTypes::LevelContent));
}

TEST_F(EventCenterTest, AddOfAnotherSignatureIsRefusedAndFirstListenerStays) {
  Mobility a;
  a.Awake();
  const std::string message = MessageOf([] {
    EventCenter::AddListener(EventTypes::IfControlMove, CallBack<float>([](float) {}));
  });
  // The text names the stored signature first and the offered one second.
  EXPECT_EQ(message,
            "尝试为事件IfControlMove添加不同类型的委托，当前事件所对应的委托是CallBack<bool>，"
            "要添加的委托类型为CallBack<float>");
  EXPECT_EQ(EventCenter::ListenerCount(EventTypes::IfControlMove), 1u);
  // The count alone would not show that the surviving listener still works, so it is called once
  // more.
  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EXPECT_FALSE(a.ifMove);
}

// Every refusal: the exact message, the error type, and the table left as it was.
TEST_F(EventCenterTest, RefusalsCarryTheirMessageAndLeaveTheTable) {
  // Sets up the states the cases need: a bool code with a known owner, a float,float code and an
  // entry without a handler. IfAI is left unregistered on purpose.
  Mobility owner;
  EventCenter::AddListener(EventTypes::IfControlMove, CallBack<bool>::Of(&owner, &Mobility::OnIfMobility));
  EventCenter::AddListener(EventTypes::ControlMove, CallBack<float, float>([](float, float) {}));
  EventCenter::AddListener(EventTypes::IfLockPlayer, CallBack<bool>{});  // an entry with an empty listener

  // One refusal. The code must be the one the action uses, because the state of that code is
  // compared before and after.
  struct Case {
    const char* name;
    EventTypes code;
    // std::function gives the differently typed lambdas one common type, so they fit in one table.
    std::function<void()> action;
    std::string message;
  };
  // The argument types decide the signature of a broadcast and are not converted to fit: 1.0 and
  // 2.0 are doubles, so they do not match a float,float code.
  const std::vector<Case> cases = {
      {"add none onto float,float", EventTypes::ControlMove,
       [] { EventCenter::AddListener(EventTypes::ControlMove, CallBack<>([] {})); },
       "尝试为事件ControlMove添加不同类型的委托，当前事件所对应的委托是CallBack<float, float>，"
       "要添加的委托类型为CallBack"},
      {"remove from a code never registered", EventTypes::IfAI,
       [] { EventCenter::RemoveListener(EventTypes::IfAI, CallBack<bool>([](bool) {})); },
       "移除监听错误：没有事件码IfAI"},
      {"remove from an empty entry", EventTypes::IfLockPlayer,
       [] { EventCenter::RemoveListener(EventTypes::IfLockPlayer, CallBack<bool>([](bool) {})); },
       "移除监听错误：事件IfLockPlayer没有对应的委托"},
      {"remove of another signature", EventTypes::ControlMove,
       [] { EventCenter::RemoveListener(EventTypes::ControlMove, CallBack<float>([](float) {})); },
       "移除监听错误：尝试为事件ControlMove移除不同类型的委托，当前委托类型为CallBack<float, float>，"
       "要移除的委托类型为CallBack<float>"},
      {"remove of another signature by the same owner", EventTypes::IfControlMove,
       [&owner] {
         // Sharing the owner does not help; the signature is compared before any listener is
         // looked for.
         EventCenter::RemoveListener(EventTypes::IfControlMove,
                                     CallBack<int>::Of(&owner, [](int) {}));
       },
       "移除监听错误：尝试为事件IfControlMove移除不同类型的委托，当前委托类型为CallBack<bool>，"
       "要移除的委托类型为CallBack<int>"},
      {"broadcast a float to a bool code", EventTypes::IfControlMove,
       [] { EventCenter::Broadcast(EventTypes::IfControlMove, 1.0f); },
       "广播事件错误：事件IfControlMove对应委托具有不同的类型"},
      {"broadcast nothing to a float,float code", EventTypes::ControlMove,
       [] { EventCenter::Broadcast(EventTypes::ControlMove); }, "广播事件错误：事件ControlMove对应委托具有不同的类型"},
      {"broadcast double,double to a float,float code", EventTypes::ControlMove,
       [] { EventCenter::Broadcast(EventTypes::ControlMove, 1.0, 2.0); },
       "广播事件错误：事件ControlMove对应委托具有不同的类型"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the action, so the checks after the catch hold for codes with and without an
    // entry.
    const bool hadEntry = EventCenter::HasEntry(c.code);
    const std::size_t count = EventCenter::ListenerCount(c.code);
    try {
      c.action();
      // Reached only if the action returns normally; a case that throws jumps over it.
      ADD_FAILURE() << "no error raised";
    } catch (const EventCenterException& error) {
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.eventType, c.code);
    }
    EXPECT_EQ(EventCenter::HasEntry(c.code), hadEntry);
    EXPECT_EQ(EventCenter::ListenerCount(c.code), count);
  }
  // The refused float broadcast must not have reached the bool handler through a conversion.
  EXPECT_EQ(owner.calls, 0);
}

TEST_F(EventCenterTest, CodesOutsideTheEnumerationAreNamedByNumber) {
  // 99 lies beyond the named codes, so the message falls back to the number where the name would
  // stand.
  EXPECT_EQ(MessageOf([] { EventCenter::RemoveListener(static_cast<EventTypes>(99), CallBack<>([] {})); }),
            "移除监听错误：没有事件码99");
}

TEST_F(EventCenterTest, RemovingTheLastListenerDeletesTheEntry) {
  Mobility a;
  a.Awake();
  a.OnDestroy();
  EXPECT_FALSE(EventCenter::HasEntry(EventTypes::IfControlMove));
  // A second OnDestroy finds no entry at all, so it is refused, unlike the removal of a stranger
  // from a code that still has listeners.
  EXPECT_EQ(MessageOf([&a] { a.OnDestroy(); }), "移除监听错误：没有事件码IfControlMove");

  // the code is free again for any signature
  float received = 0;
  EXPECT_NO_THROW(EventCenter::AddListener(EventTypes::IfControlMove, CallBack<float>([&](float v) { received = v; })));
  EventCenter::Broadcast(EventTypes::IfControlMove, 2.5f);
  EXPECT_EQ(received, 2.5f);
  // The code now belongs to float, so the signature it first had is the one refused.
  EXPECT_EQ(MessageOf([] { EventCenter::Broadcast(EventTypes::IfControlMove, true); }),
            "广播事件错误：事件IfControlMove对应委托具有不同的类型");
}

// Listeners are not merged: two Awake calls give two calls per broadcast, and one OnDestroy takes
// away one of them. The count goes 0, 2, 3.
TEST_F(EventCenterTest, SameListenerTwiceIsCalledTwiceUntilOneRemoval) {
  Mobility a;
  a.Awake();
  a.Awake();
  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EXPECT_EQ(a.calls, 2);
  a.OnDestroy();
  EXPECT_TRUE(EventCenter::HasEntry(EventTypes::IfControlMove));
  EventCenter::Broadcast(EventTypes::IfControlMove, true);
  EXPECT_EQ(a.calls, 3);
}

TEST_F(EventCenterTest, RemovingAnUnregisteredListenerChangesNothing) {
  Mobility a, other;
  a.Awake();
  // All of these have the bool signature or are empty, so none is refused for its type; each
  // simply equals nothing in the list, and removing it must pass silently.
  const std::vector<std::pair<const char*, CallBack<bool>>> strangers = {
      {"other owner, same method", CallBack<bool>::Of(&other, &Mobility::OnIfMobility)},
      {"same owner, other method", CallBack<bool>::Of(&a, &Mobility::OnOther)},
      {"same owner, const method", CallBack<bool>::Of(&a, &Mobility::OnConst)},
      {"free function", CallBack<bool>(&FreeA)},
      {"lambda", CallBack<bool>([](bool) {})},
      {"empty listener", CallBack<bool>{}},
  };
  for (const auto& [name, stranger] : strangers) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(EventCenter::RemoveListener(EventTypes::IfControlMove, stranger));
    EXPECT_EQ(EventCenter::ListenerCount(EventTypes::IfControlMove), 1u);
  }
  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(other.calls, 0);
}

// Each overload reaches its own signature; handlers run in registration order with the same values.
TEST_F(EventCenterTest, EveryArityDeliversItsArgumentsInOrder) {
  std::vector<std::string> log;
  // A generic lambda, so the signature of each listener is deduced and picks the matching
  // AddListener overload.
  auto add = [](EventTypes code, auto listener) { EventCenter::AddListener(code, listener); };

  add(EventTypes::SaveRole, CallBack<>([&] { log.push_back("0a"); }));
  add(EventTypes::SaveRole, CallBack<>([&] { log.push_back("0b"); }));
  // std::to_string turns a bool into 1 or 0, hence 1a1 for true.
  add(EventTypes::IfAI, CallBack<bool>([&](bool v) { log.push_back("1a" + std::to_string(v)); }));
  add(EventTypes::IfAI, CallBack<bool>([&](bool v) { log.push_back("1b" + std::to_string(v)); }));
  // The cast to int keeps the log short; std::to_string on a float would give 3.000000.
  add(EventTypes::ControlMove, CallBack<float, float>([&](float s, float r) {
        log.push_back("2:" + std::to_string(int(s)) + "," + std::to_string(int(r)));
      }));
  add(EventTypes::SetMoveSpeed, CallBack<int, std::string, bool>([&](int i, std::string s, bool b) {
        log.push_back("3:" + std::to_string(i) + s + std::to_string(b));
      }));
  // Each argument gets its own decimal place, so swapped arguments change the number: 1, 2, 3, 4
  // give 1 + 20 + 300 + 4000 = 4321.
  add(EventTypes::IfAnimMove, CallBack<int, int, int, int>([&](int a, int b, int c, int d) {
        log.push_back("4:" + std::to_string(a + 10 * b + 100 * c + 1000 * d));
      }));
  add(EventTypes::SceneChange, CallBack<int, int, int, int, int>([&](int a, int b, int c, int d, int e) {
        log.push_back("5:" + std::to_string(a + 10 * b + 100 * c + 1000 * d + 10000 * e));
      }));

  EventCenter::Broadcast(EventTypes::SaveRole);
  EventCenter::Broadcast(EventTypes::IfAI, true);
  // Without the named types 3 and 90 would be deduced as int,int and refused as a mismatch.
  EventCenter::Broadcast<float, float>(EventTypes::ControlMove, 3, 90);  // named types convert the values
  // A bare literal would not be deduced as std::string, so the string is built explicitly to match
  // the listener.
  EventCenter::Broadcast(EventTypes::SetMoveSpeed, 7, std::string("x"), false);
  EventCenter::Broadcast(EventTypes::IfAnimMove, 1, 2, 3, 4);
  EventCenter::Broadcast(EventTypes::SceneChange, 1, 2, 3, 4, 5);

  EXPECT_EQ(log, (std::vector<std::string>{"0a", "0b", "1a1", "1b1", "2:3,90", "3:7x0", "4:4321", "5:54321"}));
}

TEST_F(EventCenterTest, EachHandlerGetsItsOwnCopyOfTheArguments) {
  std::vector<std::string> seen;
  EventCenter::AddListener(EventTypes::SetMoveSpeed, CallBack<std::string, std::vector<int>>(
                                                         [&](std::string s, std::vector<int> v) {
                                                           // Moves out of the parameter. If the handlers shared
                                                           // one argument, the second could find an emptied
                                                           // string and a cleared vector; it has to log body3.
                                                           seen.push_back(std::move(s));  // steals its copy
                                                           v.clear();
                                                         }));
  EventCenter::AddListener(EventTypes::SetMoveSpeed, CallBack<std::string, std::vector<int>>(
                                                         [&](std::string s, std::vector<int> v) {
                                                           seen.push_back(s + std::to_string(v.size()));
                                                         }));
  EventCenter::Broadcast(EventTypes::SetMoveSpeed, std::string("body"), std::vector<int>{1, 2, 3});
  EXPECT_EQ(seen, (std::vector<std::string>{"body", "body3"}));
}

// The first handler removes itself and a later listener and adds a new one while the list is being
// walked. The running broadcast keeps to first and late; the next one reaches only added.
TEST_F(EventCenterTest, ChangesDuringABroadcastShowFromTheNextOne) {
  std::vector<std::string> log;
  Mobility late;
  CallBack<bool> lateListener = CallBack<bool>::Of(&late, &Mobility::OnIfMobility);
  CallBack<bool> added([&](bool) { log.push_back("added"); });
  // Declared empty and assigned afterwards because the lambda refers to it by reference. When the
  // handler runs, the variable equals the registered copy, so it can remove itself.
  CallBack<bool> first;
  first = CallBack<bool>([&](bool) {
    log.push_back("first");
    EventCenter::RemoveListener(EventTypes::IfControlMove, first);  // itself
    EventCenter::RemoveListener(EventTypes::IfControlMove, lateListener);  // one not yet called
    EventCenter::AddListener(EventTypes::IfControlMove, added);
  });
  EventCenter::AddListener(EventTypes::IfControlMove, first);
  EventCenter::AddListener(EventTypes::IfControlMove, lateListener);

  EventCenter::Broadcast(EventTypes::IfControlMove, false);
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  EXPECT_EQ(late.calls, 1);  // still reached: the broadcast runs on the list it started with

  log.clear();
  EventCenter::Broadcast(EventTypes::IfControlMove, true);
  EXPECT_EQ(log, (std::vector<std::string>{"added"}));
  // Still 1: the removal made during the first broadcast holds for the second.
  EXPECT_EQ(late.calls, 1);
}

// Emptying the code, or the whole bus, from inside a handler must not pull the list from under the loop.
TEST_F(EventCenterTest, HandlersMayEmptyTheBusWhileItBroadcasts) {
  // Counts the handlers that still run after the first one has emptied the bus.
  int later = 0;
  CallBack<> remover;
  CallBack<> counter([&] { ++later; });
  remover = CallBack<>([&] {
    // Strips the code in stages: itself first, then the counters one at a time until the entry
    // goes, then the whole table. The code is free after that, so a listener of another signature
    // can be added in the middle of the broadcast.
    EventCenter::RemoveListener(EventTypes::LevelContent, remover);
    while (EventCenter::HasEntry(EventTypes::LevelContent)) EventCenter::RemoveListener(EventTypes::LevelContent, counter);
    EventCenter::Clear();
    EventCenter::AddListener(EventTypes::LevelContent, CallBack<int>([](int) {}));
  });
  EventCenter::AddListener(EventTypes::LevelContent, remover);
  EventCenter::AddListener(EventTypes::LevelContent, counter);
  // With the one above this makes 21 counters, and all of them must still be called although none
  // is registered any longer.
  for (int i = 0; i < 20; ++i) EventCenter::AddListener(EventTypes::LevelContent, counter);

  EventCenter::Broadcast(EventTypes::LevelContent);
  EXPECT_EQ(later, 21);
  // Only the int listener added by the handler is left.
  EXPECT_EQ(EventCenter::ListenerCount(EventTypes::LevelContent), 1u);
}

// Handlers are not shielded from each other: an exception passes through Broadcast unchanged, the
// third handler is skipped, and all three stay registered.
TEST_F(EventCenterTest, AHandlerErrorStopsTheBroadcastAndReachesTheBroadcaster) {
  std::vector<int> called;
  EventCenter::AddListener(EventTypes::IfAI, CallBack<bool>([&](bool) { called.push_back(1); }));
  EventCenter::AddListener(EventTypes::IfAI, CallBack<bool>([&](bool) {
                             called.push_back(2);
                             throw std::logic_error("handler failed");
                           }));
  EventCenter::AddListener(EventTypes::IfAI, CallBack<bool>([&](bool) { called.push_back(3); }));

  EXPECT_THROW(EventCenter::Broadcast(EventTypes::IfAI, true), std::logic_error);
  EXPECT_EQ(called, (std::vector<int>{1, 2}));
  EXPECT_EQ(EventCenter::ListenerCount(EventTypes::IfAI), 3u);
}

// An empty listener may be added; the entry then exists without a signature, so a broadcast of any
// signature to it is a mismatch, while an add of any signature is still accepted.
TEST_F(EventCenterTest, AnEmptyEntryRefusesBroadcastsAndTakesAnySignatureLater) {
  // Gives three distinct states for a code: no entry, an entry with zero listeners, and an entry
  // with a signature. The first drops a broadcast silently, while the second refuses it.
  EventCenter::AddListener(EventTypes::IfLockPlayer, CallBack<bool>{});
  EXPECT_TRUE(EventCenter::HasEntry(EventTypes::IfLockPlayer));
  EXPECT_EQ(EventCenter::ListenerCount(EventTypes::IfLockPlayer), 0u);
  const std::string mismatch = "广播事件错误：事件IfLockPlayer对应委托具有不同的类型";
  EXPECT_EQ(MessageOf([] { EventCenter::Broadcast(EventTypes::IfLockPlayer, true); }), mismatch);
  EXPECT_EQ(MessageOf([] { EventCenter::Broadcast(EventTypes::IfLockPlayer, 1.0f); }), mismatch);
  EXPECT_EQ(MessageOf([] { EventCenter::Broadcast(EventTypes::IfLockPlayer); }), mismatch);
  // The refused broadcasts must not remove the entry as a side effect.
  EXPECT_TRUE(EventCenter::HasEntry(EventTypes::IfLockPlayer));

  float received = 0;
  // The first real listener sets the signature, and from then on float broadcasts get through.
  EXPECT_NO_THROW(EventCenter::AddListener(EventTypes::IfLockPlayer, CallBack<float>([&](float v) { received = v; })));
  EventCenter::Broadcast(EventTypes::IfLockPlayer, 4.0f);
  EXPECT_EQ(received, 4.0f);
}

TEST_F(EventCenterTest, ClearForgetsEverySignature) {
  Mobility a;
  a.Awake();
  EventCenter::AddListener(EventTypes::ControlMove, CallBack<float, float>([](float, float) {}));
  EventCenter::Clear();
  EXPECT_FALSE(EventCenter::HasEntry(EventTypes::IfControlMove));
  EXPECT_FALSE(EventCenter::HasEntry(EventTypes::ControlMove));
  // Nothing of the old bool signature may linger, so a listener without arguments is accepted on
  // the same code.
  EXPECT_NO_THROW(EventCenter::AddListener(EventTypes::IfControlMove, CallBack<>([] {})));
  EventCenter::Broadcast(EventTypes::IfControlMove);
  EXPECT_EQ(a.calls, 0);
}

TEST_F(EventCenterTest, CombinedListenersAreAddedAndRemovedAsARun) {
  g_freeLog.clear();
  const CallBack<bool> a(&FreeA), b(&FreeB), c(&FreeC);
  // The list grows to A B C A B over the three adds. Removing a + b takes the run at the end and
  // leaves A B C; a + c is not contiguous there, so that removal changes nothing.
  EventCenter::AddListener(EventTypes::IfAI, a + b);
  EventCenter::AddListener(EventTypes::IfAI, c);
  EventCenter::AddListener(EventTypes::IfAI, a + b);
  EventCenter::RemoveListener(EventTypes::IfAI, a + b);  // the last run goes
  EventCenter::RemoveListener(EventTypes::IfAI, a + c);  // not a run: stays
  EventCenter::Broadcast(EventTypes::IfAI, true);
  EXPECT_EQ(g_freeLog, (std::vector<std::string>{"A", "B", "C"}));
}

// Checks the equality that removal relies on: owner and method both count, free functions compare
// by address, and a lambda bound to an owner matches another made from the same expression for
// that owner.
TEST(CallBackTest, ListenersFromTheSameOwnerAndHandlerAreEqual) {
  Mobility one, two;
  int counter = 0;
  EXPECT_EQ(CallBack<bool>::Of(&one, &Mobility::OnIfMobility), CallBack<bool>::Of(&one, &Mobility::OnIfMobility));
  EXPECT_NE(CallBack<bool>::Of(&one, &Mobility::OnIfMobility), CallBack<bool>::Of(&two, &Mobility::OnIfMobility));
  EXPECT_NE(CallBack<bool>::Of(&one, &Mobility::OnIfMobility), CallBack<bool>::Of(&one, &Mobility::OnOther));
  EXPECT_EQ(CallBack<bool>::Of(&one, &Mobility::OnConst), CallBack<bool>::Of(&one, &Mobility::OnConst));

  // A function name decays to its address, so both spellings make the same listener.
  EXPECT_EQ(CallBack<bool>(&FreeA), CallBack<bool>(FreeA));
  EXPECT_NE(CallBack<bool>(&FreeA), CallBack<bool>(&FreeB));

  EXPECT_EQ(OwnedLambda(&one, &counter), OwnedLambda(&one, &counter));
  EXPECT_NE(OwnedLambda(&one, &counter), OwnedLambda(&two, &counter));

  // a lambda has no name to compare by: only copies of the listener are equal
  auto lambda = [](bool) {};
  const CallBack<bool> made(lambda);
  const CallBack<bool> copy = made;
  EXPECT_EQ(made, copy);
  // Wrapping the same lambda object a second time gives a different listener, so whoever wants to
  // remove one has to keep a copy of it.
  EXPECT_NE(made, CallBack<bool>(lambda));
  const std::function<void(bool)> wrapped = lambda;
  // Two std::function objects cannot be compared for what they hold, so even the same owner does
  // not make these equal.
  EXPECT_NE(CallBack<bool>::Of(&one, wrapped), CallBack<bool>::Of(&one, wrapped));
}

TEST(CallBackTest, VirtualHandlersDispatchAndStayEqual) {
  Derived derived;
  Base* base = &derived;
  // Bound through the base class, yet the call must land in the override: 5 arrives and -5 is
  // stored.
  const CallBack<int> listener = CallBack<int>::Of(base, &Base::OnValue);
  listener(5);
  EXPECT_EQ(derived.last, -5);
  EXPECT_EQ(listener, CallBack<int>::Of(base, &Base::OnValue));
}

TEST(CallBackTest, RemovalTakesTheLastMatchingRun) {
  // The last one is left without a handler and stands for the empty list.
  const CallBack<bool> a(&FreeA), b(&FreeB), c(&FreeC), none;
  struct Case {
    const char* name;
    // The case holds when from - removed equals expected, compared entry by entry and in order.
    CallBack<bool> from, removed, expected;
  };
  const std::vector<Case> cases = {
      {"last run of two", a + b + c + a + b, a + b, a + b + c},
      {"last single", a + b + a, a, a + b},
      {"only entry", a, a, none},
      {"not contiguous", a + b + c, a + c, a + b + c},
      {"longer than the list", a, a + b, a},
      {"nothing to remove", a + b, none, a + b},
      {"absent", a + b, c, a + b},
  };
  // Inside the loop c is the case and hides the listener c declared above.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.from - c.removed, c.expected);
  }
  CallBack<bool> doubled = a;
  // Appending a listener to itself reads and extends the same list; the result must be exactly two
  // entries.
  doubled += doubled;
  EXPECT_EQ(doubled, a + a);
}

TEST(CallBackTest, NullHandlersMakeEmptyListeners) {
  // This test runs without the fixture, so it clears the log itself before checking it.
  Debug::ClearLog();
  Mobility* nobody = nullptr;
  void (*noFunction)(bool) = nullptr;
  EXPECT_TRUE(CallBack<bool>::Of(nobody, &Mobility::OnIfMobility).Empty());
  // Checked straight after the null owner, so the logged line can only come from that case.
  EXPECT_FALSE(Debug::Lines().empty());
  EXPECT_TRUE(CallBack<bool>(noFunction).Empty());
  // An empty std::function counts as no handler, although the object itself exists.
  EXPECT_TRUE(CallBack<bool>(std::function<void(bool)>{}).Empty());
  EXPECT_TRUE(CallBack<bool>::Of(nobody, std::function<void(bool)>{}).Empty());
}

// Each value below the count needs a name, and the set drops duplicates, so 27 entries prove that
// the names are all different.
TEST(EventTypesTest, TwentySevenDistinctNamedCodes) {
  std::set<std::string_view> names;
  for (int value = 0; value < kEventTypesCount; ++value) {
    std::string_view name = EventTypeName(static_cast<EventTypes>(value));
    EXPECT_FALSE(name.empty()) << value;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 27u);
  // One past the last code has no name; the bus prints a number for such codes.
  EXPECT_TRUE(EventTypeName(static_cast<EventTypes>(kEventTypesCount)).empty());
}

TEST(EventCenterNamesTest, SignaturesReadAsWritten) {
  struct Thing {};
  // Without arguments the name has no angle brackets at all.
  EXPECT_EQ(EventCenter::SignatureName(typeid(CallBack<>)), "CallBack");
  EXPECT_EQ(EventCenter::SignatureName(typeid(CallBack<bool>)), "CallBack<bool>");
  EXPECT_EQ(EventCenter::SignatureName(typeid(CallBack<float, float>)), "CallBack<float, float>");
  // The short spelling is wanted here, not the basic_string template behind it.
  EXPECT_EQ(EventCenter::SignatureName(typeid(CallBack<std::string>)), "CallBack<std::string>");
  // Nested templates must close without spaces and without their default allocator arguments, so
  // the text reads as it does in source.
  EXPECT_EQ(EventCenter::SignatureName(typeid(CallBack<std::vector<std::vector<int>>>)),
            "CallBack<std::vector<std::vector<int>>>");
}

}  // namespace
