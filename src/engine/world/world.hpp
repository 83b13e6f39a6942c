#pragma once
// The World owns every object and runs the frame loop. One frame, in this order:
//   0. a frame longer than kMaxFrameSeconds is cut to it (see frame())
//   1. drain the main queue (network completions and events posted by other threads)
//   2. pending starts
//   3. fixed steps of 0.02 s: fixedUpdate, then trigger overlaps and their enter events
//  3b. pending starts again: what a fixed step or a trigger made starts before its first update
//   4. update: early bucket (engine motion), normal, late
//   5. tasks whose wait is over
//   6. timers that are due (a repeating one late by several periods fires once, then keeps
//      its period from now: never in a burst)
//   7. background scene loads advance
//   8. flush: deferred destruction, then a pending scene switch
// Anything destroyed during a frame stays valid until step 8.
#include "engine/core/log.hpp"
#include "engine/core/main_queue.hpp"
#include "engine/time/clock.hpp"
#include "engine/time/task.hpp"
#include "engine/util/rng.hpp"
#include "engine/world/object.hpp"
#include "engine/world/scene_registry.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class PhysicsSystem;

// A background scene load: progress rises to 0.9 and holds there until activation is allowed.
struct SceneLoad {
    std::string scene;
    float progress = 0;
    bool mayActivate = true;
    bool isDone = false;
};

struct XrSettings {
    std::string loadedDevice;   // "" when none
    bool enabled = false;
};

