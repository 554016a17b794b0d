#pragma once
// C++20 coroutines under one name: emscripten's libc++ still keeps them in std::experimental.
#if __has_include(<coroutine>)
#include <coroutine>
namespace coro = std;
#else
#include <experimental/coroutine>
namespace coro = std::experimental;
#endif
