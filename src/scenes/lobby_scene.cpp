/*
 * Builds two scenes in code, the lobby and the loading screen for the free ride, and registers
 * them by name together with the template for a waiting-room row. The lobby builder first sets up
 * the 3D background, whose camera object also carries the waiting-room controller, then lays the
 * panels on one canvas and hands their objects to the controllers as pointers. Buttons carry an
 * operation name as a string and a target object, so renaming a handler means changing the string
 * here too. The row template has to be registered before the lobby is built, because the builder
 * loads it.
 */
#include "scenes/lobby_scene.hpp"

#include "engine/ui/vertical_layout.hpp"
#include "engine/view/view_hints.hpp"
#include "engine/world/world.hpp"
#include "pk/app_loading.hpp"
#include "pk/lobby_broad_message.hpp"
#include "pk/lobby_ctrl.hpp"
#include "pk/lobby_room_item.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/sheet_item.hpp"
#include "scenes/loading_scenes.hpp"
#include "scenes/model_kinds.hpp"
#include "scenes/screen_kit.hpp"
#include "session/loading.hpp"

namespace scenes {

using engine::Color;

namespace {

const Color kPanel = Color::rgb(0x0b1a2e, 0.78f);
const Color kDim = Color::rgb(0xb8c4d6);
// Used both to register the row template and to load it, so the two paths cannot drift apart.
constexpr const char* kSheetTemplate = "Prefabs/Lobby/Sheet";

// The head-to-head rooms: object name (the room's name on the server) and caption.
struct RoomRow { const char* name; const char* caption; };
constexpr RoomRow kRooms[] = {{"room1", "Room 1"}, {"room2", "Room 2"}, {"room3", "Room 3"}, {"room4", "Room 4"}};
// The free-ride room buttons: object name and the JoinHome argument.
struct FreeRoomRow { const char* name; const char* caption; const char* argument; };
constexpr FreeRoomRow kFreeRooms[] = {
    {"freeRoom1", "Free ride 1", "1"}, {"freeRoom2", "Free ride 2", "2"}, {"freeRoom3", "Free ride 3", "3"}, {"freeRoom4", "Free ride 4", "4"}};
// The vehicle in the background and the props around it.
struct Prop { Model kind; float x, z, yaw, scale; std::uint32_t colour; };
// Columns are model, x, z, yaw in degrees, scale and 0xRRGGBB colour; the height is 0 throughout.
// The rock at z 9 and the last tree at z 11 start behind the camera, which stands at z 7.5 and
// looks towards negative z.
constexpr Prop kProps[] = {
    {Model::Cone, 3.5f, 2.5f, 0, 1, 0xff7a30}, {Model::Cone, -3.5f, 2.5f, 0, 1, 0xff7a30}, {Model::Flag, 0, -5, 0, 1.2f, 0xffffff},
    {Model::Tree, 9, -8, 30, 1.4f, 0x3f7f3a},  {Model::Tree, -10, -7, 80, 1.6f, 0x3f7f3a}, {Model::House, -16, -18, 20, 1.3f, 0xd0c0a0},
    {Model::Tower, 18, -20, 0, 1.2f, 0xa0a8b8}, {Model::Rock, 6, 9, 10, 1, 0x808080},      {Model::Tree, -7, 11, 140, 1.2f, 0x3f7f3a},
};

// A row is 620 wide for a list of 660, which leaves 20 on either side when centred. The name
// starts empty; sheetItem holds pointers to the avatar and the name, so filling a row needs no
// search by object name.
void addSheetTemplate(engine::World& w) {
    w.addTemplate(kSheetTemplate, [](engine::World& world, engine::Object& root) {
        auto& bg = root.add<engine::Panel>();
        place(bg, {0.5f, 1, 0, 0, 620, 70, 0.5f, 1});
        bg.color = Color::rgb(0x1c3354, 0.9f);
        auto& sheet = root.add<pk::sheetItem>();
        sheet.avatar = &image(world, root, "avatar", {0, 0.5f, 24, 0, 56, 56, 0, 0.5f}, "avatar");
        sheet.nickName = &lineLabel(world, root, "nickName", {0, 0.5f, 96, 0, 500, 56, 0, 0.5f}, "", 30, engine::TextAlign::Left);
    });
}

// Hands the waiting-room controller back through `controller`, because it lives on the camera made
// here while its panels are built later. On return only its vehicle and camera are set.
void buildBackground(engine::World& w, pk::pkControlCamera*& controller) {
    auto& garage = w.create("Garage");
    auto& look = garage.add<engine::SceneLook>();
    look.skyTop = Color::rgb(0x20324f);
    look.skyHorizon = Color::rgb(0x8fb6e0);
    look.ground = Color::rgb(0x4f6e3a);
    look.groundSize = 200;
    auto& vehicle = w.create("vehicleRoot", &garage);
    auto& bike = vehicle.add<engine::ModelView>();
    bike.kind = kindOf(Model::BikeRider);
    bike.color = Color::rgb(0xe63b2e);
    bike.scale = 1.4f;
    for (const Prop& p : kProps) {
        auto& o = w.create("Prop", &garage);
        o.setLocalPosition({p.x, 0, p.z});
        o.setLocalRotation(engine::fromEuler({0, p.yaw, 0}));
        auto& m = o.add<engine::ModelView>();
        m.kind = kindOf(p.kind);
        m.scale = p.scale;
        m.color = Color::rgb(p.colour);
    }
    auto& cam = w.create("Main Camera");
    cam.tag = "MainCamera";
    cam.setLocalPosition({0, 2.6f, 7.5f});
    // The position must be set first, since the direction is taken from it: (0, 1, 0) - (0, 2.6,
    // 7.5) = (0, -1.6, -7.5), a slight look down at a point one unit above the vehicle's origin.
    cam.setLocalRotation(engine::lookRotation(engine::Vec3{0, 1, 0} - cam.localPosition()));
    auto& view = cam.add<engine::Camera>();
    view.fieldOfView = 60;
    controller = &cam.add<pk::pkControlCamera>();
    controller->vehicleRoot = &vehicle;
    controller->mainCamera = &view;
}

// The tap targets the row object, not the button's own, because the row carries the lobbyRoomItem
// with the room name. `y` is the row's top edge measured from the top of the parent, so it is
// negative.
engine::Object& roomButton(engine::World& w, engine::Object& parent, const RoomRow& r, float y) {
    auto& o = w.create(r.name, &parent);
    auto& frame = o.add<engine::Panel>();
    place(frame, {0.5f, 1, 0, y, 560, 96, 0.5f, 1});
    frame.color = Color::rgb(0x13243d, 0.9f);
    o.add<pk::lobbyRoomItem>().roomName = r.name;
    label(w, o, "Name", {0, 0.5f, 30, 0, 260, 60, 0, 0.5f}, r.caption, 34).align = engine::TextAlign::Left;
    auto& b = w.create("Button", &o);
    auto& tap = b.add<engine::Button>();
    place(tap, {1, 0.5f, -24, 0, 200, 70, 1, 0.5f});
    // The tap area is fully transparent and the Image below paints the blue. Both use the same
    // rectangle, so resize them together or the visible button and the area that answers will
    // differ.
    tap.color = Color{0, 0, 0, 0};
    tap.target = &o;
    tap.operation = "isCanjoinRoom";
    auto& img = b.add<engine::Image>();
    place(img, {1, 0.5f, -24, 0, 200, 70, 1, 0.5f});
    // These are the fractions of 255 for the colour 12, 83, 229.
    img.color = Color{0.047058824f, 0.3254902f, 0.8980392f, 1};
    label(w, b, "Text", {0.5f, 0.5f, 0, 0, 200, 70}, "加入", 30);
    return o;
}

void buildLobby(engine::World& w) {
    // Filled in by buildBackground; it has to be set before the waiting room further down, which
    // reads it for the leave button and the panel fields.
    pk::pkControlCamera* waiting = nullptr;
    buildBackground(w, waiting);

    auto& c = canvas(w);
    // Carries both lobby controllers and is the target of the free-ride, registration and back
    // buttons, so their operations are looked for here.
    auto& manager = w.create("LobbyManager");
    auto& broad = manager.add<pk::LobbyBroadMessage>();
    auto& ctl = manager.add<pk::LobbyCtrl>();

    label(w, c, "Title", {0.5f, 1, 0, -60, 1200, 80}, "Head-to-head lobby", 54);

    // The head-to-head rooms, left.
    auto& rooms = panel(w, c, "RoomContent", {0, 1, 60, -150, 620, 560, 0, 1}, kPanel);
    label(w, rooms, "title", {0.5f, 1, 0, -40, 560, 50}, "Race rooms", 32, kDim);
    // Rows are 96 high at a step of 112, so 16 stays free between them. The tops lie at -90, -202,
    // -314 and -426, and the last row ends at -522 inside the 560 panel; a fifth would not fit.
    for (std::size_t i = 0; i < std::size(kRooms); ++i) roomButton(w, rooms, kRooms[i], -90 - 112 * float(i));
    broad.RoomContent = &rooms;

    // The free-ride rooms, right.
    auto& free = panel(w, c, "FreeRooms", {1, 1, -60, -150, 420, 420, 1, 1}, kPanel);
    label(w, free, "title", {0.5f, 1, 0, -40, 380, 50}, "Free ride", 32, kDim);
    // The buttons are 64 high at a step of 80. The fourth starts at -330 and ends at -394, inside
    // the 420 panel.
    for (std::size_t i = 0; i < std::size(kFreeRooms); ++i) {
        auto& b = button(w, free, kFreeRooms[i].name, {0.5f, 1, 0, -90 - 80 * float(i), 340, 64, 0.5f, 1}, kFreeRooms[i].caption, "", "JoinHome");
        b.target = &manager;
        b.argument = kFreeRooms[i].argument;
    }

    // Race notice and registration, right below.
    auto& notice = panel(w, c, "RaceNotice", {1, 1, -60, -600, 420, 200, 1, 1}, kPanel);
    auto& regular = label(w, notice, "RegularTimePanel", {0.5f, 0.83f, 0, 0, 400, 40, 0.5f, 0.5f}, "Weekly race: Sunday 20:00", 24, kDim).object();
    auto& begin = label(w, notice, "BeginRace", {0.5f, 0.64f, 0, 0, 400, 40, 0.5f, 0.5f}, "Registration is open", 24).object();
    // Shares its rectangle with the "Registration is open" line, so only one of the two may be
    // active at a time; this one starts hidden.
    auto& watch = label(w, notice, "WatchRace", {0.5f, 0.64f, 0, 0, 400, 40, 0.5f, 0.5f}, "The race is on: watch it", 24).object();
    watch.setActive(false);
    auto& cut = label(w, notice, "CutDownPanel", {0.5f, 0.46f, 0, 0, 400, 36, 0.5f, 0.5f}, "Starting soon", 22, kDim).object();
    auto& signup = button(w, notice, "ApplySignupBtn", {0.5f, 0.17f, 0, 0, 260, 56, 0.5f, 0.5f}, "Register", "", "eventRegistration");
    signup.target = &manager;
    signup.object().add<engine::Image>().color = Color{0, 0, 0, 0};
    ctl.ApplySignupBtn = &signup.object();
    ctl.RegularTimePanel = &regular;
    ctl.BeginRace = &begin;
    ctl.WatchRace = &watch;
    ctl.CutDownPanel = &cut;

    // The way back to the host.
    button(w, c, "backBtn", {0, 0, 60, 50, 220, 70, 0, 0}, "Back", "", "goToAPP").target = &manager;

    // The crowded tip.
    auto& tips = panel(w, c, "LobbyTips", {0.5f, 0.5f, 0, 0, 720, 100}, Color::rgb(0x000000, 0.75f));
    label(w, tips, "Text", {0.5f, 0.5f, 0, 0, 700, 80}, "", 34);
    tips.setActive(false);
    ctl.LobbyTips = &tips;

    // The waiting room, over everything, hidden until admission. Modal: while the user is a
    // member of a room, the other rooms, the free ride and the way back are out of reach; its
    // own "Leave" is the way out.
    // Opaque, over a dim of the whole lobby (the renderer's for a modal panel): on a narrow
    // screen it covers part of the side panels, and nothing of them may read through it.
    auto& room = panel(w, c, "lobbyRoomPanel", {0.5f, 0.5f, 0, 0, 760, 640}, Color::rgb(0x0b1a2e, 1));
    room.get<engine::Panel>()->modal = true;
    label(w, room, "title", {0.5f, 1, 0, -50, 700, 60}, "Waiting room", 40);
    label(w, room, "hint", {0.5f, 1, 0, -100, 700, 40}, "The race starts when five riders are in", 24, kDim);
    auto& scroll = panel(w, room, "RoomSheet", {0.5f, 1, 0, -140, 660, 380, 0.5f, 1}, Color::rgb(0x000000, 0.2f));
    auto& content = w.create("Content", &scroll);
    auto& stack = content.add<engine::VerticalLayout>();
    // With 76 as the step between rows of 70, five riders need 6 + 4 * 76 + 70 = 380, exactly the
    // height of the list.
    stack.spacing = 76;
    stack.top = -6;
    // Targets the camera object, where the waiting-room controller sits, unlike the other lobby
    // buttons that go to the manager.
    button(w, room, "leaveBtn", {0.5f, 0, 0, 40, 260, 70, 0.5f, 0}, "Leave", "", "backToLobby").target = &waiting->object();
    room.setActive(false);
    waiting->lobbyRoomPanel = &room;
    // Both fields point at the same container, the one with the layout, so rows parented through
    // either are stacked.
    waiting->RoomPlayerPanel = &content;
    waiting->sheetCotent = &content;
    waiting->RoomPlayerItem = w.loadTemplate(kSheetTemplate);
    // This one gets the outer list panel, not the "Content" object inside it that the camera's
    // controller holds.
    broad.RoomSheet = &scroll;
    addLogout(w);
}

void buildAppLoading(engine::World& w) {
    auto& bar = loadingScreen(w, "Opening the free ride");
    auto& ctl = w.create("AppLoading");
    ctl.add<pk::AppLoading>();   // names the free-ride scene before the load starts
    ctl.add<session::LoadingScene>().loadingSlider = &bar;
}

} // namespace

// The builders are only stored here under their scene names. The lobby's loads the row template,
// so that registration has to be in place before the scene is opened.
void addLobbyScenes(engine::World& w) {
    addSheetTemplate(w);
    w.scenes().add("Lobby", buildLobby);
    w.scenes().add("AppLoading", buildAppLoading);
}

} // namespace scenes
