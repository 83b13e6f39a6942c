/*
 * Turns shapes, pictures and text into coloured, textured triangles and draws them in batches.
 * Vertices pile up until the texture or its sampling mode changes; the flush that follows uploads
 * new glyphs, then either draws the pile or appends it to a recording. A finished recording is
 * compared with the previous one, so a caller can learn that nothing changed, replay it, or ask
 * which parts of the window it covers. Positions are in reference units with y pointing up, while
 * text is laid out in window pixels and converted back. init() must succeed before anything is
 * drawn.
 */
#include "render/painter2d.hpp"

#include "engine/image/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace render {

// Maps 0..uScreen to clip space -1..1 without flipping y, so y = 0 is the bottom edge. On a screen
// 960 wide, x = 240 becomes 240 / 960 * 2 - 1 = -0.5.
static const char* kVertex = R"(#version 330 core
in vec2 aPos; in vec2 aUv; in vec4 aColor;
uniform vec2 uScreen; uniform vec2 uUvScale;
out vec2 vUv; out vec4 vColor;
void main() { vUv = aUv * uUvScale; vColor = aColor; gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0); }
)";
// In coverage mode the red channel scales only the alpha, as a glyph page with one channel holds
// shapes and no colour. Otherwise the texture's colour is multiplied by the tint.
static const char* kFragment = R"(#version 330 core
in vec2 vUv; in vec4 vColor;
uniform sampler2D uTex; uniform int uCoverage;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUv);
    fragColor = uCoverage == 1 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

// Makes no GL call; the GL objects come from init().
Painter2D::Painter2D(const Gl& gl, TextAtlas& atlas) : gl_(gl), atlas_(atlas) {}

// Needs the context current, or a function table on which forget() was called. The tests cover a
// painter whose init() failed or never ran.
Painter2D::~Painter2D() {
    for (auto& [k, e] : textures_) gl_.DeleteTextures(1, &e.id);
    if (atlasTex_) gl_.DeleteTextures(1, &atlasTex_);
    if (colourTex_) gl_.DeleteTextures(1, &colourTex_);
    if (vbo_) gl_.DeleteBuffers(1, &vbo_);
    if (vao_) gl_.DeleteVertexArrays(1, &vao_);
}

bool Painter2D::init(std::string& error) {
    // The pointer setup below counts on these names having locations 0, 1 and 2 in this order.
    if (!shader_.build(gl_, kVertex, kFragment, {"aPos", "aUv", "aColor"}, error)) return false;
    uScreen_ = shader_.uniform("uScreen");
    uTex_ = shader_.uniform("uTex");
    uCoverage_ = shader_.uniform("uCoverage");
    uUvScale_ = shader_.uniform("uUvScale");
    gl_.GenVertexArrays(1, &vao_);
    gl_.GenBuffers(1, &vbo_);
    gl_.BindVertexArray(vao_);
    // VertexAttribPointer stores the buffer bound at that moment in the vertex array, so the
    // buffer is bound before the three calls.
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.EnableVertexAttribArray(0);
    // The offsets follow V's layout: two floats of position, two of texture coordinates, four of
    // colour. Changing V means changing these and the initialiser in emitClipped().
    gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(0));
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(2 * sizeof(float)));
    gl_.EnableVertexAttribArray(2);
    gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(4 * sizeof(float)));
    gl_.BindVertexArray(0);
    for (GLuint* tex : {&atlasTex_, &colourTex_}) {
        gl_.GenTextures(1, tex);
        gl_.BindTexture(GL_TEXTURE_2D, *tex);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete. Storage comes later, with the first glyph upload.
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    verts_.reserve(16384);
    return true;
}

// Vertices still pending are dropped, not drawn, so flush() has to end the previous pass.
void Painter2D::begin(float pixelScale, engine::ScreenSize screen) {
    scale_ = pixelScale;
    screen_ = screen;
    curTex_ = atlasTex_;
    curCoverage_ = true;
    verts_.clear();
}

