#pragma once
// The payload of an event sent again and again (a position or speed report): its members stay
// from one emit to the next and only their texts are written again, in the room the last texts
// left, so a steady stream of reports builds no new strings.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace room {

class KeptPayload {
public:
    // Members keep the order of their first setting.
    KeptPayload& set(const char* key, std::string_view text) {
        nlohmann::ordered_json& member = json_[key];
        if (member.is_string()) member.get_ref<std::string&>().assign(text);
        else member = std::string(text);
        return *this;
    }
    const nlohmann::ordered_json& json() const { return json_; }

private:
    nlohmann::ordered_json json_;
};

} // namespace room
