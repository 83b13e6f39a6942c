/*
 * Finds the tag label anew on each call, so nothing cached can go stale. A rider without the child
 * or its label reads as "" and ignores writes.
 */
#include "race/rider_tag.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/object.hpp"

namespace race {

static engine::Label* tagLabel(const engine::Object* rider) {
    engine::Object* n = rider ? rider->find("NickName/name") : nullptr;
    return n ? n->get<engine::Label>() : nullptr;
}

std::string nameTagOf(const engine::Object* rider) {
    auto* l = tagLabel(rider);
    return l ? l->text : "";
}

void setNameTag(engine::Object& rider, const std::string& text) {
    if (auto* l = tagLabel(&rider)) l->text = text;
}

} // namespace race