// Must be called before emitting vertices, as they take whatever texture is current when they are
// flushed. Repeating the current state costs nothing, which lets runs of shapes and text share one
// draw call.
void Painter2D::use(GLuint tex, bool coverage) {
    if (tex == curTex_ && coverage == curCoverage_) return;
    flush();
    curTex_ = tex;
    curCoverage_ = coverage;
}

void Painter2D::flush() {
    // Glyphs first, also when nothing is to be drawn: a dry pass is there to upload them early.
    uploadGlyphs(TextAtlas::kCoverage, atlasTex_);
    uploadGlyphs(TextAtlas::kColour, colourTex_);
    if (verts_.empty() || dry_) return;
    if (recording_) {
        // The start is taken before the insert: with 600 vertices recorded and 12 pending, the
        // batch is first 600, count 12. The two lines cannot be swapped.
        batches_.push_back({curTex_, curCoverage_, record_.size(), verts_.size()});
        record_.insert(record_.end(), verts_.begin(), verts_.end());
        verts_.clear();
        return;
    }
    // A member rather than a local, so that its storage is reused from flush to flush.
    one_.assign(1, {curTex_, curCoverage_, 0, verts_.size()});
    draw(verts_.data(), verts_.size(), one_);
    verts_.clear();
}

// Only the rows of glyphs added since the last upload, unless the page was made anew.
void Painter2D::uploadGlyphs(int page, GLuint tex) {
    const GlyphPage& pg = atlas_.page(page);
    // The changed rows are a half-open range, empty when both ends meet.
    if (!pg.remade && pg.dirtyY0 >= pg.dirtyY1) return;
    // Returns without telling the atlas, so the page stays pending until it has a size.
    if (pg.size <= 0) return;
    const GLenum internal = pg.channels == 4 ? GL_RGBA8 : GL_R8, format = pg.channels == 4 ? GL_RGBA : GL_RED;
    gl_.BindTexture(GL_TEXTURE_2D, tex);
    // GL assumes rows aligned to 4 bytes; one-channel rows of another width would come out
    // slanted.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (pg.remade) {
        // A page made anew may have another size, so its storage is allocated again along with the
        // pixels.
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GLint(internal), pg.size, pg.size, 0, format, GL_UNSIGNED_BYTE, pg.pixels.data());
    } else {
        const std::size_t row = std::size_t(pg.size) * std::size_t(pg.channels);
        // For a one-channel page of size 512 with rows 40 to 60 changed, this sends 20 full rows
        // starting at byte 40 * 512 = 20480.
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, pg.dirtyY0, pg.size, pg.dirtyY1 - pg.dirtyY0, format, GL_UNSIGNED_BYTE,
                          pg.pixels.data() + std::size_t(pg.dirtyY0) * row);
    }
    // New glyphs land in rows no record has used; only a page made anew (grown, or packed
    // anew with its glyphs moved) may change what a kept record shows.
    if (pg.remade) ++uploads_;
    // Comes last because the flags and row range it reports as uploaded are still read above.
    atlas_.uploaded(page);
}

