#pragma once
// Draws one frame of a World into the current GL context: the 3D pass (offscreen, then
// stretched) and the screen pass in the 16:9 area of the drawable, black bars around it.
#include "render/painter2d.hpp"
#include "render/scene_items.hpp"
#include "render/screen_mapping.hpp"
#include "render/scaled_target.hpp"
#include "render/screen_painter.hpp"
#include "render/text_atlas.hpp"
#include "render/world_painter.hpp"

#include <deque>
#include <memory>
#include <string>

namespace engine { class Widget; }

namespace render {

class Renderer {
public:
    explicit Renderer(const Gl& gl);
    enum class InitFailure { None, Font, Shader };
    // Opens the font and builds the shaders; what failed, with why in `error`.
    InitFailure init(const std::string& fontFile, std::string& error);
    // Into `output`, a framebuffer of the view's size in pixels (0 is the default one), laid out
    // as `view` maps the screen onto it (its size and safe-area insets).
    // logLines: the log mirror's lines, drawn over everything. It reads the world and never
    // writes it.
    void draw(const engine::World& w, GLuint output, const ScreenMapping& view, const engine::Widget* pressed,
              const std::deque<std::string>& logLines);
    SceneItems& items() { return items_; }
    // The 3D pass's share of the window's width and height, 0.25 to 1 (the screen pass always
    // draws at full resolution).
    void setRenderScale(float scale);
    float renderScale() const { return renderScale_; }
    // The GL gave the last draw no offscreen target: its 3D pass drew without depth.
    bool drewWithoutDepth() const { return noTarget_; }

private:
    const Gl& gl_;
    TextAtlas atlas_;
    Painter2D painter_;
    WorldPainter world_;
    ScreenPainter screen_;
    SceneItems items_;
    ScaledTarget target_;
    ScaledTarget widgets_;   // a picture of the widgets, at the window's size
    bool widgetsShot_ = false;
    int widgetsW_ = 0, widgetsH_ = 0;
    GLuint output_ = 0;
    // Lays the recorded widgets over the window: drawn directly when they `changed`, else from
    // their picture.
    void layWidgets(bool changed, int dw, int dh);
    float renderScale_ = 1;
    bool noTarget_ = false;
};

} // namespace render
