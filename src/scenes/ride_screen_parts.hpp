#pragma once
// The pieces every ride screen shares (the track race, the free ride, the head-to-head race):
// the readings panel, the notice, the exit question, the record panel, the mute and
// connection buttons and the countdown. Each returns the widgets its controller holds; the
// names of objects that a controller or a script finds by name are the caller's.
//
// Screens anchor to the window's edges and are laid out to fit the narrowest screen, 1440 x
// 1080 (engine/ui/screen_size.hpp): the corners hold panels, the middle stays for the world.
#include "scenes/screen_kit.hpp"

namespace scenes {

inline const engine::Color kPanelColour = engine::Color::rgb(0x0b1a2e, 0.72f);
inline const engine::Color kDimText = engine::Color::rgb(0xb8c4d6);

struct Readings {
    engine::Object* panel = nullptr;
    engine::Label *speed = nullptr, *speedUnit = nullptr, *distance = nullptr, *distanceUnit = nullptr;
    engine::Label *time = nullptr, *seconds = nullptr, *calorie = nullptr, *cadence = nullptr;
    engine::Object* heartRate = nullptr;   // hidden until a reading carries a heart rate
    engine::Label* heartRateValue = nullptr;
};
struct ReadingNames {
    const char* seconds = "secondText";
    const char* cadence = "cadence";
    const char* cadenceTitle = "Cadence";
};
// The machine's readings in three columns, at the top left of `parent`.
Readings readingsPanel(engine::World& w, engine::Object& parent, const ReadingNames& names);

// Hands the readings to a screen controller, whose fields carry the readings' usual names but
// for the seconds and the cadence, which differ by screen.
template <class C>
void holdReadings(C& c, const Readings& r, engine::Label* C::*seconds, engine::Label* C::*cadence) {
    c.playerSpeed = r.speed;
    c.kmhUnit = r.speedUnit;
    c.distance = r.distance;
    c.kmUnit = r.distanceUnit;
    c.time = r.time;
    c.*seconds = r.seconds;
    c.calorie = r.calorie;
    c.*cadence = r.cadence;
    c.heartRate = r.heartRate;
    c.heartRateValue = r.heartRateValue;
}

// The boat's stroke counter, under the readings; hidden.
struct Counter { engine::Object* panel = nullptr; engine::Label* value = nullptr; };
Counter strokeCounter(engine::World& w, engine::Object& parent);

// A short notice in the upper middle, over the world ("Tips"); hidden.
struct Notice { engine::Object* panel = nullptr; engine::Label* text = nullptr; };
Notice notice(engine::World& w, engine::Object& canvas);

// The exit question ("exitGameToast"): its title, a confirm button sending `confirmOp` to
// the canvas and a "keep riding" one sending "hideExitGame"; hidden.
struct Question { engine::Object* panel = nullptr; engine::Label* title = nullptr; };
Question exitQuestion(engine::World& w, engine::Object& canvas, const char* confirmOp);

// The end record panel ("endRecordPanel"): avatar, name and the four figures; hidden. Its
// buttons are the caller's, on the bottom row (`recordButtonRow` high).
struct RecordPanel {
    engine::Object* panel = nullptr;
    engine::Image* avatar = nullptr;
    engine::Label* name = nullptr;
    engine::Label *time = nullptr, *speed = nullptr, *calorie = nullptr, *distance = nullptr;
    engine::Label *speedUnit = nullptr, *distanceUnit = nullptr;
};
inline constexpr float kRecordButtonRow = 0.09f;
RecordPanel recordPanel(engine::World& w, engine::Object& canvas, const char* avatarName, const char* nameName);

// A button that shows one of two pictures (`on` shown, `off` hidden), sending `op` to `target`.
struct TwoPictureButton { engine::Button* button = nullptr; engine::Object *on = nullptr, *off = nullptr; };
TwoPictureButton twoPictureButton(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                                  engine::Object& target, const char* op, const char* onSprite, const char* offSprite);
// Where the race screens put their mute and connection buttons: bottom right, beside the
// music panel's arrow and under the panel's open place.
Place muteButtonPlace();
Place connectionButtonPlace();

// The 3-2-1 countdown, a big number in the middle, hidden until the race set-up shows it.
engine::Object& countdown(engine::World& w, engine::Object& canvas, const char* name);

// A button bound to `target` directly (the scene's own controller), not found by name.
engine::Button& bind(engine::Button& b, engine::Object& target);

} // namespace scenes