// Each batch is a range of the vertices passed in, all of which go to the buffer in one upload.
// Shared by flush() and replay().
void Painter2D::draw(const V* verts, std::size_t n, const std::vector<Batch>& batches) {
    if (!n) return;
    shader_.use();
    gl_.Uniform2f(uScreen_, screen_.width, screen_.height);
    gl_.Uniform1i(uTex_, 0);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindVertexArray(vao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    std::size_t bytes = n * sizeof(V);
    // Growth at least doubles, so a slowly growing scene reallocates rarely: from 1000 bytes, a
    // need of 1200 gives 2000 and a need of 5000 gives 5000.
    if (bytes > vboCapacity_) {
        vboCapacity_ = std::max(bytes, vboCapacity_ * 2);
        gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vboCapacity_), nullptr, GL_STREAM_DRAW);
    }
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), verts);
    for (const Batch& b : batches) {
        gl_.Uniform1i(uCoverage_, b.coverage ? 1 : 0);
        // The glyph pages' coordinates are texels, so a page may grow under them.
        const int page = b.tex == atlasTex_ ? TextAtlas::kCoverage : b.tex == colourTex_ ? TextAtlas::kColour : -1;
        // With a page of 1024, texel 512 becomes 0.5. Pictures already use 0..1 and keep a factor
        // of 1. The max avoids dividing by zero for a page without a size.
        const float k = page >= 0 ? 1.0f / float(std::max(1, atlas_.page(page).size)) : 1.0f;
        gl_.Uniform2f(uUvScale_, k, k);
        gl_.BindTexture(GL_TEXTURE_2D, b.tex);
        gl_.DrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
    }
}

// Until endRecording(), flushes append to the record instead of drawing. The last finished record
// stays untouched for the comparison.
void Painter2D::beginRecording(float pixelScale, engine::ScreenSize screen) {
    begin(pixelScale, screen);
    recording_ = true;
    record_.clear();
    batches_.clear();
}

// True when the picture differs from the last recording and has to be drawn again. Either way the
// new record becomes the one that replay() draws.
bool Painter2D::endRecording() {
    // Has to run while recording_ is still set, or the last pending vertices would be drawn
    // instead of recorded.
    flush();
    recording_ = false;
    // Equal vertices are not enough: a remade glyph page or a new or deleted picture texture
    // raises uploads_ and may change what the same coordinates show. The bytewise comparison
    // treats 0 and -0 as different, which costs only a needless redraw.
    const bool same = record_.size() == lastRecord_.size() && batches_ == lastBatches_ && uploads_ == recordUploads_ &&
                      (record_.empty() || std::memcmp(record_.data(), lastRecord_.data(), record_.size() * sizeof(V)) == 0);
    // Swapping keeps both vectors' storage, so steady recording does not allocate.
    record_.swap(lastRecord_);
    batches_.swap(lastBatches_);
    recordUploads_ = uploads_;
    // No window has size -1, so the next recordArea() call computes anew.
    if (!same) areaW_ = areaH_ = -1;
    return !same;
}

// Uses the screen size of the latest begin and uploads no glyphs, since the flushes during
// recording did that.
void Painter2D::replay() { draw(lastRecord_.data(), lastRecord_.size(), lastBatches_); }

// Gives rectangles as x, y, width, height in window pixels from the bottom left, which together
// cover the last record. The result is cached for one window size and overwritten when recomputed.
const std::vector<std::array<int, 4>>& Painter2D::recordArea(int windowW, int windowH) {
    if (windowW == areaW_ && windowH == areaH_) return area_;
    areaW_ = windowW;
    areaH_ = windowH;
    area_.clear();
    constexpr int kTile = 64;
    // Rounded up so that a partial tile at the edge counts: a width of 1000 gives (1000 + 63) / 64
    // = 16 columns.
    const int cols = (windowW + kTile - 1) / kTile, rows = (windowH + kTile - 1) / kTile;
    touched_.assign(std::size_t(std::max(0, cols * rows)), false);
    const float kx = float(windowW) / screen_.width, ky = float(windowH) / screen_.height;
    // Triangles are marked by their bounding boxes, so a long slanted line marks more tiles than
    // it touches. That errs towards covering too much, never too little.
    for (std::size_t i = 0; i + 2 < lastRecord_.size(); i += 3) {
        float x0 = lastRecord_[i].x, x1 = x0, y0 = lastRecord_[i].y, y1 = y0;
        for (std::size_t k = 1; k < 3; ++k) {
            x0 = std::min(x0, lastRecord_[i + k].x); x1 = std::max(x1, lastRecord_[i + k].x);
            y0 = std::min(y0, lastRecord_[i + k].y); y1 = std::max(y1, lastRecord_[i + k].y);
        }
        // Written as a negated test because comparisons with NaN are false, which sends such a
        // triangle to the continue as well.
        if (!(x1 >= 0 && y1 >= 0 && x0 * kx < float(windowW) && y0 * ky < float(windowH))) continue;   // off screen (or NaN)
        // At one pixel per unit, x from 100 to 300 covers columns 1 to 4. Clamping keeps a
        // triangle that sticks out of the window within the grid.
        const int c0 = std::clamp(int(x0 * kx) / kTile, 0, cols - 1), c1 = std::clamp(int(x1 * kx) / kTile, 0, cols - 1);
        const int r0 = std::clamp(int(y0 * ky) / kTile, 0, rows - 1), r1 = std::clamp(int(y1 * ky) / kTile, 0, rows - 1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) touched_[std::size_t(r * cols + c)] = true;
    }
    // One rectangle per run of touched tiles in a row.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols;) {
            if (!touched_[std::size_t(r * cols + c)]) { ++c; continue; }
            int e = c;
            while (e < cols && touched_[std::size_t(r * cols + e)]) ++e;
            const int x = c * kTile, y = r * kTile;
            // The last column and row are cut to the window: at width 1000 column 15 starts at 960
            // and is 40 wide. Runs in neighbouring rows are not merged.
            area_.push_back({x, y, std::min(e * kTile, windowW) - x, std::min(y + kTile, windowH) - y});
            c = e;
        }
    return area_;
}

