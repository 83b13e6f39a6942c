#pragma once
// Reading room payloads the lenient way peers send them: a member is read as text whatever
// its JSON type (a string as its content, a number in plain decimal, a boolean as "True" or
// "False"); list events carry their array as the text of a JSON string.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

// Throws std::runtime_error naming the member when it is missing or not a scalar.
std::string memberText(const nlohmann::json& payload, std::string_view name);
// "true"/"false" in any letter case; throws otherwise.
bool memberBool(const nlohmann::json& payload, std::string_view name);
long long memberInt(const nlohmann::json& payload, std::string_view name);
float memberFloat(const nlohmann::json& payload, std::string_view name);
// The array held as text in the string member "data". Throws when "data" is missing, is
// not a string (an array in place is refused), or its text is not a JSON array.
nlohmann::json dataList(const nlohmann::json& payload);

} // namespace engine::net
