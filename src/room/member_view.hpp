#pragma once
// A member of a room payload read as text without a copy when it is a JSON string (the usual
// case); any other scalar is read the lenient way (engine::net::memberText) into `scratch`,
// whose room is kept from one call to the next. Throws as memberText does when the member is
// missing.
#include "engine/net/json_text.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace room {

inline std::string_view memberView(const nlohmann::json& p, const char* name, std::string& scratch) {
    if (p.is_object())
        if (auto it = p.find(name); it != p.end() && it->is_string()) return it->get_ref<const std::string&>();
    scratch = engine::net::memberText(p, name);
    return scratch;
}

} // namespace room
