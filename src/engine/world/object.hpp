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
    std::string tag = "Untagged";

    // Activity: an object counts as active only when it and every ancestor are.
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);

    // Transform: local values relative to the parent; world values derived on demand.
    Vec3 localPosition;
    Quat localRotation;
    Vec3 localScale{1, 1, 1};
    Mat4 localMatrix() const { return Mat4::trs(localPosition, localRotation, localScale); }
    Mat4 worldMatrix() const;
    Vec3 position() const;
    void setPosition(Vec3 world);
    Quat rotation() const;
    void setRotation(Quat world);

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

    bool destroyed() const { return destroyed_; }
    // Destroyed, or queued to be at the end of this frame: gone for the game's purposes.
    bool destroying() const { return destroyQueued_ || destroyed_; }
    bool isTemplate() const { return template_; }
    bool surviveSceneChange = false;

private:
    friend class World;
    World* world_;
    ObjectId id_;
    bool active_ = true;
    bool destroyed_ = false;
    bool destroyQueued_ = false;
    bool template_ = false;   // part of a template tree: never updated, never found in the scene
    Object* parent_ = nullptr;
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
