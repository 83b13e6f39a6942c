/*
 * Registers and fetches the rider templates: five numbered players for each kind in one table of
 * looks. addRiderTemplates stores a builder per player, and riderTemplates later loads them by the
 * same path, so registration must come first. A new kind needs only a row in the table, as both
 * functions loop over it.
 */
#include "scenes/rider_templates.hpp"

#include "engine/anim/animator.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "race/play_ctrl.hpp"
#include "scenes/model_kinds.hpp"
#include "scenes/rider_parts.hpp"

namespace scenes {

using engine::Color;
using engine::Vec3;

namespace {

struct KindLook {
    RiderKind kind;
    const char* folder;
    Model model;
    float yawOffset;       // bike and boat riders are turned about by the race every frame
    Vec3 cameraPos;
    float cameraYaw;
    float tagHeight;
};

// Offset and camera go together. The bike and boat are turned by 180 in the race, and their offset
// of 180 brings the model round to 360, a full turn; their cameras sit at positive z, also turned
// 180. The runner has no turn, so its camera is at negative z with yaw 0.
constexpr KindLook kLooks[] = {
    {RiderKind::Bike, "Bike", Model::BikeRider, 180, {-0.05f, 2.18f, 4.77f}, 180, 2.4f},
    {RiderKind::Boat, "Boat", Model::BoatRower, 180, {0, 0.989f, 5.83f}, 180, 1.9f},
    {RiderKind::Running, "Running", Model::Runner, 0, {0, 2.8f, -5.8f}, 0, 2.3f},
};

// Indexed by k - 1, so player numbers must stay within 1 to 5; the loops below use the same limit.
const std::uint32_t kJerseys[5] = {0xe63b2e, 0x2f7de1, 0xf2b705, 0x38b255, 0x9b4dca};

// Gives, for example, "Prefabs/Riders/Bike/Player 1".
std::string templatePath(const KindLook& l, int k) { return std::string("Prefabs/Riders/") + l.folder + "/Player " + std::to_string(k); }

void buildRider(engine::World& w, engine::Object& root, const KindLook& look, int k) {
    auto& follower = root.add<engine::PathFollower>();
    follower.speed = 0;   // riders stand until the race sets their speed
    root.add<engine::Animator>().setFloat("Speed", 0);
    root.add<engine::Collider>().radius = 0.5f;
    root.add<engine::MinimapMarker>().on = false;
    root.add<race::playCtrl>();
    auto& model = root.add<engine::ModelView>();
    model.kind = kindOf(look.model);
    model.color = Color::rgb(kJerseys[k - 1]);
    model.yawOffset = look.yawOffset;

    addTagAndCamera(w, root, look.tagHeight, "Player " + std::to_string(k), look.cameraPos, look.cameraYaw);
}

} // namespace

// The builder captures look and k by value, so it stays valid after the loop has moved on.
void addRiderTemplates(engine::World& w) {
    for (const KindLook& look : kLooks)
        for (int k = 1; k <= 5; ++k)
            w.addTemplate(templatePath(look, k), [look, k](engine::World& world, engine::Object& root) { buildRider(world, root, look, k); });
}

// The result is in player order, so element 0 is Player 1; a kind absent from the table gives an
// empty list.
std::vector<const engine::Object*> riderTemplates(engine::World& w, RiderKind kind) {
    std::vector<const engine::Object*> out;
    for (const KindLook& look : kLooks)
        if (look.kind == kind)
            for (int k = 1; k <= 5; ++k) out.push_back(w.loadTemplate(templatePath(look, k)));
    return out;
}

} // namespace scenes
