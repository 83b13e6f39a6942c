#pragma once
// The ranking panel's rows in rank order: the entries the latest ranking step numbered, by
// their numbers, so the rows read 1, 2, 3 from the top however the entries stand between two
// steps (a step numbers them before its exchange pass). A lone entry is first by itself. Until
// a step has numbered them no row shows. Only what is shown changes: the entries keep the
// order the ranking works on.
#include "engine/world/behaviour.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace freeride {

class RankRows : public engine::Cloneable<RankRows> {
public:
    // Lays the rows out again from the entries' numbers; the ranking step calls it.
    void arrange();
    void start() override { arrange(); }
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "RankRows"; }

private:
    std::vector<std::pair<int, std::uint32_t>> ranked_;   // number, entry
};

} // namespace freeride
