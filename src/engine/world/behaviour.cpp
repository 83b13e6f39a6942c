/*
 * Finds a behaviour's operations and fields by name in the tables its type supplies, and hands its
 * tasks and timers to the world with the behaviour as their owner.
 */
#include "engine/world/behaviour.hpp"

#include "engine/util/text.hpp"
#include "engine/world/object.hpp"
#include "engine/world/world.hpp"

#include <stdexcept>

namespace engine {

Behaviour::~Behaviour() = default;

// Needs object_ set, so the task and timer calls below cannot be made from a constructor.
World& Behaviour::world() const { return object_->world(); }

// The null test comes before the hierarchy call, so an unattached behaviour simply counts as not
// running.
bool Behaviour::isRunning() const { return enabled && !dead_ && object_ && object_->activeInHierarchy(); }

// The first match wins; the result points into the table, which must outlive it.
const Operation* Behaviour::findOperation(std::string_view name) const {
    for (auto& o : operations())
        if (o.name == name) return &o;
    return nullptr;
}

const Field* Behaviour::findField(std::string_view name) const {
    for (auto& f : fields())
        if (f.name == name) return &f;
    return nullptr;
}

// Reached by types that neither derive from Cloneable nor override clone().
std::unique_ptr<Behaviour> Behaviour::clone() const {
    throw std::logic_error("component " + std::string(typeName()) + " cannot be copied from a template");
}

void Behaviour::startTask(Task task) { world().startTask(*this, std::move(task)); }
void Behaviour::stopAllTasks() { world().stopTasks(*this); }
std::uint64_t Behaviour::invoke(double delay, std::function<void()> fn) { return world().addTimer(*this, delay, 0, std::move(fn)); }
std::uint64_t Behaviour::repeat(double first, double period, std::function<void()> fn) {
    return world().addTimer(*this, first, period, std::move(fn));
}
void Behaviour::cancelTimer(std::uint64_t id) { world().cancelTimer(id); }
void Behaviour::cancelAll() { world().cancelTimers(*this); }

// One overload per type keeps asFieldText's call exact; without the long one, a long would be
// ambiguous.
std::string fieldText(bool v) { return v ? "true" : "false"; }
std::string fieldText(int v) { return std::to_string(v); }
std::string fieldText(long v) { return std::to_string(v); }
std::string fieldText(long long v) { return std::to_string(v); }
std::string fieldText(unsigned v) { return std::to_string(v); }
std::string fieldText(unsigned long v) { return std::to_string(v); }
std::string fieldText(unsigned long long v) { return std::to_string(v); }
// Gives "13.5" where std::to_string would give "13.500000".
std::string fieldText(float v) { return text::number(v); }
std::string fieldText(double v) { return text::number(v); }

} // namespace engine
