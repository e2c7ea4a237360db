// SPDX-License-Identifier: GPL-3.0-or-later
// Task<T>, what a function of the game that may rest gives back, and Rest, one wait awaited. A task runs at
// once, as a call does, and a wait completes at once unless its host asks to give the thread back (the
// browser page, whose event loop must turn while the game sleeps): then the whole chain of awaiting calls
// suspends back to the caller of the driver loop, which resumes it from where it stood once the host has
// slept. On the desktop and in tests nothing ever suspends, so every task is done as it is returned and reads
// like the value it holds.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#if __has_include(<coroutine>)
#include <coroutine>
namespace vorlane::co {
using std::coroutine_handle;
using std::suspend_never;
}  // namespace vorlane::co
#else
// The page's compiler keeps the coroutine library under its older name.
#include <experimental/coroutine>
namespace vorlane::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_never;
}  // namespace vorlane::co
#endif

// GCC (12, unoptimised) takes a task's frame, allocated by the promise's operator new with the task's own
// arguments and freed by its plain operator delete, for a mismatched pair: the language pairs them so for
// coroutines. The warning is left off from here on in each file that has tasks.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace vorlane {

// The frames of a game's running tasks. A task's frame lives exactly as long as the call that awaits it, so
// frames come and go last in, first out, and a stack of a few blocks kept between calls holds them without
// reaching for the heap once the run has warmed up.
class FrameStack {
  public:
    static constexpr std::size_t align = alignof(std::max_align_t);

    void* push(std::size_t bytes) {
        bytes = (bytes + align - 1) & ~(align - 1);
        if (bytes > static_cast<std::size_t>(end_ - top_)) return pushBlock(bytes);
        void* p = top_;
        top_ += bytes;
        return p;
    }
    void pop(void* p) noexcept {
        top_ = static_cast<std::byte*>(p);
        if (top_ == begin_ && block_ > 0) popBlock();
    }

  private:
    void* pushBlock(std::size_t bytes);
    void popBlock() noexcept;

    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
        std::byte* resumeTop = nullptr;  // the top of the block below when this one was entered
    };
    std::vector<Block> blocks_;
    std::size_t block_ = 0;
    std::byte* begin_ = nullptr;
    std::byte* top_ = nullptr;
    std::byte* end_ = nullptr;
};

// Where a host that must give the thread back asks for it (in its wait), and where the game, suspended,
// leaves the call to resume. `ms` is below 0 while nothing is asked.
struct HostSleep {
    int ms = -1;
    co::coroutine_handle<> resumeAt;
    // A task done after a suspension hands on here to the call that awaited it, so that the calls resume one
    // after another from resume() and never inside each other.
    co::coroutine_handle<> next;

    // Once the host has slept: the game goes on from where it suspended, until it suspends again or its
    // task is done.
    void resume() {
        ms = -1;
        std::exchange(resumeAt, {}).resume();
        while (next) std::exchange(next, {}).resume();
    }
};

namespace task_detail {

// The frame header: the stack a frame came from, so that freeing it needs nothing else.
constexpr std::size_t header = FrameStack::align;

template <class G>
void* allocate(G& game, std::size_t bytes) {
    auto* p = static_cast<std::byte*>(game.frames.push(bytes + header));
    *reinterpret_cast<FrameStack**>(p) = &game.frames;
    return p + header;
}
inline void release(void* frame) noexcept {
    std::byte* p = static_cast<std::byte*>(frame) - header;
    (*reinterpret_cast<FrameStack**>(p))->pop(p);
}

struct PromiseBase {
    HostSleep* sleep;
    co::coroutine_handle<> continuation;  // the awaiting call, once it has suspended
    std::exception_ptr failure;

    template <class G, class... Args>
    explicit PromiseBase(G& game, Args&&...) : sleep(&game.sleep) {}

