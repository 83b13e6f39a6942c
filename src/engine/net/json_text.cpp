/*
 * Reads payload members by turning them into text first and then parsing that text, so 5 and "5"
 * give the same result. memberText does the lookup and the conversion; the typed readers build on
 * it and differ in the parser they apply and the error they throw. dataList stands apart: it
 * parses a second JSON document out of a string member.
 */
#include "engine/net/json_text.hpp"

#include "engine/net/json_read.hpp"
#include "engine/util/text.hpp"

#include <stdexcept>

namespace engine::net {

std::string memberText(const nlohmann::json& p, std::string_view name) {
    if (!p.is_object()) throw std::runtime_error("payload is not an object");
    auto it = p.find(name);
    if (it == p.end()) throw std::runtime_error("member \"" + std::string(name) + "\" is missing");
    const auto& v = *it;
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
    if (v.is_number_float()) return text::number(v.get<double>());
    // Null, arrays and objects end here, so a member that is present but null fails too, with a
    // different message from a missing one.
    throw std::runtime_error("member \"" + std::string(name) + "\" is not a value");
}

bool memberBool(const nlohmann::json& p, std::string_view name) {
    auto t = memberText(p, name);
    auto v = text::parseBool(t);
    if (!v) throw std::runtime_error("member \"" + std::string(name) + "\" is not true or false: " + t);
    return *v;
}

long long memberInt(const nlohmann::json& p, std::string_view name) {
    auto t = memberText(p, name);
    auto v = text::parseInt(t);
    if (!v) throw std::runtime_error("member \"" + std::string(name) + "\" is not a whole number: " + t);
    return *v;
}

float memberFloat(const nlohmann::json& p, std::string_view name) {
    auto t = memberText(p, name);
    auto v = text::parseFloat(t);
    if (!v) throw std::runtime_error("member \"" + std::string(name) + "\" is not a number: " + t);
    return *v;
}

nlohmann::json dataList(const nlohmann::json& p) {
    // The presence check must come before p["data"]: on a const object that operator requires the
    // key to exist.
    if (!p.is_object() || !p.contains("data")) throw std::runtime_error("member \"data\" is missing");
    const auto& d = p["data"];
    if (!d.is_string()) throw std::runtime_error("member \"data\" must hold the text of an array");
    auto list = readJson(d.get<std::string>());
    // Text that does not parse is caught as a discarded value, and valid JSON of another type,
    // such as {"a":1}, is refused with the same message.
    if (list.is_discarded() || !list.is_array()) throw std::runtime_error("member \"data\" does not hold an array");
    return list;
}

} // namespace engine::net
