#pragma once
// Resumable tasks as C++20 coroutines. A task belongs to a behaviour (Behaviour::startTask), runs
// at once until its first co_await, and is resumed by the World's task phase:
//   co_await wait(1.5);      // the first frame at or after 1.5 s from now
//   co_await nextFrame();    // the next frame
// When the owner is destroyed the coroutine frame is destroyed with it and never resumes.
#include "engine/time/clock.hpp"

#include <coroutine>
#include <exception>

namespace engine {

class Behaviour;
class World;

struct [[nodiscard]] Task {
    struct promise_type {
        World* world = nullptr;
        Behaviour* owner = nullptr;
        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle(h) {}
    Task(Task&& o) noexcept : handle(o.handle) { o.handle = {}; }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) { if (handle) handle.destroy(); handle = o.handle; o.handle = {}; }
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() { if (handle) handle.destroy(); }
    Handle release() { auto h = handle; handle = {}; return h; }

    Handle handle;
};

struct WaitAwaiter {
    double seconds;  // negative: the next frame
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

inline WaitAwaiter wait(double seconds) { return {seconds < 0 ? 0 : seconds}; }
inline WaitAwaiter nextFrame() { return {-1}; }

} // namespace engine
