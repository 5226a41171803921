#pragma once

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Behaviour;

// What a routine can wait for. Every wait ends at the earliest in the next frame's routine step,
// except a condition or operation that already holds when it is awaited, which does not suspend.
struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
    float seconds;  // scaled time
};
struct WaitForSecondsRealtime {
    float seconds;  // unscaled clock time
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

// Anything with `IsDone()`: web requests, bundle loads, other routines' handles.
template <class T>
concept Operation = requires(const T& operation) {
    { operation.IsDone() } -> std::convertible_to<bool>;
};

namespace detail {

enum class WaitKind { Running, NextFrame, EndOfFrame, Seconds, RealSeconds, Condition, Done };

// The scheduler's record of one started routine; nested routines share their root's record.
struct RoutineState {
    std::coroutine_handle<> root;
    std::coroutine_handle<> resumePoint;  // the innermost suspended routine
    WaitKind wait = WaitKind::Running;
    long frame = 0;       // frame in which the wait began
    double deadline = 0;  // for the timed waits
    std::function<bool()> condition;
    Behaviour* owner = nullptr;
    bool stopRequested = false;
    bool resuming = false;
    std::exception_ptr error;  // what ended the routine, if it failed

    ~RoutineState();
    void Suspend(WaitKind kind);
};

}  // namespace detail

// A stepwise routine: a coroutine written with `co_await NextFrame{}`, `co_await EndOfFrame{}`,
// `co_await WaitForSeconds{0.5f}`, `co_await WaitUntil{pred}`, `co_await operation` (anything
// with IsDone()) or `co_await OtherRoutine()` (runs it to its end). Started with
// `Behaviour::StartCoroutine`, it runs at once up to its first wait.
class [[nodiscard]] Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Transfers the coroutine frame to the caller (the scheduler).
    Handle Release() { return std::exchange(m_handle, {}); }

    struct promise_type {
        detail::RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;  // the awaiting parent routine, if nested
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept;
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        auto await_transform(NextFrame);
        auto await_transform(EndOfFrame);
        auto await_transform(WaitForSeconds wait);
        auto await_transform(WaitForSecondsRealtime wait);
        auto await_transform(WaitUntil wait);
        auto await_transform(WaitWhile wait);
        auto await_transform(Routine&& child);
        template <Operation T>
        auto await_transform(const T& operation);
        template <Operation T>
        auto await_transform(const std::shared_ptr<T>& operation);
    };

  private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

// A handle to a started routine. It is itself an operation: `co_await handle` waits for its end.
class Coroutine {
  public:
    Coroutine() = default;
    explicit Coroutine(std::weak_ptr<detail::RoutineState> state) : m_state(std::move(state)) {}

    // True once the routine has finished or was stopped (or never started).
    bool IsDone() const;
    explicit operator bool() const { return !m_state.expired(); }
    std::shared_ptr<detail::RoutineState> Lock() const { return m_state.lock(); }

  private:
    std::weak_ptr<detail::RoutineState> m_state;
};

namespace detail {

// Suspends the current routine with the given wait registered in its shared state.
struct WaitAwaiter {
    explicit WaitAwaiter(WaitKind kind, double deadline = 0, std::function<bool()> condition = {})
        : kind(kind), deadline(deadline), condition(std::move(condition)) {}

    WaitKind kind;
    double deadline;
    std::function<bool()> condition;

    bool await_ready() const noexcept { return kind == WaitKind::Condition && condition(); }
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        RoutineState* state = handle.promise().state;
        state->resumePoint = handle;
        state->deadline = deadline;
        state->condition = std::move(condition);
        state->Suspend(kind);
    }
    void await_resume() const noexcept {}
};

double ScaledTimeNow();
double RealTimeNow();

struct ChildAwaiter {
    Routine::Handle child;

    ~ChildAwaiter() {
        if (child) {
            child.destroy();
        }
    }
    bool await_ready() const noexcept { return !child || child.done(); }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) {
        child.promise().state = parent.promise().state;
        child.promise().continuation = parent;
        return child;  // run the child now, up to its first wait
    }
    void await_resume() {
        if (child && child.promise().error) {
            std::rethrow_exception(child.promise().error);
        }
    }
};

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Routine::Handle handle) noexcept {
        auto& promise = handle.promise();
        if (promise.continuation) {
            return promise.continuation;  // back to the awaiting parent
        }
        if (promise.state) {
            promise.state->wait = WaitKind::Done;
            promise.state->error = promise.error;
        }
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

inline Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (m_handle) {
            m_handle.destroy();
        }
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

inline Routine::~Routine() {
    if (m_handle) {
        m_handle.destroy();
    }
}

inline auto Routine::promise_type::final_suspend() noexcept {
    return detail::FinalAwaiter{};
}

inline auto Routine::promise_type::await_transform(NextFrame) {
    return detail::WaitAwaiter{detail::WaitKind::NextFrame};
}
inline auto Routine::promise_type::await_transform(EndOfFrame) {
    return detail::WaitAwaiter{detail::WaitKind::EndOfFrame};
}
inline auto Routine::promise_type::await_transform(WaitForSeconds wait) {
    return detail::WaitAwaiter{detail::WaitKind::Seconds, detail::ScaledTimeNow() + wait.seconds};
}
inline auto Routine::promise_type::await_transform(WaitForSecondsRealtime wait) {
    return detail::WaitAwaiter{detail::WaitKind::RealSeconds, detail::RealTimeNow() + wait.seconds};
}
inline auto Routine::promise_type::await_transform(WaitUntil wait) {
    return detail::WaitAwaiter{detail::WaitKind::Condition, 0, std::move(wait.condition)};
}
inline auto Routine::promise_type::await_transform(WaitWhile wait) {
    return detail::WaitAwaiter{detail::WaitKind::Condition, 0,
                               [condition = std::move(wait.condition)] { return !condition(); }};
}
inline auto Routine::promise_type::await_transform(Routine&& child) {
    return detail::ChildAwaiter{child.Release()};
}
// A temporary operation lives to the end of the full expression, which spans the wait.
template <Operation T>
auto Routine::promise_type::await_transform(const T& operation) {
    return detail::WaitAwaiter{detail::WaitKind::Condition, 0,
                               [&operation] { return static_cast<bool>(operation.IsDone()); }};
}
template <Operation T>
auto Routine::promise_type::await_transform(const std::shared_ptr<T>& operation) {
    return detail::WaitAwaiter{detail::WaitKind::Condition, 0,
                               [operation] { return !operation || operation->IsDone(); }};
}

}  // namespace engine