class World {
public:
    explicit World(Ticks ticksPerSecond = 3000, std::uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- services
    Clock& clock() { return clock_; }
    const Clock& clock() const { return clock_; }
    double time() const { return clock_.seconds(); }
    MainQueue& mainQueue() { return queue_; }
    Log& log() { return log_; }
    std::uint64_t seed() const { return seed_; }
    Rng makeRng(std::string_view stream) const { return Rng(deriveSeed(seed_, stream)); }
    // The shared uniform generator that any code may draw from.
    Rng& random() { return random_; }
    PhysicsSystem& physics() { return *physics_; }
    std::filesystem::path dataDir;
    XrSettings xr;
    std::uint64_t frameCount() const { return frame_; }
    // True while the world itself is going (the module ends): an onDestroy can tell that from
    // a scene change.
    bool closing() const { return closing_; }

    // Engine services made on first use and kept for the world's life (the HTTP client, the
    // room client, the screen's size): `world.service<net::HttpClient>()`. T is built from
    // (World&) or, failing that, from the main queue, or else by default.
    template <class T> T& service();

    // Host link: the module's texts for the host go through here.
    std::function<void(std::string_view)> sendToHost;
    void hostSend(std::string_view text) { if (sendToHost) sendToHost(text); }

    // --- objects
    Object& create(std::string name, Object* parent = nullptr);
    Object& instantiate(const Object& templ, Object* parent = nullptr);   // deep copy, "<name>(Clone)"
    void destroy(Object* obj);          // deferred to the end of the frame
    void keepAcrossScenes(Object& obj); // only roots survive; a child is moved to the root first
    bool alive(ObjectId id) const { return byId_.count(id) != 0; }
    Object* byId(ObjectId id) const;
    std::size_t rootCount() const { return roots_.size(); }
    Object* root(std::size_t i) const { return i < roots_.size() ? roots_[i].get() : nullptr; }
    Object* find(std::string_view slashPath) const;  // from the roots: "Canvas/UIElements/back"
    Object* findByName(std::string_view name) const; // any depth, first in depth-first order
    Object* findWithTag(std::string_view tag) const; // active objects only

    // Named templates ("Prefabs/MusicPlayer"): a builder makes the template tree once, on first load.
    using TemplateBuilder = std::function<void(World&, Object& root)>;
    void addTemplate(std::string path, TemplateBuilder build);
    const Object* loadTemplate(std::string_view path);  // nullptr when unknown

    // Controllers reachable by class name (the stdio host's `call MainCanvas ...`).
    void addInstance(std::string className, std::function<Behaviour*()> get);
    Behaviour* instanceOf(std::string_view className) const;

    // Process-wide records publish their fields by name (`get ConfigP accountId`).
    using RecordReader = std::function<std::optional<std::string>(std::string_view field)>;
    void addRecord(std::string name, RecordReader read) { records_[std::move(name)] = std::move(read); }
    bool hasRecord(std::string_view name) const { return records_.find(name) != records_.end(); }
    std::optional<std::string> readRecord(std::string_view name, std::string_view field) const {
        auto it = records_.find(name);
        return it == records_.end() ? std::nullopt : it->second(field);
    }

    // Sends an operation to every object at or below the container; returns the receiver count.
    int broadcast(Object& container, std::string_view op, std::string_view arg = {});

    // --- scenes
    SceneRegistry& scenes() { return scenes_; }
    void loadScene(std::string_view name);                    // switches at the end of the frame; throws when unknown
    std::shared_ptr<SceneLoad> loadSceneAsync(std::string_view name);  // throws when unknown
    const std::string& activeScene() const { return activeScene_; }
    std::function<void(const std::string&)> onSceneActivated;

    // --- time
    // One frame of dt ticks. A frame longer than maxFrameTicks() (after a stall: a suspended
    // process, a debugger) is cut to that bound before any clock sees it, so fixed steps, update
    // dt, tasks and timers all lose the rest alike instead of some catching up and some not.
    void frame(Ticks dt);
    static constexpr double kMaxFrameSeconds = 1;   // the longest frame a host paces: 1 fps
    Ticks maxFrameTicks() const { return clock_.toTicks(kMaxFrameSeconds); }
    void flush();                            // deferred work; also run between host calls

    // --- internals used by Object, Behaviour and tasks
    void registerBehaviour(Behaviour& b);
    void unregisterBehaviour(Behaviour& b);
    void awakePending();   // awakes every waiting behaviour whose object is active now
    void scheduleTask(Task::Handle h, double seconds);  // seconds < 0: next frame
    void startTask(Behaviour& owner, Task task);
    void stopTasks(Behaviour& owner);
    std::uint64_t addTimer(Behaviour& owner, double first, double period, std::function<void()> fn);
    void cancelTimer(std::uint64_t id);
    void cancelTimers(Behaviour& owner);
    std::size_t pendingTasks() const { return tasks_.size(); }
    std::size_t pendingTimers() const;
    bool building() const { return building_ > 0; }

    // Catches what a callback throws: one log line, and the frame goes on.
    template <class F> void guarded(std::string_view what, F&& f) noexcept;
    // The same, with the label made by `label()` only when it is needed.
    template <class L, class F> void guardedAs(L&& label, F&& f) noexcept;

private:
    void runStarts();
    void runFixedStep();
    void runUpdates(float dt);
    void runTasks();
    void runTimers();
    void advanceLoads();
    void destroyNow(Object& obj);
    void callDestroy(Object& obj);
    void activateScene(const std::string& name);
    void compactBehaviours();

    Clock clock_;
    std::uint64_t seed_;
    Rng random_;
    MainQueue queue_;
    Log log_;
    std::unique_ptr<PhysicsSystem> physics_;
    std::uint64_t frame_ = 0;
    Ticks fixedAccumulator_ = 0;
    int building_ = 0;
    bool closing_ = false;

    std::vector<std::unique_ptr<Object>> roots_;
    std::unordered_map<ObjectId, Object*> byId_;
    ObjectId nextId_ = 1;
    std::uint32_t nextSeq_ = 1;
    friend class Object;

    std::vector<Behaviour*> buckets_[3];
    std::vector<Behaviour*> fixedList_;
    std::vector<Behaviour*> pendingAwake_;
    std::vector<Behaviour*> awakeReady_;   // awakePending's list, kept for its room
    std::vector<Behaviour*> pendingStart_;
    bool behavioursDirty_ = false;

    struct TaskEntry { Task::Handle handle; Behaviour* owner; Ticks wake; std::uint64_t wakeFrame; };
    std::vector<TaskEntry> tasks_;
    Behaviour* resuming_ = nullptr;

    struct Timer { std::uint64_t id; Behaviour* owner; Ticks due; Ticks period; std::function<void()> fn; bool dead; };
    std::vector<Timer> timers_;
    std::uint64_t nextTimerId_ = 1;

    std::vector<ObjectId> destroyQueue_;
    std::vector<std::shared_ptr<SceneLoad>> loads_;
    std::string pendingScene_;
    std::string activeScene_;
    SceneRegistry scenes_;
    std::map<std::string, TemplateBuilder, std::less<>> templateBuilders_;
    std::map<std::string, std::unique_ptr<Object>, std::less<>> templates_;
    std::map<std::string, std::function<Behaviour*()>, std::less<>> instances_;
    std::map<std::string, RecordReader, std::less<>> records_;
    struct ServiceBase { virtual ~ServiceBase() = default; };
    template <class T> struct ServiceBox : ServiceBase {
        T value;
        explicit ServiceBox(World& w) requires std::is_constructible_v<T, World&> : value(w) {}
        explicit ServiceBox(World& w) requires(!std::is_constructible_v<T, World&> && std::is_constructible_v<T, MainQueue&>)
            : value(w.mainQueue()) {}
        explicit ServiceBox(World&) requires(!std::is_constructible_v<T, World&> && !std::is_constructible_v<T, MainQueue&>) {}
    };
    std::vector<std::pair<const void*, std::unique_ptr<ServiceBase>>> services_;
};

template <class T> T& World::service() {
    static const char key = 0;   // one address per service type
    for (auto& [k, s] : services_)
        if (k == &key) return static_cast<ServiceBox<T>&>(*s).value;
    services_.emplace_back(&key, std::make_unique<ServiceBox<T>>(*this));
    return static_cast<ServiceBox<T>&>(*services_.back().second).value;
}

template <class F> void World::guarded(std::string_view what, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        log_.error(std::string(what) + " failed: " + e.what(), what);
    } catch (...) {
        log_.error(std::string(what) + " failed", what);
    }
}

template <class L, class F> void World::guardedAs(L&& label, F&& f) noexcept {
    try {
        f();
    } catch (...) {
        guarded(label(), [] { throw; });   // logs what is being handled, as guarded would
    }
}

} // namespace engine