// All shapes, pictures and glyphs end here, so a dry pass and the clip apply to everything drawn.
void Painter2D::emit(const V& a, const V& b, const V& c) {
    if (dry_) return;   // laying out only
    if (clipping_) return emitClipped(a, b, c);
    verts_.push_back(a);
    verts_.push_back(b);
    verts_.push_back(c);
}

// The triangle cut by the clip's four edges in turn (at most seven corners remain), every
// attribute interpolated along the cut edges, then laid out again as a fan.
void Painter2D::emitClipped(const V& a, const V& b, const V& c) {
    const Rect& r = clip_;
    // Wholly beyond one edge, or merely touching it: nothing to draw.
    if (std::max({a.x, b.x, c.x}) <= r.x || std::min({a.x, b.x, c.x}) >= r.x + r.w || std::max({a.y, b.y, c.y}) <= r.y ||
        std::min({a.y, b.y, c.y}) >= r.y + r.h)
        return;
    // Wholly inside: kept as it is, sparing the cutting below for the common case.
    if (std::min({a.x, b.x, c.x}) >= r.x && std::max({a.x, b.x, c.x}) <= r.x + r.w && std::min({a.y, b.y, c.y}) >= r.y &&
        std::max({a.y, b.y, c.y}) <= r.y + r.h) {
        verts_.push_back(a);
        verts_.push_back(b);
        verts_.push_back(c);
        return;
    }
    // Each of the four cuts adds at most one corner to a convex shape, so 3 + 4 = 7 fit in the
    // eight places.
    std::array<V, 8> poly{a, b, c}, next{};
    std::size_t n = 3;
    auto lerpV = [](const V& p, const V& q, float t) {
        auto l = [t](float x, float y) { return x + (y - x) * t; };
        return V{l(p.x, q.x), l(p.y, q.y), l(p.u, q.u), l(p.v, q.v), l(p.r, q.r), l(p.g, q.g), l(p.b, q.b), l(p.a, q.a)};
    };
    // Edge k keeps the side where dist >= 0.
    for (int k = 0; k < 4 && n >= 3; ++k) {
        // Signed distance from edge k, positive on the inside.
        auto dist = [&](const V& p) {
            switch (k) {
            case 0: return p.x - r.x;
            case 1: return r.x + r.w - p.x;
            case 2: return p.y - r.y;
            default: return r.y + r.h - p.y;
            }
        };
        std::size_t m = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const V& p = poly[i];
            const V& q = poly[(i + 1) % n];
            const float dp = dist(p), dq = dist(q);
            // Walks the outline: inside corners are kept, and a side that crosses the edge adds
            // the crossing point, so corners stay in order.
            if (dp >= 0 && m < next.size()) next[m++] = p;
            // The signs differ here, so dp - dq cannot be zero. With dp = 3 and dq = -1 the cut
            // lies at 3 / 4 of the way from p to q.
            if ((dp >= 0) != (dq >= 0) && m < next.size()) next[m++] = lerpV(p, q, dp / (dp - dq));
        }
        poly = next;
        n = m;
    }
    // Five corners give three triangles around corner 0; fewer than three give none.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        verts_.push_back(poly[0]);
        verts_.push_back(poly[i]);
        verts_.push_back(poly[i + 1]);
    }
}