    // Every function that returns a task takes its Game first: the frame comes from that game's stack.
    template <class G, class... Args>
    static void* operator new(std::size_t bytes, G& game, Args&&...) {
        return allocate(game, bytes);
    }
    static void operator delete(void* frame) noexcept { release(frame); }

    co::suspend_never initial_suspend() noexcept { return {}; }
    // A task stays at its end until the call that awaits it reads it and frees it. One that was awaited
    // while it was suspended hands that call on to HostSleep::resume.
    struct Final {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(co::coroutine_handle<P> h) noexcept {
            if (h.promise().continuation) h.promise().sleep->next = h.promise().continuation;
        }
        void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

}  // namespace task_detail

// A wait that suspended where its caller cannot (a task read as its value before it is done): a fault of the
// game's code, never of input.
struct SuspendedTooDeep : std::logic_error {
    SuspendedTooDeep() : std::logic_error("a wait suspended under a call that cannot await it") {}
};

template <class T>
class Task;

template <class T>
class [[nodiscard]] Task {
  public:
    struct promise_type : task_detail::PromiseBase {
        using PromiseBase::PromiseBase;
        T value{};
        Task get_return_object() { return Task(co::coroutine_handle<promise_type>::from_promise(*this)); }
        void return_value(T v) { value = v; }
        // A task handed on must be awaited, not read as a value where the caller may have to suspend.
        template <class U>
        void return_value(Task<U>&&) = delete;
    };

    // A task already done with its value: what a function that did not have to rest gives back, with no
    // frame.
    Task(T value) : value_(value) {}
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})), value_(other.value_) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool done() const noexcept { return !h_ || h_.done(); }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(co::coroutine_handle<> awaiting) noexcept { h_.promise().continuation = awaiting; }
    T await_resume() {
        if (!h_) return value_;
        if (h_.promise().failure) std::rethrow_exception(std::exchange(h_.promise().failure, {}));
        return h_.promise().value;
    }

    // Read where nothing can suspend (a desktop host, a test): the value, or what the task threw.
    operator T() const {
        if (!done()) throw SuspendedTooDeep{};
        if (!h_) return value_;
        if (h_.promise().failure) std::rethrow_exception(h_.promise().failure);
        return h_.promise().value;
    }

  private:
    explicit Task(co::coroutine_handle<promise_type> h) : h_(h) {}
    co::coroutine_handle<promise_type> h_;
    T value_{};
};

template <>
class [[nodiscard]] Task<void> {
  public:
    struct promise_type : task_detail::PromiseBase {
        using PromiseBase::PromiseBase;
        Task get_return_object() { return Task(co::coroutine_handle<promise_type>::from_promise(*this)); }
        void return_void() {}
    };

    Task() = default;
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool done() const noexcept { return !h_ || h_.done(); }

    bool await_ready() const noexcept { return done(); }
    void await_suspend(co::coroutine_handle<> awaiting) noexcept { h_.promise().continuation = awaiting; }
    void await_resume() {
        if (h_ && h_.promise().failure) std::rethrow_exception(std::exchange(h_.promise().failure, {}));
    }

  private:
    explicit Task(co::coroutine_handle<promise_type> h) : h_(h) {}
    co::coroutine_handle<promise_type> h_;
};

// One wait of the game, already taken on game time: awaiting it lets a host that asked to sleep have the
// thread back here. A caller that cannot await passes on, and the host sleeps at the next wait awaited.
template <class G>
struct RestOf {
    G* game;
    bool await_ready() const noexcept { return game->sleep.ms < 0; }
    void await_suspend(co::coroutine_handle<> h) noexcept { game->sleep.resumeAt = h; }
    void await_resume() const noexcept {}
};

// Plays a task through where nothing can suspend (a desktop host, a test): what it gives, or what it threw.
template <class T>
T now(Task<T>&& task) {
    if (!task.done()) throw SuspendedTooDeep{};
    return task.await_resume();
}

}  // namespace vorlane
