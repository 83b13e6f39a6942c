#pragma once
// Scene objects: a name, a tag, an active flag, a transform and ordered children, carrying
// components. Objects are owned by their parent (roots by the World) and die only through the
// World's deferred destruction, so a pointer taken during a frame stays valid until its end.
#include "engine/math/vec.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;
class Behaviour;
using Component = Behaviour;


using ObjectId = std::uint32_t;

class Object {
public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    World& world() const { return *world_; }
    ObjectId id() const { return id_; }

    std::string name;
    std::string tag;   // empty: no tag

    // Activity: an object counts as active only when it and every ancestor are.
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }   // kept up to date by setActive and setParent
    void setActive(bool on);

    // Transform: local values relative to the parent. World values are cached and rebuilt only
    // when this object or an ancestor moved since they were last read, so a rider under a
    // container costs what a top-level one does. A child placed in world terms keeps the world
    // value it was given and works out its local one only when something asks for it (or its
    // parent is about to move): riders moved by world position under still containers never
    // convert a thing.
    const Vec3& localPosition() const { if (localPosPending_) resolveLocalPosition(); return localPosition_; }
    const Quat& localRotation() const { if (localRotPending_) resolveLocalRotation(); return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p) {
        localPosition_ = p;
        localPosPending_ = posKnown_ = false;
        markMoved();
    }
    void setLocalRotation(Quat q) {
        localRotation_ = q;
        localRotPending_ = rotKnown_ = false;
        markMoved();
    }
    void setLocalScale(Vec3 s) { localScale_ = s; markMoved(); }
    Mat4 localMatrix() const { return Mat4::trs(localPosition(), localRotation(), localScale_); }
    const Mat4& worldMatrix() const { return refreshed().matrix; }
    const Mat4& worldToLocalMatrix() const { return worldStale_ || inverseStale_ ? rebuildInverse() : cache_.inverse; }
    Vec3 position() const { return !parent_ ? localPosition_ : posKnown_ ? worldPos_ : findPosition(); }
    void setPosition(Vec3 world) {
        if (!parent_) return setLocalPosition(world);
        parent_->refreshed();   // the world value is relative to the parent's world as it is now
        worldPos_ = world;
        posKnown_ = localPosPending_ = true;
        markMoved();
    }
    Quat rotation() const { return !parent_ ? localRotation_ : rotKnown_ ? worldRot_ : findRotation(); }
    void setRotation(Quat world) {
        if (!parent_) return setLocalRotation(world);
        parent_->refreshed();
        worldRot_ = world;
        rotKnown_ = localRotPending_ = true;
        markMoved();
    }
    Vec3 worldScale() const { return parent_ ? parent_->refreshed().scale * localScale_ : localScale_; }   // product up the chain

    // Hierarchy.
    Object* parent() const { return parent_; }
    // keepWorld: keep the world placement (position, rotation, scale) across the move.
    void setParent(Object* newParent, bool keepWorld = true);
    std::size_t childCount() const { return children_.size(); }
    Object* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    int siblingIndex() const;
    void setSiblingIndex(int index);   // clamped; -1 or past the end moves to last
    void setAsLastSibling() { setSiblingIndex(int(1) << 30); }
    Object* findChild(std::string_view name) const;       // direct child
    Object* find(std::string_view slashPath) const;       // "a/b/c" below this object
    Object* findDeep(std::string_view name);              // this or any descendant, depth first

    // Components.
    template <class T, class... Args> T& add(Args&&... args);
    template <class T> T* get() const;
    template <class T> T* getInChildren() const;             // this or below, depth first
    template <class T> void getAllInChildren(std::vector<T*>& out) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component& addComponent(std::unique_ptr<Component> c);

    // Sends a named operation to every component of this object that has it; returns how many took it.
    int send(std::string_view op, std::string_view arg = {});

    // Destroyed, or queued to be at the end of this frame: gone for the game's purposes. A
    // queued object stays valid (and in the tree) until the frame's flush; whether its
    // destruction has run yet matters only to the World.
    bool gone() const { return destroyQueued_ || destroyed_; }
    bool surviveSceneChange = false;

private:
    friend class World;
    World* world_;
    ObjectId id_;
    bool active_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool destroyQueued_ = false;
    bool template_ = false;   // part of a template tree: never updated, never found in the scene
    Object* parent_ = nullptr;
    mutable Vec3 localPosition_;   // mutable: a pending value is worked out when read
    mutable Quat localRotation_;
    Vec3 localScale_{1, 1, 1};
    // Stale holds for every descendant of a stale object, so marking stops at the first stale
    // one. The flags sit beside the local values: a moving rider touches one cache line.
    mutable bool worldStale_ = true, inverseStale_ = true;
    // Known: worldPos_ / worldRot_ hold the world value, which implies that every ancestor is
    // fresh (so any move above reaches this object through parentMoved). Pending: the local
    // value is still to be worked out from the known world value; it implies known.
    mutable bool posKnown_ = false, rotKnown_ = false;
    mutable bool localPosPending_ = false, localRotPending_ = false;
    mutable Vec3 worldPos_;
    mutable Quat worldRot_;
    struct WorldCache {
        Mat4 matrix, inverse;
        Quat rotation;
        Vec3 scale{1, 1, 1};
    };
    mutable WorldCache cache_;
    void markMoved() { if (!worldStale_) markSubtreeMoved(); }   // a stale subtree is marked already
    void markSubtreeMoved();
    void parentMoved();
    void resolveLocalPosition() const;
    void resolveLocalRotation() const;
    Vec3 findPosition() const;
    Quat findRotation() const;
    void refreshActive();
    const WorldCache& refreshed() const { return worldStale_ ? rebuild() : cache_; }
    const WorldCache& rebuild() const;
    const Mat4& rebuildInverse() const;
    std::vector<std::unique_ptr<Object>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

} // namespace engine

#include "engine/world/behaviour.hpp"

namespace engine {

template <class T, class... Args> T& Object::add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    addComponent(std::move(c));
    return ref;
}

template <class T> T* Object::get() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> T* Object::getInChildren() const {
    if (auto* t = get<T>()) return t;
    for (auto& ch : children_)
        if (auto* t = ch->getInChildren<T>()) return t;
    return nullptr;
}

template <class T> void Object::getAllInChildren(std::vector<T*>& out) const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& ch : children_) ch->getAllInChildren<T>(out);
}

} // namespace engine
