#include "engine/world/object.hpp"

#include "engine/world/world.hpp"

#include <algorithm>
#include <stdexcept>

namespace engine {

Object::Object(World& world, std::string n) : name(std::move(n)), world_(&world), id_(world.nextId_++) {}

Object::~Object() = default;

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    if (on && !template_ && activeInHierarchy()) world_->awakePending();
}

Mat4 Object::worldMatrix() const {
    Mat4 m = localMatrix();
    for (const Object* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

Vec3 Object::position() const { return parent_ ? parent_->worldMatrix().transformPoint(localPosition) : localPosition; }

void Object::setPosition(Vec3 world) {
    localPosition = parent_ ? inverseAffine(parent_->worldMatrix()).transformPoint(world) : world;
}

Quat Object::rotation() const {
    Quat q = localRotation;
    for (const Object* p = parent_; p; p = p->parent_) q = p->localRotation * q;
    return q;
}

void Object::setRotation(Quat world) { localRotation = parent_ ? inverse(parent_->rotation()) * world : world; }

static Vec3 lossyScale(const Object& o) {
    Vec3 s = o.localScale;
    for (const Object* p = o.parent(); p; p = p->parent()) s = s * p->localScale;
    return s;
}

void Object::setParent(Object* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    for (Object* p = newParent; p; p = p->parent_)
        if (p == this) throw std::logic_error("cannot parent '" + name + "' below itself");
    Vec3 pos = position();
    Quat rot = rotation();
    Vec3 scl = lossyScale(*this);

    std::unique_ptr<Object> self;
    auto& from = parent_ ? parent_->children_ : world_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](auto& c) { return c.get() == this; });
    if (it == from.end()) throw std::logic_error("object '" + name + "' is not in its parent");
    self = std::move(*it);
    from.erase(it);
    parent_ = newParent;
    (newParent ? newParent->children_ : world_->roots_).push_back(std::move(self));

    if (keepWorld) {
        setPosition(pos);
        setRotation(rot);
        Vec3 ps = newParent ? lossyScale(*newParent) : Vec3{1, 1, 1};
        localScale = {ps.x != 0 ? scl.x / ps.x : scl.x, ps.y != 0 ? scl.y / ps.y : scl.y, ps.z != 0 ? scl.z / ps.z : scl.z};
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
    auto self = std::move(list[cur]);
    list.erase(list.begin() + cur);
    list.insert(list.begin() + index, std::move(self));
}

Object* Object::findChild(std::string_view n) const {
    for (auto& c : children_)
        if (c->name == n && !c->destroyed_) return c.get();
    return nullptr;
}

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
    c->object_ = this;
    components_.push_back(std::move(c));
    Component& ref = *components_.back();
    if (!template_) world_->registerBehaviour(ref);
    return ref;
}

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
