#include "engine/world/world.hpp"

#include "engine/core/assert.hpp"
#include "engine/physics/physics.hpp"
#include "engine/util/text.hpp"

#include <algorithm>
#include <stdexcept>

namespace engine {

World::World(Ticks tps, std::uint64_t seed)
    : clock_(tps), seed_(seed), random_(deriveSeed(seed, "shared")), physics_(std::make_unique<PhysicsSystem>()) {
    queue_.onError = [this](const char* what) { log_.error(std::string("queued job failed: ") + what); };
    RIDE_ASSERT(clock_.fixedStep() > 0);   // the fixed-step loop of frame() needs a step to end
}

World::~World() {
    // Every object gets its onDestroy while the world is still whole, so process-wide
    // references to controllers are cleared; then tasks, timers and objects go.
    closing_ = true;
    for (std::size_t i = roots_.size(); i-- > 0;) callDestroy(*roots_[i]);
    // Services (network clients) stop before anything they could post to goes.
    for (std::size_t i = services_.size(); i-- > 0;) services_[i].second.reset();
    services_.clear();
    // A coroutine handle does not free its frame by itself, so each one still waiting is destroyed
    // by hand.
    for (auto& t : tasks_) t.handle.destroy();
    tasks_.clear();
    timers_.clear();
    for (auto& b : buckets_) b.clear();
    fixedList_.clear();
    pendingAwake_.clear();
    pendingStart_.clear();
    roots_.clear();
    templates_.clear();
}

// ---------------------------------------------------------------- objects

Object& World::create(std::string name, Object* parent) {
    auto obj = std::make_unique<Object>(*this, std::move(name));
    Object& ref = *obj;
    if (parent) {
        ref.parent_ = parent;
        // Inherited, so everything built below a template root stays out of byId_ and its
        // components are not registered.
        ref.template_ = parent->template_;
        ref.activeInHierarchy_ = parent->activeInHierarchy_;
        parent->children_.push_back(std::move(obj));
    } else {
        roots_.push_back(std::move(obj));
    }
    if (!ref.template_) byId_[ref.id_] = &ref;
    return ref;
}

static void copyTree(World& w, const Object& from, Object& to, CloneMap& map, std::vector<std::pair<Behaviour*, const Behaviour*>>& comps) {
    // Entered for every object of the tree, so that remap can later translate a pointer to any of
    // them.
    map[&from] = &to;
    to.tag = from.tag;
    to.setLocalPosition(from.localPosition());
    to.setLocalRotation(from.localRotation());
    to.setLocalScale(from.localScale());
    // Set before the components are added, so the copy already has its own active flag when they
    // register.
    to.setActive(from.activeSelf());
    for (auto& c : from.components()) {
        auto copy = c->clone();
        copy->enabled = c->enabled;
        comps.push_back({copy.get(), c.get()});
        to.addComponent(std::move(copy));
    }
    for (std::size_t i = 0; i < from.childCount(); ++i) {
        const Object* ch = from.child(i);
        Object& dst = w.create(ch->name, &to);
        copyTree(w, *ch, dst, map, comps);
    }
}

Object& World::instantiate(const Object& templ, Object* parent) {
    // Awake waits until the whole copy exists and points into itself.
    ++building_;
    Object& top = create(templ.name + "(Clone)", parent);
    CloneMap map;
    std::vector<std::pair<Behaviour*, const Behaviour*>> comps;
    try {
        copyTree(*this, templ, top, map, comps);
        // A separate pass after the copying: a component may point at an object that comes later
        // in the tree and had no copy yet.
        for (auto& [copy, orig] : comps) copy->remap(map);
    } catch (...) {
        // The count must come down on this path too, or awakePending would return early from then
        // on.
        --building_;
        destroy(&top);
        throw;
    }
    --building_;
    // Inside a scene build or an outer instantiate the count is still above zero, so this does
    // nothing and the outermost builder wakes everything.
    awakePending();
    return top;
}

// Only marks and queues. destroying() turns true for this object at once, but not for its
// descendants; onDestroy and the release of memory wait for flush.
void World::destroy(Object* obj) {
    if (!obj || obj->destroyed_) return;
    obj->destroyQueued_ = true;
    destroyQueue_.push_back(obj->id_);
}

void World::keepAcrossScenes(Object& obj) {
    // activateScene looks at the survive flag of roots only, so a kept object has to become a
    // root.
    if (obj.parent_) obj.setParent(nullptr, true);
    obj.surviveSceneChange = true;
}

Object* World::byId(ObjectId id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

Object* World::find(std::string_view path) const {
    auto slash = path.find('/');
    auto first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->name != first || r->destroyed_) continue;
        if (slash == std::string_view::npos) return r.get();
        // When a root of the right name lacks the rest of the path, the search goes on to the next
        // root with that name.
        if (auto* f = r->find(path.substr(slash + 1))) return f;
    }
    return nullptr;
}

