#pragma once
// Published-field helpers beside field<&T::m> for the members that are not plain values:
// labelField<&T::label>("name")  the label's text, "" without a label;
// shownField<&T::object>("name") whether the object shows, "True"/"False";
// listField<&T::list>("name")    the entries joined with ",".
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/behaviour.hpp"
#include "engine/world/object.hpp"

namespace engine {

template <auto M> constexpr Field labelField(std::string_view name) {
    return {name, [](const Behaviour& b) -> std::string {
                using T = typename MemberClass<decltype(M)>::type;
                const Label* l = static_cast<const T&>(b).*M;
                return l ? l->text : std::string();
            }};
}

template <auto M> constexpr Field shownField(std::string_view name) {
    return {name, [](const Behaviour& b) {
                using T = typename MemberClass<decltype(M)>::type;
                const Object* o = static_cast<const T&>(b).*M;
                return fieldText(o && o->activeInHierarchy());
            }};
}

template <auto M> constexpr Field listField(std::string_view name) {
    return {name, [](const Behaviour& b) {
                using T = typename MemberClass<decltype(M)>::type;
                return text::join(static_cast<const T&>(b).*M, [](const auto& v) { return fieldText(v); });
            }};
}

} // namespace engine
