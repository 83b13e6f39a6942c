/*
 * Keeps scene builders under the lower-case form of their names, beside the spelling they were
 * registered with.
 */
#include "engine/world/scene_registry.hpp"

#include "engine/util/text.hpp"

namespace engine {

void SceneRegistry::add(std::string name, Builder build) {
    auto key = text::lower(name);
    // emplace would keep an existing entry, so erasing first lets a later registration win.
    byLower_.erase(key);
    byLower_.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                     std::forward_as_tuple(std::move(name), std::move(build)));
}

const std::pair<const std::string, SceneRegistry::Builder>* SceneRegistry::find(std::string_view name) const {
    auto it = byLower_.find(text::lower(name));
    return it == byLower_.end() ? nullptr : &it->second;
}

} // namespace engine