Object* World::findByName(std::string_view name) const {
    for (auto& r : roots_)
        if (auto* f = r->findDeep(name)) return f;
    return nullptr;
}

Object* World::findWithTag(std::string_view tag) const {
    // The empty tag is "no tag": it names nothing to find.
    if (tag.empty()) return nullptr;
    // A member's lambda, so it may read whether destruction has run (queued objects still count).
    auto findTagged = [tag](auto& self, Object& o) -> Object* {
        if (!o.activeSelf() || o.destroyed_) return nullptr;
        if (o.tag == tag) return &o;
        for (std::size_t i = 0; i < o.childCount(); ++i)
            if (auto* f = self(self, *o.child(i))) return f;
        return nullptr;
    };
    for (auto& r : roots_)
        if (auto* f = findTagged(findTagged, *r)) return f;
    return nullptr;
}

void World::addTemplate(std::string path, TemplateBuilder build) {
    // Drops the tree already built, so the next loadTemplate uses the new builder. Pointers
    // loadTemplate returned for this path end here.
    templates_.erase(path);
    templateBuilders_[std::move(path)] = std::move(build);
}

const Object* World::loadTemplate(std::string_view path) {
    if (auto it = templates_.find(path); it != templates_.end()) return it->second.get();
    auto b = templateBuilders_.find(path);
    if (b == templateBuilders_.end()) return nullptr;
    // "ui/button" names the root "button". Without a slash rfind gives npos, and npos + 1 wraps to
    // 0, so the whole path is used.
    auto root = std::make_unique<Object>(*this, std::string(path.substr(path.rfind('/') + 1)));
    // Must be set before the builder runs, since children copy the flag from their parent when
    // created.
    root->template_ = true;
    b->second(*this, *root);
    auto* ptr = root.get();
    // Stored only once the builder has returned, so one that throws leaves no half-built template
    // behind.
    templates_.emplace(std::string(path), std::move(root));
    return ptr;
}

void World::addInstance(std::string className, std::function<Behaviour*()> get) { instances_[std::move(className)] = std::move(get); }

Behaviour* World::instanceOf(std::string_view className) const {
    auto it = instances_.find(className);
    return it == instances_.end() ? nullptr : it->second();
}

int World::broadcast(Object& container, std::string_view op, std::string_view arg) {
    int n = container.send(op, arg);
    for (std::size_t i = 0; i < container.childCount(); ++i) n += broadcast(*container.child(i), op, arg);
    return n;
}

// ---------------------------------------------------------------- behaviours

void World::registerBehaviour(Behaviour& b) {
    b.seq_ = nextSeq_++;
    // wantsUpdate, updateOrder and wantsFixedUpdate are asked once, here; a different answer later
    // does not move the behaviour.
    if (b.wantsUpdate()) buckets_[int(b.updateOrder())].push_back(&b);
    if (b.wantsFixedUpdate()) fixedList_.push_back(&b);
    // Awake: at once when added to a live active object, otherwise when building ends or the
    // object becomes active.
    if (building_ || !b.object_->activeInHierarchy()) {
        pendingAwake_.push_back(&b);
    } else {
        // This flag entitles the behaviour to onDestroy in callDestroy, and it is set before awake
        // runs.
        b.awoken_ = true;
        guarded(std::string(b.typeName()) + ".awake", [&] { b.awake(); });
        pendingStart_.push_back(&b);
    }
}

// Only marks: the lists keep their raw pointers until compactBehaviours, which must run before the
// behaviour is freed.
void World::unregisterBehaviour(Behaviour& b) {
    b.dead_ = true;
    behavioursDirty_ = true;
}

