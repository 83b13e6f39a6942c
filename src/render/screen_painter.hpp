#pragma once
// The screen pass: every widget of every active canvas in its layout rectangle (panels,
// images, buttons, sliders as bars, input fields, labels, the minimap), riders' name tags over
// their heads, and the log's error lines in red at the top left of the safe area.
#include "render/camera_view.hpp"
#include "render/painter2d.hpp"
#include "render/scene_items.hpp"

#include <deque>
#include <string>

namespace engine { class Widget; class Panel; class Label; class Image; class Button; class InputField; class Slider; }

namespace render {

class ScreenPainter {
public:
    explicit ScreenPainter(Painter2D& p) : p_(p) {}
    // What moves with the world (sprites and name tags, under the widgets), then the widgets
    // of every canvas and the log's error lines over everything.
    void paintInWorld(const SceneItems& items, const CameraView& cam);
    // `time`: the module's, in seconds, for the caret's blink. Name tags are drawn after it
    // (paintInWorld), under what it records: the panels it drew hide the tags under them.
    void paintScreen(const SceneItems& items, const engine::Widget* pressed, const std::deque<std::string>& errorLines,
                     float time = 0);
    // What moves on the widgets (the minimaps' markers), over the widgets that paintScreen drew.
    void paintLive(const SceneItems& items);
    // What moves under the widgets in a band of its own (the chat lines), after paintInWorld:
    // drawn every frame apart from the widgets' picture, so lines flying leave it unchanged.
    void paintBands(const SceneItems& items, const engine::Widget* pressed);

private:
    void paintTree(const SceneItems& items, const engine::Object& o, const engine::Widget* pressed);
    // One look a widget kind (engine::WidgetKind).
    void paintPlain(const engine::Widget& w, const Rect& r, const engine::Widget* pressed);
    void paintPanel(const engine::Object& o, const engine::Panel& pn, const Rect& r);
    void paintLabel(const engine::Label& lb, const Rect& r);
    void paintImage(const engine::Object& o, const engine::Image& im, const Rect& r);
    void paintButton(const engine::Button& bt, const Rect& r, const engine::Widget* pressed);
    void paintInput(const engine::InputField& in, const Rect& r);
    void paintSlider(const engine::Slider& sl, const Rect& r);
    void paintMinimap(const SceneItems& items, const engine::Object& o, const Rect& r);
    void fittedBar(const engine::Object& o, const Rect& r, float padding, Color c);
    // What a name tag may not show through: the rectangles of the opaque widgets just drawn.
    void cover(const Rect& r, Color c) { if (c.a >= 0.5f) covers_.push_back(r); }
    bool covered(const Rect& box) const;
    void paintNameTags(const SceneItems& items, const CameraView& cam);
    void paintSprites(const SceneItems& items, const CameraView& cam);
    Painter2D& p_;
    std::vector<std::pair<float, const engine::Object*>> tags_;
    std::vector<std::pair<const engine::Object*, Rect>> liveMaps_;   // minimaps of the last paintScreen
    std::vector<Rect> covers_;   // of the last paintScreen
    std::vector<const engine::Object*> bands_;   // objects with ClipChildren met by the last paintScreen
    bool modalShown_ = false;    // a modal panel dims the whole screen: no tag shows
    bool inBand_ = false;        // painting a band's contents (paintBands)
    float time_ = 0;
};

} // namespace render
