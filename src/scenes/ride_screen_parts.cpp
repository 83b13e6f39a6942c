/*
 * Builds the widgets that ride screens have in common and returns them as small structs of plain
 * pointers, which a screen then hands to its controller. The pieces are independent of each other
 * and can be built in any order, but each needs its parent or canvas to exist. Parts that wait for
 * an event are created hidden, and nothing here shows them again: that is left to whoever holds
 * the pointers. Buttons are bound to an object passed in, which has to answer the operation names
 * given to them.
 */
#include "scenes/ride_screen_parts.hpp"

#include "scenes/countdown_display.hpp"

namespace scenes {

using engine::Color;
using engine::TextAlign;

namespace {

// Column centres as fractions of the panel's width: on 640 they fall at about 107, 320 and 533.
// Each column is about 213 wide, so the 200-wide labels leave some 13 between neighbours.
constexpr float kLeft = 1.f / 6, kMiddle = 0.5f, kRight = 5.f / 6;   // the readings' columns
constexpr float kValueRow = 0.72f, kUnitRow = 0.45f, kSmallRow = 0.15f;

} // namespace

// Clearing the name leaves the object as the only target, so no lookup by name can compete with
// it. The same button comes back so that calls can be chained.
engine::Button& bind(engine::Button& b, engine::Object& target) {
    b.target = &target;
    b.targetName.clear();
    return b;
}

Readings readingsPanel(engine::World& w, engine::Object& parent, const ReadingNames& names) {
    Readings r;
    auto& read = panel(w, parent, "Readings", {0, 1, 30, -30, 640, 300, 0, 1}, kPanelColour);
    r.panel = &read;
    // Speed, distance and the clock across the top; each column is a third of the panel.
    r.speed = &lineLabel(w, read, "playerSpeed", {kLeft, kValueRow, 0, 0, 200, 90, 0.5f, 0.5f}, "0", 64);
    r.speedUnit = &lineLabel(w, read, "kmhUnit", {kLeft, kUnitRow, 0, 0, 200, 40, 0.5f, 0.5f}, "Mph", 26, TextAlign::Center, kDimText);
    r.distance = &lineLabel(w, read, "distance", {kMiddle, kValueRow, 0, 0, 200, 70, 0.5f, 0.5f}, "0", 52);
    r.distanceUnit = &lineLabel(w, read, "kmUnit", {kMiddle, kUnitRow, 0, 0, 200, 40, 0.5f, 0.5f}, "Miles", 26, TextAlign::Center, kDimText);
    // Hours:minutes ending just right of the column's middle, the seconds smaller after them.
    r.time = &lineLabel(w, read, "time", {kRight, kValueRow, 38, 0, 150, 70, 1, 0.5f}, "00:00", 46, TextAlign::Right);
    // The clock's box ends 38 right of the column centre and this one starts at 44, a gap of 6.
    // Its far edge is about 533 + 44 + 56 = 633, just inside the 640 panel, so there is little
    // room for a larger size.
    r.seconds = &lineLabel(w, read, names.seconds, {kRight, kValueRow, 44, -6, 56, 50, 0, 0.5f}, "00", 30, TextAlign::Left, kDimText);
    lineLabel(w, read, "timeTitle", {kRight, kUnitRow, 0, 0, 200, 40, 0.5f, 0.5f}, "Time", 26, TextAlign::Center, kDimText);
    // Calories and cadence along the bottom, each under its title; the heart rate at the right.
    lineLabel(w, read, "calorieTitle", {kLeft, kSmallRow, 0, 30, 200, 30, 0.5f, 0.5f}, "Calories", 22, TextAlign::Center, kDimText);
    r.calorie = &lineLabel(w, read, "calorie", {kLeft, kSmallRow, 0, -6, 200, 50, 0.5f, 0.5f}, "0", 36);
    lineLabel(w, read, "cadenceTitle", {kMiddle, kSmallRow, 0, 30, 200, 30, 0.5f, 0.5f}, names.cadenceTitle, 22, TextAlign::Center, kDimText);
    r.cadence = &lineLabel(w, read, names.cadence, {kMiddle, kSmallRow, 0, -6, 200, 50, 0.5f, 0.5f}, "0", 36);
    auto& hr = panel(w, read, "heartRate", {kRight, kSmallRow, 0, 0, 170, 76, 0.5f, 0.5f}, Color::rgb(0x7a1f2b, 0.8f));
    // The picture and the value below are children of this panel, so they appear and vanish with
    // it.
    hr.setActive(false);
    r.heartRate = &hr;
    image(w, hr, "heart", {0, 0.5f, 16, 0, 36, 36, 0, 0.5f}, "heart");
    r.heartRateValue = &lineLabel(w, hr, "heartRateValue", {1, 0.5f, -12, 0, 100, 50, 1, 0.5f}, "0", 34);
    return r;
}

Counter strokeCounter(engine::World& w, engine::Object& parent) {
    Counter c;
    // The readings end 330 below the top edge, so this starts 15 under them. The head-to-head
    // screen puts its back button in the same area; a screen wanting both has to move one.
    auto& counts = panel(w, parent, "countsPanel", {0, 1, 30, -345, 300, 80, 0, 1}, kPanelColour);
    counts.setActive(false);
    c.panel = &counts;
    lineLabel(w, counts, "countsTitle", {0, 0.5f, 20, 0, 140, 40, 0, 0.5f}, "Strokes", 24, TextAlign::Left, kDimText);
    c.value = &lineLabel(w, counts, "countsText", {1, 0.5f, -20, 0, 130, 60, 1, 0.5f}, "0", 40, TextAlign::Right);
    return c;
}

// On a 1080-high screen the panel spans about 630 to 710 from the bottom, 40 below the readings
// panel's lower edge at 750. The text starts empty, so set it before showing the panel.
Notice notice(engine::World& w, engine::Object& canvas) {
    Notice n;
    // Below the corner panels' reach on the narrowest screen, above the world's middle.
    auto& tips = panel(w, canvas, "Tips", {0.5f, 0.62f, 0, 0, 520, 80, 0.5f, 0.5f}, Color::rgb(0x000000, 0.7f));
    tips.setActive(false);
    n.panel = &tips;
    n.text = &label(w, tips, "TipsContent", {0.5f, 0.5f, 0, 0, 500, 70, 0.5f, 0.5f}, "", 32);
    return n;
}

// The title is empty until the holder of the struct fills it. Both buttons send to the canvas, so
// its controller must answer confirmOp as well as "hideExitGame".
Question exitQuestion(engine::World& w, engine::Object& canvas, const char* confirmOp) {
    Question q;
    auto& toast = panel(w, canvas, "exitGameToast", {0.5f, 0.5f, 0, 0, 760, 320, 0.5f, 0.5f}, Color::rgb(0x0b1a2e, 0.95f));
    toast.setActive(false);
    q.panel = &toast;
    q.title = &label(w, toast, "toastTitle", {0.5f, 0.68f, 0, 0, 700, 100, 0.5f, 0.5f}, "", 36);
    bind(button(w, toast, "confirmBtn", {0.3f, 0.22f, 0, 0, 220, 70, 0.5f, 0.5f}, "Exit", "", confirmOp), canvas);
    bind(button(w, toast, "cancelBtn", {0.7f, 0.22f, 0, 0, 220, 70, 0.5f, 0.5f}, "Keep riding", "", "hideExitGame"), canvas);
    return q;
}

RecordPanel recordPanel(engine::World& w, engine::Object& canvas, const char* avatarName, const char* nameName) {
    RecordPanel r;
    auto& rec = panel(w, canvas, "endRecordPanel", {0.5f, 0.5f, 0, 0, 760, 640, 0.5f, 0.5f}, Color::rgb(0x0b1a2e, 0.92f));
    rec.setActive(false);
    r.panel = &rec;
    r.avatar = &image(w, rec, avatarName, {0.5f, 0.84f, 0, 0, 140, 140, 0.5f, 0.5f}, "avatar");
    r.name = &lineLabel(w, rec, nameName, {0.5f, 0.66f, 0, 0, 680, 56, 0.5f, 0.5f}, "", 38);
    // Four cells, two by two: a title over its value, the unit after the value.
    struct Cell { const char* title; engine::Label** value; engine::Label** unit; const char* unitText; };
    // The time is hours and minutes: "00:02" after 2 minutes 51 seconds, so it says so.
    engine::Label* timeUnit = nullptr;
    // Each row stores the addresses of the fields to fill, so one loop can set them all. They
    // point into the local r and timeUnit and must not be kept past this function. Calories has a
    // null unit, which selects the centred layout below.
    const Cell cells[4] = {{"Time", &r.time, &timeUnit, "h:min"}, {"Average speed", &r.speed, &r.speedUnit, "Mph"},
                           {"Calories", &r.calorie, nullptr, ""}, {"Distance", &r.distance, &r.distanceUnit, "Miles"}};
    for (int i = 0; i < 4; ++i) {
        // Cells fill row by row: 0 is upper left, 1 upper right, 2 lower left and 3 lower right.
        // Cell 2, for instance, gets x = 0.28 and y = 0.29.
        const float x = i % 2 ? 0.72f : 0.28f, y = i < 2 ? 0.48f : 0.29f;
        const std::string n = std::to_string(i);
        lineLabel(w, rec, "title" + n, {x, y, 0, 34, 320, 36, 0.5f, 0.5f}, cells[i].title, 24, TextAlign::Center, kDimText);
        // Without a unit the value is centred on the cell. With one, the value ends 40 right of
        // the centre and the unit starts at 48, so the gap stays 8 however many digits are shown.
        if (!cells[i].unit) {
            *cells[i].value = &lineLabel(w, rec, "value" + n, {x, y, 0, -10, 300, 56, 0.5f, 0.5f}, "0", 40);
            continue;
        }
        *cells[i].value = &lineLabel(w, rec, "value" + n, {x, y, 40, -10, 190, 56, 1, 0.5f}, "0", 40, TextAlign::Right);
        *cells[i].unit = &lineLabel(w, rec, "unit" + n, {x, y, 48, -14, 110, 40, 0, 0.5f}, cells[i].unitText, 24, TextAlign::Left, kDimText);
    }
    return r;
}

TwoPictureButton twoPictureButton(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                                  engine::Object& target, const char* op, const char* onSprite, const char* offSprite) {
    TwoPictureButton t;
    t.button = &bind(button(w, parent, name, p, "", "", op), target);
    t.on = &image(w, t.button->object(), onSprite, {0.5f, 0.5f, 0, 0, 44, 44, 0.5f, 0.5f}, onSprite).object();
    t.off = &image(w, t.button->object(), offSprite, {0.5f, 0.5f, 0, 0, 44, 44, 0.5f, 0.5f}, offSprite).object();
    // Only the starting state is set here. A press just sends op, so its receiver has to swap the
    // two pictures.
    t.off->setActive(false);
    return t;
}

// The music panel's arrow sits 230 to 320 from the right edge, 20 to 80 up; its panel opens
// above 120.
Place muteButtonPlace() { return {1, 0, -340, 20, 80, 60, 1, 0}; }
// Measured from the right edge, this covers 430 to 510 and the mute button 340 to 420, leaving 10
// between them and 20 between mute and the arrow.
Place connectionButtonPlace() { return {1, 0, -430, 20, 80, 60, 1, 0}; }

engine::Object& countdown(engine::World& w, engine::Object& canvas, const char* name) {
    auto& cd = w.create(name, &canvas);
    cd.setActive(false);
    auto& number = label(w, cd, "count", {0.5f, 0.55f, 0, 0, 400, 240, 0.5f, 0.5f}, "3", 200);
    cd.add<CountdownDisplay>().label = &number;
    return cd;
}

} // namespace scenes