void World::awakePending() {
    if (building_) return;   // a scene or a copy still being built wakes when it is whole
    // Awake every pending behaviour whose object is active now, in creation order. The list
    // keeps its room between calls (a panel shown for the first time mid-ride wakes without
    // allocating); an awake that activates more objects gets a list of its own.
    std::vector<Behaviour*> ready = std::move(awakeReady_);
    ready.clear();
    for (auto*& b : pendingAwake_) {
        if (b && !b->dead_ && b->object_->activeInHierarchy()) { ready.push_back(b); b = nullptr; }
        else if (b && b->dead_) b = nullptr;
    }
    std::erase(pendingAwake_, nullptr);
    for (Behaviour* b : ready) {
        if (b->dead_ || b->awoken_) continue;
        b->awoken_ = true;
        guardedAs([b] { return std::string(b->typeName()) + ".awake"; }, [&] { b->awake(); });
        pendingStart_.push_back(b);
    }
    if (ready.capacity() > awakeReady_.capacity()) awakeReady_ = std::move(ready);
}

void World::runStarts() {
    // By index: a start may create objects whose behaviours queue further starts.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Behaviour* b = pendingStart_[i];
        if (!b || b->dead_ || b->started_) { pendingStart_[i] = nullptr; continue; }
        if (!b->isRunning()) continue;  // starts when it becomes active
        b->started_ = true;
        pendingStart_[i] = nullptr;
        guarded(std::string(b->typeName()) + ".start", [&] { b->start(); });
    }
    std::erase(pendingStart_, nullptr);
}

void World::compactBehaviours() {
    if (!behavioursDirty_) return;
    for (auto& bucket : buckets_) std::erase_if(bucket, [](Behaviour* b) { return b->dead_; });
    std::erase_if(fixedList_, [](Behaviour* b) { return b->dead_; });
    std::erase_if(pendingAwake_, [](Behaviour* b) { return b->dead_; });
    std::erase_if(pendingStart_, [](Behaviour* b) { return !b || b->dead_; });
    behavioursDirty_ = false;
}

// ---------------------------------------------------------------- tasks and timers

void Task::promise_type::unhandled_exception() {
    try {
        // Rethrown to get at the exception by type. It ends here, so a failed task does not throw
        // out of the resume() in startTask or runTasks.
        throw;
    } catch (const std::exception& e) {
        if (world) world->log().error(std::string("task failed: ") + e.what());
    } catch (...) {
        if (world) world->log().error("task failed");
    }
}

void WaitAwaiter::await_suspend(Task::Handle h) { h.promise().world->scheduleTask(h, seconds); }

// Runs the task's body at once, up to its first wait; only then does it enter tasks_.
void World::startTask(Behaviour& owner, Task task) {
    if (!task.handle) return;
    auto h = task.release();
    h.promise().world = this;
    h.promise().owner = &owner;
    // A running task may start another, so the outer owner is put back afterwards.
    Behaviour* prev = resuming_;
    resuming_ = &owner;
    h.resume();
    resuming_ = prev;
    // Finished without ever waiting: nothing was scheduled.
    if (h.done()) h.destroy();
}

void World::scheduleTask(Task::Handle h, double seconds) {
    Ticks wake = seconds < 0 ? clock_.now() : clock_.now() + clock_.toTicks(seconds);
    // The frame bound holds even when the time is already up: a negative wait made in frame 10
    // resumes in frame 11 at the earliest. Without it, a task that keeps waiting for no time would
    // hold runTasks in its loop forever.
    tasks_.push_back({h, h.promise().owner, wake, frame_ + 1});
}

void World::runTasks() {
    RIDE_ASSERT(resuming_ == nullptr);   // task phases do not nest
    // By index and re-read after each resume: a resumed task may start or schedule others.
    for (std::size_t i = 0; i < tasks_.size();) {
        TaskEntry e = tasks_[i];
        if (e.owner == nullptr) {  // stopped
            e.handle.destroy();
            // The last entry fills the gap and i stays put, so that entry is examined next. Tasks
            // therefore keep no fixed order.
            tasks_[i] = tasks_.back();
            tasks_.pop_back();
            continue;
        }
        if (frame_ < e.wakeFrame || clock_.now() < e.wake) { ++i; continue; }
        // Taken out before resuming, since the task may append to tasks_ and move its storage;
        // from here on only the copy e is used.
        tasks_[i] = tasks_.back();
        tasks_.pop_back();
        resuming_ = e.owner;
        e.handle.resume();  // a further co_await appends a new entry
        resuming_ = nullptr;
        if (e.handle.done()) e.handle.destroy();
    }
}

