#include "engine/ui/minimap.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/clone_remap.hpp"
#include "engine/world/world.hpp"

#include <algorithm>
#include <array>

namespace engine {

void MinimapMarker::awake() { world().service<MinimapMarkers>().all.push_back(this); }

void MinimapMarker::onDestroy() {
    std::erase(world().service<MinimapMarkers>().all, this);
    if (madeIcon_) world().destroy(world().byId(madeIcon_));
    madeIcon_ = 0;
    icon = nullptr;
}

void MinimapMarker::remap(const CloneMap& map) {
    if (auto it = map.find(icon); icon && it != map.end()) {
        icon = it->second;
    } else if (madeIcon_) {
        // A copy of a rider on the map gets an icon of its own, not the original's.
        icon = nullptr;
        madeIcon_ = 0;
    }
}

void Minimap::remap(const CloneMap& map) { icons = remapped(map, icons); }

void Minimap::giveIcon(MinimapMarker& m) {
    Object& o = world().create("MarkerIcon", icons);
    auto& img = o.add<Image>();
    img.sprite = "dot";
    img.width = img.height = iconSize;
    m.icon = &o;
    m.madeIcon_ = o.id();
}

void Minimap::update(float) {
    if (!icons || icons->gone()) return;
    // A pass over the markers, a few hundred at most: no search, nothing made on a quiet frame.
    MinimapMarker* user = nullptr;
    for (MinimapMarker* m : world().service<MinimapMarkers>().all) {
        if (!m->on || m->object().gone()) continue;
        if (!m->icon) giveIcon(*m);
        if (m->kind == 1 && !user && m->madeIcon_) user = m;
    }
    // The user's icon drawn on top: one user at a time, so two never take turns.
    if (!user || !world().byId(user->madeIcon_)) return;
    if (user->icon->parent() == icons && icons->child(icons->childCount() - 1) != user->icon) user->icon->setAsLastSibling();
}

std::string Minimap::shownKinds() const {
    std::string out;
    if (!icons) return out;
    const auto& all = world().service<MinimapMarkers>().all;
    for (std::size_t i = 0; i < icons->childCount(); ++i) {
        const Object* icon = icons->child(i);
        if (!icon->activeSelf() || icon->gone()) continue;
        auto it = std::find_if(all.begin(), all.end(), [&](const MinimapMarker* m) { return m->icon == icon; });
        if (it == all.end()) continue;
        const MinimapMarker& m = **it;
        if (!m.on || !m.enabled || !m.object().activeInHierarchy() || m.object().gone()) continue;
        if (!out.empty()) out += ',';
        out += std::to_string(m.kind);
    }
    return out;
}

std::span<const Field> Minimap::fields() const {
    static const std::array<Field, 1> kFields{
        field<&Minimap::shownKinds>("markers")};
    return kFields;
}

} // namespace engine