void Painter2D::triangle(P2 a, P2 b, P2 c, Color col) {
    // Solid shapes sample the atlas's white corner as coverage, so they batch with text.
    use(atlasTex_, true);
    // Fetched after use(), and in the page's own texels like glyph coordinates, which draw()
    // scales.
    float u = atlas_.whiteU(), v = atlas_.whiteV();
    emit(vert(a, u, v, col), vert(b, u, v, col), vert(c, u, v, col));
}

void Painter2D::rect(const Rect& r, Color col) {
    P2 a{r.x, r.y}, b{r.x + r.w, r.y}, c{r.x + r.w, r.y + r.h}, d{r.x, r.y + r.h};
    triangle(a, b, c, col);
    triangle(a, c, d, col);
}

void Painter2D::roundedRect(const Rect& r, float radius, Color col) {
    // Limits the radius to half the shorter side: a 40 by 20 box asked for 15 gets 10, so corners
    // cannot overlap.
    radius = std::min({radius, r.w / 2, r.h / 2});
    if (radius < 1) return rect(r, col);
    // The centre column and two side strips meet without overlapping, so a translucent colour is
    // not blended twice.
    rect({r.x + radius, r.y, r.w - 2 * radius, r.h}, col);
    rect({r.x, r.y + radius, radius, r.h - 2 * radius}, col);
    rect({r.x + r.w - radius, r.y + radius, radius, r.h - 2 * radius}, col);
    const float pi = std::numbers::pi_v<float>;
    // The order follows the angle: quarter q spans q * 90 to (q + 1) * 90 degrees, starting at the
    // top right with y up.
    const P2 centres[4] = {{r.x + r.w - radius, r.y + r.h - radius}, {r.x + radius, r.y + r.h - radius},
                           {r.x + radius, r.y + radius}, {r.x + r.w - radius, r.y + radius}};
    constexpr int seg = 6;
    for (int q = 0; q < 4; ++q)
        for (int i = 0; i < seg; ++i) {
            // Six slices to a quarter, so 15 degrees each.
            float a0 = pi / 2 * (float(q) + float(i) / seg), a1 = pi / 2 * (float(q) + float(i + 1) / seg);
            P2 c = centres[q];
            triangle(c, {c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)},
                     {c.x + radius * std::cos(a1), c.y + radius * std::sin(a1)}, col);
        }
}

// Costs one triangle per segment; spot() gives a round shape for two. A count of zero draws
// nothing.
void Painter2D::disc(P2 c, float radius, Color col, int segments) {
    const float step = 2 * std::numbers::pi_v<float> / float(segments);
    for (int i = 0; i < segments; ++i)
        triangle(c, {c.x + radius * std::cos(step * float(i)), c.y + radius * std::sin(step * float(i))},
                 {c.x + radius * std::cos(step * float(i + 1)), c.y + radius * std::sin(step * float(i + 1))}, col);
}