void World::stopTasks(Behaviour& owner) {
    for (auto& t : tasks_)
        if (t.owner == &owner) t.owner = nullptr;  // destroyed by the next task phase or flush
}

std::uint64_t World::addTimer(Behaviour& owner, double first, double period, std::function<void()> fn) {
    std::uint64_t id = nextTimerId_++;
    // A period of zero or less is stored as 0, which runTimers treats as firing once.
    timers_.push_back({id, &owner, clock_.now() + clock_.toTicks(first), period > 0 ? clock_.toTicks(period) : 0,
                       std::move(fn), false});
    return id;
}

void World::cancelTimer(std::uint64_t id) {
    // Marked rather than erased, so a callback can cancel timers while runTimers is walking the
    // list.
    for (auto& t : timers_)
        if (t.id == id) t.dead = true;
}

void World::cancelTimers(Behaviour& owner) {
    for (auto& t : timers_)
        if (t.owner == &owner) t.dead = true;
}

std::size_t World::pendingTimers() const {
    return std::size_t(std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.dead; }));
}

void World::runTimers() {
    const std::size_t n = timers_.size();  // timers added by a callback wait for the next frame
    for (std::size_t i = 0; i < n; ++i) {
        if (timers_[i].dead || timers_[i].due > clock_.now()) continue;
        if (!timers_[i].owner->isRunning() && timers_[i].owner->dead_) { timers_[i].dead = true; continue; }
        auto fn = std::move(timers_[i].fn);
        guarded("timer", [&] { fn(); });
        Timer& t = timers_[i];  // re-read: the callback may have added timers
        if (t.dead) continue;
        if (t.period > 0) {
            t.due += t.period;
            if (t.due <= clock_.now()) t.due = clock_.now() + t.period;  // never fire in a burst
            t.fn = std::move(fn);
        } else {
            t.dead = true;
        }
    }
    std::erase_if(timers_, [](const Timer& t) { return t.dead; });
}

// ---------------------------------------------------------------- scenes

void World::loadScene(std::string_view name) {
    auto* entry = scenes_.find(name);
    if (!entry) throw std::runtime_error("no scene named '" + std::string(name) + "'");
    // Only noted here; flush makes the switch. A later call in the same frame replaces the name.
    pendingScene_ = entry->first;
}

std::shared_ptr<SceneLoad> World::loadSceneAsync(std::string_view name) {
    auto* entry = scenes_.find(name);
    if (!entry) throw std::runtime_error("no scene named '" + std::string(name) + "'");
    auto load = std::make_shared<SceneLoad>();
    load->scene = entry->first;
    loads_.push_back(load);
    return load;
}

void World::advanceLoads() {
    // Scenes are built in code and ready at once; a load reports 0.9 from its first frame and
    // completes when its activation is allowed.
    for (auto& l : loads_) {
        if (l->isDone) continue;
        l->progress = 0.9f;
        if (l->mayActivate && pendingScene_.empty()) pendingScene_ = l->scene;
    }
}

void World::callDestroy(Object& obj) {
    if (obj.destroyed_) return;
    // Set before any callback, so a second visit to this object returns at once.
    obj.destroyed_ = true;
    for (std::size_t i = 0; i < obj.components_.size(); ++i) {
        Behaviour* b = obj.components_[i].get();
        if (b->dead_) continue;
        stopTasks(*b);
        cancelTimers(*b);
        // A behaviour that never awoke gets no onDestroy. Its tasks and timers have been stopped
        // by this point.
        if (b->awoken_) guarded(std::string(b->typeName()) + ".onDestroy", [&] { b->onDestroy(); });
        unregisterBehaviour(*b);
    }
    for (std::size_t i = 0; i < obj.children_.size(); ++i) callDestroy(*obj.children_[i]);
}

