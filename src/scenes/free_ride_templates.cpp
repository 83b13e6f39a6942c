#include "scenes/free_ride_templates.hpp"

#include "engine/anim/animator.hpp"
#include "engine/core/assert.hpp"
#include "engine/mesh/mesh_components.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/ui/minimap.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "freeride/barrage_item.hpp"
#include "freeride/free_motion_player_ctrl.hpp"
#include "freeride/player_race_result.hpp"
#include "scenes/model_kinds.hpp"
#include "scenes/rider_parts.hpp"
#include "session/rider_kinds.hpp"

#include <stdexcept>
#include <string>
#include "scenes/screen_kit.hpp"

namespace scenes {

using engine::Color;
using engine::Vec3;


namespace {

// The body of each rider kind's template, by the template path of its row in
// session/rider_kinds.cpp (which holds its camera).
struct RiderLook {
    std::string_view path;
    Model model;
    // The child that carries the model, its material names and which one the outfit dresses.
    std::vector<const char*> bodyPath;
    std::vector<const char*> materials;   // the outfit's is found by freeride::dress
    float tagHeight;
};

// Every free-ride rider is turned about by 180 degrees each frame, so the models face the
// other way.
const RiderLook kRiders[] = {
    {"Prefabs/FreeRide/Bike", Model::BikeRider, {"Character", "Cyclist_Mesh", "Cyclist_body"}, {"Jersey", "Skin", "Bike"}, 2.5f},
    {"Prefabs/FreeRide/Rower", Model::BoatRower, {"Male"}, {"Hull", "Oars", "Skin", "Shirt"}, 1.9f},
    {"Prefabs/FreeRide/Runner", Model::Runner, {"Male_01"}, {"Shirt", "Skin"}, 2.3f},
};

const RiderLook& lookOf(const session::RiderKind& kind) {
    const RiderLook* found = nullptr;
    for (const RiderLook& look : kRiders)
        if (look.path == kind.templatePath) found = &look;
    // Every kind has a body here: a row without one is a slip in one of the two tables.
    RIDE_ASSERT(found);
    if (!found) throw std::logic_error("no rider body for template " + std::string(kind.templatePath));
    return *found;
}

// Body and accent of each outfit; 4 is a spare that nobody wears.
const std::uint32_t kOutfits[9][2] = {
    {0xe63b2e, 0x1c1c1c}, {0x2f7de1, 0xf2f2f2}, {0xf2b705, 0x1c1c1c}, {0x38b255, 0x163d1f}, {0x808080, 0x303030},
    {0x9b4dca, 0xf2f2f2}, {0xff7a1a, 0x1c1c1c}, {0x14b8c4, 0x0d3b40}, {0xe84a8a, 0x3a0d20},
};

void buildRider(engine::World& w, engine::Object& root, const session::RiderKind& kind) {
    const RiderLook& look = lookOf(kind);
    auto& follower = root.add<engine::PathFollower>();
    follower.speed = 25 * 0.45f;   // a new copy rides at a steady 25 km/h until its rider reports
    root.add<engine::Animator>().setFloat("Speed", follower.speed);
    root.add<engine::MinimapMarker>().on = false;
    auto& ctrl = root.add<freeride::FreeMotionPlayerCtrl>();

    engine::Object* at = &root;
    for (const char* part : look.bodyPath) at = &w.create(part, at);
    auto& model = at->add<engine::ModelView>();
    model.kind = kindOf(look.model);
    model.yawOffset = 180;
    // The model is built in code; its renderer holds the materials, one of them the outfit.
    auto& renderer = at->add<engine::MeshRenderer>();
    for (const char* m : look.materials) renderer.materials.push_back(std::make_shared<engine::Material>(engine::Material{m, {}, nullptr}));

    addTagAndCamera(w, root, look.tagHeight, "", kind.firstView.pos, kind.firstView.yaw).tag = "MainCamera";

    auto& avatar = w.create("Avatar", &root);
    avatar.add<engine::SpriteRenderer>();
    ctrl.avator = &avatar;
}

void buildRankItem(engine::World& w, engine::Object& root) {
    auto& hit = root.add<engine::Button>();
    place(hit, {0.5f, 1, 0, 0, 440, 50, 0.5f, 1});
    hit.color = Color{0, 0, 0, 0};
    hit.operation = "showMe";
    auto& e = root.add<freeride::PlayerRaceResult>();
    e.background = &image(w, root, "Background", {}, "");
    e.background->stretch = true;   // behind the whole entry
    e.background->color = Color::rgb(0x000000);
    e.index = &label(w, root, "Index", {0, 0.5f, 12, 0, 48, 44, 0, 0.5f}, "", 26);
    e.avator = &image(w, root, "Avatar", {0, 0.5f, 66, 0, 40, 40, 0, 0.5f}, "avatar");
    e.nickName = &lineLabel(w, root, "NickName", {0, 0.5f, 114, 0, 196, 44, 0, 0.5f}, "", 24, engine::TextAlign::Left);
    e.userDistance = &lineLabel(w, root, "Distance", {1, 0.5f, -16, 0, 110, 44, 1, 0.5f}, "00.00", 26, engine::TextAlign::Right);
}

void buildBarrageItem(engine::World& w, engine::Object& root) {
    auto& bg = root.add<engine::Panel>();
    // Anchored at the centre of the flying area, the item's left edge at its x: it enters
    // from beyond the right edge.
    place(bg, {0.5f, 0.5f, 0, 0, 100, 80, 0, 0.5f});
    bg.color = Color::rgb(0x000000, 0.45f);
    // The bar is drawn around the text, not over the item's rectangle: that is sized by a rule
    // of characters, twice a Latin line's width.
    root.add<engine::FitToText>().padding = 18;
    auto& item = root.add<freeride::BarrageItem>();
    item.bandBottom = kBarrageBand.bottom;
    item.bandTop = kBarrageBand.top;
    // The line keeps to one row across its whole item (sized from the text, two half-widths a
    // character), so a Chinese line does not break into a stack of short rows; it starts at the
    // item's left edge, where its bar does.
    lineLabel(w, root, "Text", {0.5f, 0.5f, 0, 0, 100, 60}, "", 40, engine::TextAlign::Left).stretch = true;
}

} // namespace

void addFreeRideTemplates(engine::World& w) {
    for (const session::RiderKind& kind : session::allRiderKinds())
        w.addTemplate(std::string(kind.templatePath), [&kind](engine::World& world, engine::Object& root) { buildRider(world, root, kind); });
    w.addTemplate("Prefabs/FreeRide/RankItem", buildRankItem);
    w.addTemplate("Prefabs/FreeRide/BarrageItem", buildBarrageItem);
}

std::vector<const engine::Object*> freeRideRiderTemplates(engine::World& w) {
    std::vector<const engine::Object*> out;
    for (const session::RiderKind& kind : session::allRiderKinds()) out.push_back(w.loadTemplate(kind.templatePath));
    return out;
}

const engine::Object* freeRideRankItem(engine::World& w) { return w.loadTemplate("Prefabs/FreeRide/RankItem"); }
const engine::Object* freeRideBarrageItem(engine::World& w) { return w.loadTemplate("Prefabs/FreeRide/BarrageItem"); }

const std::vector<std::shared_ptr<const engine::image::Texture>>& freeRideCoats() {
    static const auto coats = [] {
        std::vector<std::shared_ptr<const engine::image::Texture>> out;
        for (const auto& o : kOutfits) {
            auto t = std::make_shared<engine::image::Texture>();
            t->width = 2;
            t->height = 1;
            for (std::uint32_t c : o)
                for (int shift : {16, 8, 0}) t->rgba.push_back(std::uint8_t((c >> shift) & 255));
            // RGBA: put the alpha after each colour.
            t->rgba = {t->rgba[0], t->rgba[1], t->rgba[2], 255, t->rgba[3], t->rgba[4], t->rgba[5], 255};
            out.push_back(std::move(t));
        }
        return out;
    }();
    return coats;
}

} // namespace scenes
