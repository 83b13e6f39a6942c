#pragma once
// Batches coloured, textured triangles in reference-screen pixels (origin bottom-left) and
// draws them in as few calls as the texture changes allow. Text comes from the TextAtlas.
#include "engine/ui/screen_size.hpp"
#include "engine/ui/widgets.hpp"
#include "render/gl_api.hpp"
#include "render/shader.hpp"
#include "render/text_atlas.hpp"
#include "render/text_block.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::image { struct Texture; }

namespace render {

using engine::Color;
using engine::Rect;

struct P2 { float x = 0, y = 0; };

class Painter2D {
public:
    Painter2D(const Gl& gl, TextAtlas& atlas);
    ~Painter2D();
    Painter2D(const Painter2D&) = delete;
    Painter2D& operator=(const Painter2D&) = delete;
    bool init(std::string& error);

    // `pixelScale`: window pixels per reference pixel, so text is rasterised at its drawn size;
    // `screen`: the reference screen the window shows.
    void begin(float pixelScale, engine::ScreenSize screen);
    void end() { flush(); dry_ = false; }
    // Between beginDry() and end() nothing is drawn or kept, but the glyphs of the text are
    // put in the atlas: laying out first what is drawn later keeps the atlas's uploads ahead of
    // every draw that samples it (an upload into a texture in use splits a software
    // renderer's frame in two).
    void beginDry(float pixelScale, engine::ScreenSize screen) { begin(pixelScale, screen); dry_ = true; }

    // Between beginRecording() and endRecording() nothing is drawn: what would have been is
    // kept. endRecording() says whether it differs from the record before (pictures uploaded
    // in between count as a difference); replay() draws the latest record into whatever
    // framebuffer is bound, and recordArea() gives the window rectangles (x, y, w, h, in
    // 64-pixel tiles) it touches.
    void beginRecording(float pixelScale, engine::ScreenSize screen);
    bool endRecording();
    void replay();
    const std::vector<std::array<int, 4>>& recordArea(int windowW, int windowH);

    void triangle(P2 a, P2 b, P2 c, Color col);
    void rect(const Rect& r, Color col);
    void roundedRect(const Rect& r, float radius, Color col);
    void disc(P2 centre, float radius, Color col, int segments = 20);
    // A disc with a soft edge in two triangles, for the many small ones (the minimap's markers).
    void spot(P2 centre, float radius, Color col);
    // A picture, turned by `degrees` about the rectangle's centre.
    void texture(const std::shared_ptr<const engine::image::Texture>& tex, const Rect& r, Color tint, float degrees);
    void line(P2 a, P2 b, float width, Color col);

    // Text in `box`, centred vertically: broken into lines that fit its width, or (wrap false)
    // on one line cut to the width with an ellipsis.
    void text(std::string_view utf8, const Rect& box, float size, Color col, engine::TextAlign align, bool wrap = true);
    float measure(std::string_view utf8, float size);
    // Until clearClip(), what is drawn shows only inside `r` (cut exactly, pictures and glyphs
    // with their texture coordinates).
    void setClip(const Rect& r) { clip_ = r; clipping_ = true; }
    void clearClip() { clipping_ = false; }
    bool clipping() const { return clipping_; }
    const Rect& clip() const { return clip_; }
    float pixelScale() const { return scale_; }
    const engine::ScreenSize& screen() const { return screen_; }

private:
    struct V { float x, y, u, v, r, g, b, a; };
    struct Batch {
        GLuint tex;
        bool coverage;
        std::size_t first, count;
        bool operator==(const Batch&) const = default;
    };
    void draw(const V* verts, std::size_t n, const std::vector<Batch>& batches);
    void use(GLuint tex, bool coverage);
    static V vert(P2 p, float u, float v, Color c) { return {p.x, p.y, u, v, c.r, c.g, c.b, c.a}; }
    // One triangle, cut to the clip when there is one.
    void emit(const V& a, const V& b, const V& c);
    void emitClipped(const V& a, const V& b, const V& c);
    void flush();
    GLuint textureFor(const std::shared_ptr<const engine::image::Texture>& tex);
    void uploadGlyphs(int page, GLuint tex);
    // The text laid out at px, as text() draws it and measure() measures it.
    const TextBlock& block(std::string_view utf8, int px, float maxWidth, bool wrap);

    const Gl& gl_;
    TextAtlas& atlas_;
    Shader shader_;
    GLint uScreen_ = -1, uTex_ = -1, uCoverage_ = -1, uUvScale_ = -1;
    GLuint vao_ = 0, vbo_ = 0, atlasTex_ = 0, colourTex_ = 0;
    std::size_t vboCapacity_ = 0;
    GLuint curTex_ = 0;
    bool curCoverage_ = true;
    float scale_ = 1;
    engine::ScreenSize screen_;
    std::vector<V> verts_;
    bool recording_ = false;
    bool dry_ = false;
    std::vector<V> record_, lastRecord_;
    std::vector<Batch> batches_, lastBatches_, one_;
    std::uint64_t uploads_ = 0, recordUploads_ = 0;   // texture uploads: a reused id may hold new texels
    std::vector<std::array<int, 4>> area_;
    int areaW_ = -1, areaH_ = -1;
    std::vector<bool> touched_;
    TextBlockCache blocks_;
    Rect clip_;
    bool clipping_ = false;
    struct TexEntry { std::weak_ptr<const engine::image::Texture> src; GLuint id; };
    std::unordered_map<const engine::image::Texture*, TexEntry> textures_;
};

} // namespace render