static void forgetIds(std::unordered_map<ObjectId, Object*>& byId, Object& o) {
    byId.erase(o.id());
    for (std::size_t i = 0; i < o.childCount(); ++i) forgetIds(byId, *o.child(i));
}

void World::destroyNow(Object& obj) {
    callDestroy(obj);
    // Ids of descendants go too, so one still waiting in the destroy queue finds nothing.
    forgetIds(byId_, obj);
    auto& list = obj.parent_ ? obj.parent_->children_ : roots_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == &obj; });
    if (it == list.end()) return;
    // Keeps the subtree alive until this function returns: compactBehaviours reads dead_ through
    // pointers to its behaviours.
    std::unique_ptr<Object> dying = std::move(*it);
    list.erase(it);
    compactBehaviours();
    // Stopped tasks hold handles into dying behaviours' coroutine frames: drop them now.
    for (std::size_t i = 0; i < tasks_.size();) {
        if (tasks_[i].owner == nullptr) { tasks_[i].handle.destroy(); tasks_[i] = tasks_.back(); tasks_.pop_back(); }
        else ++i;
    }
    std::erase_if(timers_, [](const Timer& t) { return t.dead; });
}

void World::activateScene(const std::string& name) {
    // Everything not marked to survive goes, with its tasks and timers.
    for (std::size_t i = roots_.size(); i-- > 0;) {
        if (!roots_[i]->surviveSceneChange) destroyNow(*roots_[i]);
    }
    for (auto& l : loads_) {
        if (l->scene == name && l->mayActivate) { l->progress = 1; l->isDone = true; }
    }
    loads_.clear();  // a scene switch ends every other load in flight
    activeScene_ = name;
    if (onSceneActivated) onSceneActivated(activeScene_);
    auto* entry = scenes_.find(name);
    ++building_;
    guarded("building scene " + name, [&] { entry->second(*this); });
    --building_;
    awakePending();
    runStarts();
}

void World::flush() {
    // Deferred destruction by id: a double destroy or an already-gone object is harmless.
    for (std::size_t i = 0; i < destroyQueue_.size(); ++i) {
        // An onDestroy may queue more objects; the loop reads the size afresh and handles them in
        // this same pass.
        if (Object* o = byId(destroyQueue_[i])) destroyNow(*o);
    }
    destroyQueue_.clear();
    compactBehaviours();
    // A builder, awake or start may ask for another scene, which is then entered before the frame
    // ends.
    while (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        // Cleared before activation, so a request made during it is not wiped out.
        pendingScene_.clear();
        activateScene(name);
    }
}

// ---------------------------------------------------------------- the frame

void World::runFixedStep() {
    for (std::size_t i = 0; i < fixedList_.size(); ++i) {
        Behaviour* b = fixedList_[i];
        if (b->started_ && b->isRunning()) guardedAs([b] { return std::string(b->typeName()); }, [&] { b->fixedUpdate(); });
    }
    physics_->step(*this);
}

void World::runUpdates(float dt) {
    for (auto& bucket : buckets_) {
        // Behaviours added during this pass wait for the next frame.
        const std::size_t n = bucket.size();
        for (std::size_t i = 0; i < n; ++i) {
            Behaviour* b = bucket[i];
            // The name only for a failure's log line: asking for it costs a call per behaviour.
            if (b->started_ && b->isRunning()) guardedAs([b] { return std::string(b->typeName()); }, [&] { b->update(dt); });
        }
    }
}

void World::frame(Ticks dt) {
    RIDE_ASSERT(dt >= 0);   // time only goes forward
    // Cut here, before the clock advances, so every clock below agrees on the frame's length.
    dt = std::min(dt, maxFrameTicks());
    ++frame_;
    clock_.advance(dt);
    queue_.drain();                              // 1. other threads' results
    runStarts();                                 // 2.
    fixedAccumulator_ += dt;                     // 3. fixed steps
    while (fixedAccumulator_ >= clock_.fixedStep()) {
        fixedAccumulator_ -= clock_.fixedStep();
        runFixedStep();
    }
    runStarts();                                 // 3b. what the fixed steps made
    runUpdates(float(clock_.toSeconds(dt)));     // 4.
    runTasks();                                  // 5.
    runTimers();                                 // 6.
    advanceLoads();                              // 7.
    flush();                                     // 8.
}

} // namespace engine