void Painter2D::spot(P2 c, float radius, Color col) {
    use(atlasTex_, true);
    // The disc is a picture in the glyph page, so spots batch with text and solid shapes. v0 is
    // its top edge.
    const float u0 = TextAtlas::kDiscU0, u1 = TextAtlas::kDiscU1, v0 = TextAtlas::kDiscV0, v1 = TextAtlas::kDiscV1;
    const P2 bl{c.x - radius, c.y - radius}, br{c.x + radius, c.y - radius}, tr{c.x + radius, c.y + radius}, tl{c.x - radius, c.y + radius};
    emit(vert(bl, u0, v1, col), vert(br, u1, v1, col), vert(tr, u1, v0, col));
    emit(vert(bl, u0, v1, col), vert(tr, u1, v0, col), vert(tl, u0, v0, col));
}

void Painter2D::line(P2 a, P2 b, float width, Color col) {
    float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    // Also keeps the division by the length below from dividing by zero.
    if (len <= 0) return;
    // Half the width at right angles to the line: from (0, 0) to (10, 0) with width 4 this is (0,
    // 2), giving a quad from y = -2 to 2. The ends are cut flat, without caps.
    float nx = -dy / len * width / 2, ny = dx / len * width / 2;
    P2 p0{a.x + nx, a.y + ny}, p1{b.x + nx, b.y + ny}, p2{b.x - nx, b.y - ny}, p3{a.x - nx, a.y - ny};
    triangle(p0, p1, p2, col);
    triangle(p0, p2, p3, col);
}

GLuint Painter2D::textureFor(const std::shared_ptr<const engine::image::Texture>& tex) {
    // Drop the GPU copies of pictures that nobody holds any more.
    for (auto it = textures_.begin(); it != textures_.end();) {
        // Runs before the lookup because the map is keyed by address: a new picture allocated
        // where a dead one lived would otherwise be given the old texture.
        if (it->second.src.expired()) { gl_.DeleteTextures(1, &it->second.id); it = textures_.erase(it); ++uploads_; }
        else ++it;
    }
    if (auto it = textures_.find(tex.get()); it != textures_.end()) return it->second.id;
    GLuint id = 0;
    gl_.GenTextures(1, &id);
    gl_.BindTexture(GL_TEXTURE_2D, id);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex->rgba.data());
    // Kept so that expired() can tell when the last owner lets go; the cache itself does not keep
    // the picture alive.
    textures_[tex.get()] = {tex, id};
    // GL may hand out a deleted texture's number again, making batches look equal, so the count is
    // what tells endRecording() about the change.
    ++uploads_;
    return id;
}

void Painter2D::texture(const std::shared_ptr<const engine::image::Texture>& tex, const Rect& r, Color tint, float degrees) {
    // The size check matters because TexImage2D reads width * height * 4 bytes whatever the vector
    // holds.
    if (!tex || tex->width <= 0 || tex->height <= 0 || tex->rgba.size() < std::size_t(tex->width) * std::size_t(tex->height) * 4) return;
    GLuint id = textureFor(tex);
    // Shapes queued earlier go out first, under their own texture, which keeps the drawing order.
    flush();
    use(id, false);
    // Positive degrees turn counter-clockwise about the centre of the box, as y points up.
    float rad = degrees * std::numbers::pi_v<float> / 180, cs = std::cos(rad), sn = std::sin(rad);
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    auto P = [&](float x, float y) { return P2{cx + x * cs - y * sn, cy + x * sn + y * cs}; };
    P2 bl = P(-r.w / 2, -r.h / 2), br = P(r.w / 2, -r.h / 2), tr = P(r.w / 2, r.h / 2), tl = P(-r.w / 2, r.h / 2);
    // Rows run top to bottom, so the top edge samples v = 0.
    emit(vert(bl, 0, 1, tint), vert(br, 1, 1, tint), vert(tr, 1, 0, tint));
    emit(vert(bl, 0, 1, tint), vert(tr, 1, 0, tint), vert(tl, 0, 0, tint));
    // Drawn at once and the atlas made current again, so no pending vertices refer to a picture's
    // texture that a later textureFor() may delete.
    flush();
    curTex_ = atlasTex_;
    curCoverage_ = true;
}

