#pragma once
// The screen pass: every widget of every active canvas in its layout rectangle (panels,
// images, buttons, sliders as bars, input fields, labels, the minimap), riders' name tags over
// their heads, and the log's error lines in red at the top left of the safe area.
#include "render/camera_view.hpp"
#include "render/painter2d.hpp"
#include "render/scene_items.hpp"

#include <deque>
#include <string>

namespace engine { class Widget; }

namespace render {

class ScreenPainter {
public:
    explicit ScreenPainter(Painter2D& p) : p_(p) {}
    // What moves with the world (sprites and name tags, under the widgets), then the widgets
    // of every canvas and the log's error lines over everything.
    void paintInWorld(const SceneItems& items, const CameraView& cam);
    void paintScreen(const SceneItems& items, const engine::Widget* pressed, const std::deque<std::string>& errorLines);
    // What moves on the widgets (the minimaps' markers), over the widgets that paintScreen drew.
    void paintLive(const SceneItems& items);
    // The moving widgets paintScreen passed over (engine::Widget::moving), to draw under the
    // others.
    void paintMoving(const SceneItems& items);

private:
    void paintTree(const SceneItems& items, const engine::Object& o, const engine::Widget* pressed, bool moving = false);
    void paintNameTags(const SceneItems& items, const CameraView& cam);
    void paintSprites(const SceneItems& items, const CameraView& cam);
    Painter2D& p_;
    std::vector<std::pair<float, const engine::Object*>> tags_;
    std::vector<std::pair<const engine::Object*, Rect>> liveMaps_;   // minimaps of the last paintScreen
    std::vector<const engine::Object*> moving_;                      // moving widgets of the last paintScreen
};

} // namespace render
