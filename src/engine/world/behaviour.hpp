#pragma once
// Component base. Lifecycle: awake once when the object first exists active, start once before
// its first update, then update / fixedUpdate every frame / fixed step while active, and
// onDestroy when the object goes. Named operations and readable fields are static tables, so the
// host, buttons and tests can reach a behaviour by name without knowing its type.
#include "engine/time/clock.hpp"
#include "engine/time/task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace engine {

class Object;
class World;
class Behaviour;


struct Operation {
    std::string_view name;
    void (*call)(Behaviour&, std::string_view arg);
};
struct Field {
    std::string_view name;
    std::string (*read)(const Behaviour&);
};

// Maps template objects to their clones while a template is instantiated.
using CloneMap = std::unordered_map<const Object*, Object*>;

// Which update bucket a behaviour runs in: engine motion first, so module code sees this
// frame's positions; late for work that must follow everything (cameras).
enum class UpdateOrder : std::uint8_t { Early = 0, Normal = 1, Late = 2 };

class Behaviour {
public:
    Behaviour() = default;
    Behaviour(const Behaviour&) : Behaviour() {}   // engine bookkeeping is never copied
    Behaviour& operator=(const Behaviour&) = delete;
    virtual ~Behaviour();

    // Lifecycle hooks.
    virtual void awake() {}
    virtual void start() {}
    virtual void update(float /*dt*/) {}
    virtual void fixedUpdate() {}
    virtual void onTriggerEnter(Object& /*other*/) {}
    virtual void onDestroy() {}
    virtual UpdateOrder updateOrder() const { return UpdateOrder::Normal; }
    virtual bool wantsUpdate() const { return true; }
    virtual bool wantsFixedUpdate() const { return false; }

    // Names, for the host, buttons and tests.
    virtual std::string_view typeName() const { return "Behaviour"; }
    virtual std::span<const Operation> operations() const { return {}; }
    virtual std::span<const Field> fields() const { return {}; }
    const Operation* findOperation(std::string_view name) const;
    const Field* findField(std::string_view name) const;

    // Templates: deep copies need each component to copy itself and then point its references
    // into the copy.
    virtual std::unique_ptr<Behaviour> clone() const;
    virtual void remap(const CloneMap&) {}

    Object& object() const { return *object_; }
    World& world() const;
    bool enabled = true;
    bool isRunning() const;   // enabled, not destroyed, and its object active in the hierarchy
    // The order in which behaviours joined the world: a tie-break that never depends on where
    // the allocator put them.
    std::uint32_t sequence() const { return seq_; }
    bool started() const { return started_; }

    // Tasks and timers die with their owner: a callback never runs after onDestroy.
    void startTask(Task task);
    void stopAllTasks();
    std::uint64_t invoke(double delaySeconds, std::function<void()> fn);
    std::uint64_t repeat(double firstSeconds, double periodSeconds, std::function<void()> fn);
    void cancelTimer(std::uint64_t id);
    void cancelAll();   // every timer of this behaviour

private:
    friend class World;
    friend class Object;
    Object* object_ = nullptr;
    std::uint32_t seq_ = 0;
    bool awoken_ = false;
    bool started_ = false;
    bool dead_ = false;
};

// Gives a component its clone() from its copy constructor.
template <class Derived, class Base = Behaviour>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Behaviour> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

template <class> struct MemberClass;
template <class R, class C, class... A> struct MemberClass<R (C::*)(A...)> { using type = C; };
template <class R, class C, class... A> struct MemberClass<R (C::*)(A...) const> { using type = C; };
template <class R, class C> struct MemberClass<R C::*> { using type = C; };

// Table helpers: op<&T::method>("name") for methods taking the text argument or nothing;
// field<&T::member>("name") for bool, number and text members and for const methods taking
// nothing that return one; fieldOf<T>("name", [](const T& self) { ... }) for a reading worked
// out from the behaviour, returning text or a value fieldText takes.
template <auto M> constexpr Operation op(std::string_view name) {
    return {name, [](Behaviour& b, std::string_view arg) {
                using T = typename MemberClass<decltype(M)>::type;
                if constexpr (std::is_invocable_v<decltype(M), T&, std::string_view>)
                    (static_cast<T&>(b).*M)(arg);
                else
                    (static_cast<T&>(b).*M)();
            }};
}

std::string fieldText(bool v);
std::string fieldText(int v);
std::string fieldText(long v);
std::string fieldText(long long v);
std::string fieldText(unsigned v);
std::string fieldText(unsigned long v);
std::string fieldText(unsigned long long v);
std::string fieldText(float v);
std::string fieldText(double v);
inline std::string fieldText(const std::string& v) { return v; }

template <class V> std::string asFieldText(const V& v) {
    if constexpr (std::is_convertible_v<const V&, std::string>)
        return std::string(v);
    else
        return fieldText(v);
}

template <auto M> constexpr Field field(std::string_view name) {
    return {name, [](const Behaviour& b) {
                using T = typename MemberClass<decltype(M)>::type;
                if constexpr (std::is_member_function_pointer_v<decltype(M)>)
                    return asFieldText((static_cast<const T&>(b).*M)());
                else
                    return asFieldText(static_cast<const T&>(b).*M);
            }};
}

template <class T, class F> constexpr Field fieldOf(std::string_view name, F) {
    static_assert(std::is_empty_v<F> && std::is_default_constructible_v<F>, "a field's reading captures nothing");
    return {name, [](const Behaviour& b) { return asFieldText(F{}(static_cast<const T&>(b))); }};
}

} // namespace engine
