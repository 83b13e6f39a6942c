/*
 * Keeps a tree of scene objects consistent in activity, placement and sibling order. A move only
 * marks the subtree stale; world values are rebuilt up the parent chain on the next read, and
 * values set in world terms turn local only when needed. Markings must run before any rebuild,
 * because children with pending values convert them using the parent's old cache. Added components
 * are handed to the World, which runs their awake.
 */
#include "engine/world/object.hpp"

#include "engine/world/world.hpp"

#include <algorithm>
#include <stdexcept>

namespace engine {

Object::Object(World& world, std::string n) : name(std::move(n)), world_(&world), id_(world.nextId_++) {}

Object::~Object() = default;

void Object::refreshActive() {
    bool now = active_ && (!parent_ || parent_->activeInHierarchy_);
    if (now == activeInHierarchy_) return;   // the subtree below already agrees
    activeInHierarchy_ = now;
    for (auto& c : children_) c->refreshActive();
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    refreshActive();
    // Behaviours added while the object was inactive still wait for their awake; under an inactive
    // parent they go on waiting.
    if (on && !template_ && activeInHierarchy()) world_->awakePending();
}

void Object::markSubtreeMoved() {
    worldStale_ = true;
    for (auto& c : children_) c->parentMoved();
}

// The parent is about to take a new world placement; its cache still holds the one this
// object's known world values were relative to, so the pending local values come from it now.
void Object::parentMoved() {
    if (localPosPending_) {
        const WorldCache& p = parent_->cache_;
        // Reads the parent's cache directly: its stale flag is already set, so
        // worldToLocalMatrix() would rebuild from the new placement and shift this child.
        const Mat4 inv = parent_->inverseStale_ ? inverseAffine(p.matrix) : p.inverse;
        localPosition_ = inv.transformPoint(worldPos_);
        localPosPending_ = false;
    }
    if (localRotPending_) {
        localRotation_ = inverse(parent_->cache_.rotation) * worldRot_;
        localRotPending_ = false;
    }
    posKnown_ = rotKnown_ = false;
    markMoved();
}

void Object::resolveLocalPosition() const {
    // The parent has not moved since the world value was set, or parentMoved would have settled
    // it, so its current matrix still fits.
    localPosition_ = parent_->worldToLocalMatrix().transformPoint(worldPos_);
    localPosPending_ = false;
}

void Object::resolveLocalRotation() const {
    localRotation_ = inverse(parent_->refreshed().rotation) * worldRot_;
    localRotPending_ = false;
}

Vec3 Object::findPosition() const {
    worldPos_ = parent_->worldMatrix().transformPoint(localPosition());
    posKnown_ = true;
    return worldPos_;
}

Quat Object::findRotation() const {
    worldRot_ = parent_->refreshed().rotation * localRotation();
    rotKnown_ = true;
    return worldRot_;
}

const Object::WorldCache& Object::rebuild() const {
    // Settles pending local values first, so localRotation_ can be read directly below.
    Mat4 local = localMatrix();
    if (parent_) {
        const WorldCache& p = parent_->refreshed();
        cache_.matrix = p.matrix * local;
        cache_.rotation = p.rotation * localRotation_;
        cache_.scale = p.scale * localScale_;
    } else {
        cache_.matrix = local;
        cache_.rotation = localRotation_;
        cache_.scale = localScale_;
    }
    worldStale_ = false;
    inverseStale_ = true;
    return cache_;
}

const Mat4& Object::rebuildInverse() const {
    cache_.inverse = inverseAffine(refreshed().matrix);
    inverseStale_ = false;
    return cache_.inverse;
}

void Object::setParent(Object* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    for (Object* p = newParent; p; p = p->parent_)
        if (p == this) throw std::logic_error("cannot parent '" + name + "' below itself");
    Vec3 pos = position();
    Quat rot = rotation();
    Vec3 scl = worldScale();
    // Local values are relative to the old parent: settle them before it changes.
    localPosition();
    localRotation();
    // The reads above may have cached values under the old parent; left known, they would be
    // returned unchanged under the new one.
    posKnown_ = rotKnown_ = false;

    std::unique_ptr<Object> self;
    auto& from = parent_ ? parent_->children_ : world_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](auto& c) { return c.get() == this; });
    if (it == from.end()) throw std::logic_error("object '" + name + "' is not in its parent");
    self = std::move(*it);
    from.erase(it);
    parent_ = newParent;
    (newParent ? newParent->children_ : world_->roots_).push_back(std::move(self));
    markMoved();
    refreshActive();

    if (keepWorld) {
        setPosition(pos);
        setRotation(rot);
        Vec3 ps = newParent ? newParent->worldScale() : Vec3{1, 1, 1};
        // Divides per axis: world scale 6 under a parent scaled 2 gives local 3. Where the
        // parent's axis is 0, the world value is stored undivided.
        setLocalScale({ps.x != 0 ? scl.x / ps.x : scl.x, ps.y != 0 ? scl.y / ps.y : scl.y, ps.z != 0 ? scl.z / ps.z : scl.z});
    }
}

int Object::siblingIndex() const {
    auto& list = parent_ ? parent_->children_ : world_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return -1;
}

void Object::setSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : world_->roots_;
    int cur = siblingIndex();
    if (cur < 0) return;
    int last = int(list.size()) - 1;
    if (index < 0 || index > last) index = last;
    auto self = std::move(list[std::size_t(cur)]);
    list.erase(list.begin() + cur);
    // The index counts after the removal: moving A to 2 in A B C D leaves B C D, then gives B C A
    // D.
    list.insert(list.begin() + index, std::move(self));
}

Object* Object::findChild(std::string_view n) const {
    for (auto& c : children_)
        if (c->name == n && !c->destroyed_) return c.get();
    return nullptr;
}

// Descends one name per slash. An empty path returns this object, a trailing slash changes
// nothing, and a doubled one looks for a child with an empty name.
Object* Object::find(std::string_view path) const {
    const Object* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto part = path.substr(0, slash);
        cur = cur->findChild(part);
        if (!cur) return nullptr;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Object*>(cur);
}

Object* Object::findDeep(std::string_view n) {
    if (name == n && !destroyed_) return this;
    for (auto& c : children_)
        if (auto* f = c->findDeep(n)) return f;
    return nullptr;
}

Component& Object::addComponent(std::unique_ptr<Component> c) {
    // Must precede registration, which reads the object's activity and may run awake at once.
    c->object_ = this;
    components_.push_back(std::move(c));
    // Refers to the component, not its slot: an awake that adds components can reallocate the
    // vector.
    Component& ref = *components_.back();
    if (!template_) world_->registerBehaviour(ref);
    return ref;
}

// Components that an operation adds are visited in the same pass, since the size is read again
// each time.
int Object::send(std::string_view opName, std::string_view arg) {
    int n = 0;
    // By index: an operation may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Behaviour* b = components_[i].get();
        if (b->dead_) continue;
        if (auto* op = b->findOperation(opName)) {
            ++n;
            op->call(*b, arg);
        }
    }
    return n;
}

} // namespace engine