float Painter2D::measure(std::string_view utf8, float size) {
    const float fpx = std::round(size * scale_);
    if (utf8.empty() || !(fpx >= 3) || fpx > 4096) return 0;   // NaN and infinities too
    const TextBlock& b = block(utf8, int(fpx), 0, false);
    return b.width() / scale_;
}

void Painter2D::text(std::string_view utf8, const Rect& box, float size, Color col, engine::TextAlign align, bool wrap) {
    if (utf8.empty() || !(size > 0) || col.a <= 0 || !std::isfinite(size)) return;
    const float fpx = std::round(size * scale_);
    // The negated test also catches NaN. The limits are checked before the cast, as converting an
    // out-of-range float to int is undefined.
    if (!(fpx >= 3) || fpx > 4096) return;
    const int px = int(fpx);
    const TextBlock& b = block(utf8, px, box.w * scale_, wrap);
    const float lineH = atlas_.lineHeight(b.px), asc = atlas_.ascender(b.px);
    // The block is centred vertically: in a box 100 pixels high, a block of 40 has its top at (100
    // + 40) / 2 = 70 and its bottom at 30. A taller block sticks out equally above and below.
    const float blockH = lineH * float(b.lines.size());
    // Pen positions in window pixels relative to the box's top-left, then back to reference units.
    const float top = (box.h * scale_ + blockH) / 2;
    const Color white{1, 1, 1, col.a};   // colour glyphs keep their own colours
    for (std::size_t li = 0; li < b.lines.size(); ++li) {
        const PlacedLine& l = b.lines[li];
        // Any alignment other than left or right is centred. A line wider than the box gets a
        // negative x when centred and spills over both sides.
        const float x = align == engine::TextAlign::Left ? 0
                      : align == engine::TextAlign::Right ? box.w * scale_ - l.width
                      : (box.w * scale_ - l.width) / 2;
        // y points up, so each further line lies one line height lower.
        const float baseline = top - float(li) * lineH - asc;
        for (std::uint32_t i = l.first; i < l.first + l.count; ++i) {
            const PlacedGlyph& pg = b.glyphs[i];
            const Glyph& g = atlas_.glyph(pg.font, pg.index, b.px);
            // Skipping moves nothing else, because every glyph's position was fixed by the layout.
            if (!g.inAtlas) continue;
            const bool colour = g.page == TextAtlas::kColour;
            // Text and colour glyphs live in separate textures, so a line mixing them is split
            // into batches where they alternate.
            use(colour ? colourTex_ : atlasTex_, !colour);
            const Color c = colour ? white : col;
            // Snap to whole window pixels so glyphs stay crisp.
            const float gx = std::round(box.x * scale_ + x + pg.x) + float(g.left);
            const float gy = std::round(box.y * scale_ + baseline + pg.y) + float(g.top);
            // Back to reference units, which the shader expects. The glyph hangs down from its
            // top, hence the minus.
            P2 tl{gx / scale_, gy / scale_}, br{(gx + float(g.width)) / scale_, (gy - float(g.height)) / scale_};
            emit(vert({tl.x, br.y}, g.u0, g.v1, c), vert({br.x, br.y}, g.u1, g.v1, c), vert({br.x, tl.y}, g.u1, g.v0, c));
            emit(vert({tl.x, br.y}, g.u0, g.v1, c), vert({br.x, tl.y}, g.u1, g.v0, c), vert({tl.x, tl.y}, g.u0, g.v0, c));
        }
    }
    use(atlasTex_, true);
}

// Shared by measuring and drawing. Sizes and widths here are in window pixels, not reference
// units.
const TextBlock& Painter2D::block(std::string_view utf8, int px, float maxWidth, bool wrap) {
    return blocks_.get(atlas_, utf8, px, maxWidth, wrap);
}

} // namespace render
