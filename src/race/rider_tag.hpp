#pragma once
// A rider's name tag: the label of its child "NickName/name".
#include <string>

namespace engine { class Object; }

namespace race {

std::string nameTagOf(const engine::Object* rider);   // "" when the rider has no tag
void setNameTag(engine::Object& rider, const std::string& text);

} // namespace race
