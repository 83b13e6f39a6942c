#include "render/screen_painter.hpp"

#include "engine/core/assert.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "render/minimap_painter.hpp"
#include "render/sprites.hpp"

#include <algorithm>
#include <cmath>

namespace render {

namespace {
float turnOf(const engine::Object& o) { return engine::toEuler(o.localRotation()).z; }
// Alpha is left alone, so a pressed widget darkens without turning more transparent.
Color times(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
}

void ScreenPainter::paintInWorld(const SceneItems& items, const CameraView& cam) {
    paintSprites(items, cam);
    paintNameTags(items, cam);
}

void ScreenPainter::paintScreen(const SceneItems& items, const engine::Widget* pressed, const std::deque<std::string>& errorLines,
                                float time) {
    liveMaps_.clear();
    covers_.clear();
    bands_.clear();
    modalShown_ = false;
    time_ = time;
    for (const engine::Object* c : items.canvases) paintTree(items, *c, pressed);
    // At the top left of the safe area, where no notch or corner hides them.
    const engine::ScreenSize& s = p_.screen();
    const float left = s.safe.left + 12, width = s.width - s.safe.left - s.safe.right - 20;
    float y = s.height - s.safe.top - 34;
    for (const std::string& line : errorLines) {
        p_.text(line, {left, y, width, 30}, 22, Color::rgb(0xff3030), engine::TextAlign::Left, false);
        y -= 28;
    }
}

// Uses the rectangles recorded by the last paintScreen; the map objects it points to must still
// exist.
void ScreenPainter::paintLive(const SceneItems& items) {
    for (const auto& [map, area] : liveMaps_) paintMinimapMarkers(p_, items, *map, area);
}

void ScreenPainter::paintBands(const SceneItems& items, const engine::Widget* pressed) {
    for (const engine::Object* band : bands_) {
        inBand_ = true;
        paintTree(items, *band, pressed);
        inBand_ = false;
    }
}

void ScreenPainter::paintPlain(const engine::Widget& w, const Rect& r, const engine::Widget* pressed) {
    if (!w.takesPointer) return;
    // A widget that only takes pointer events (the resistance buttons): a plain button.
    Color c = Color::rgb(0x2d6cdf);
    if (pressed == &w) c = times(c, 0.75f);
    p_.roundedRect(r, std::min(12.f, r.h * 0.3f), c);
}

void ScreenPainter::paintPanel(const engine::Object& o, const engine::Panel& pn, const Rect& r) {
    if (pn.modal) {
        // What must be answered first dims everything behind it, the covered edges too.
        const engine::ScreenSize& s = p_.screen();
        p_.rect({0, 0, s.width, s.height}, Color{0, 0, 0, 0.72f});
        modalShown_ = true;
    }
    if (auto* fit = o.get<engine::FitToText>()) {
        fittedBar(o, r, fit->padding, pn.color);
    } else {
        p_.roundedRect(r, std::min(14.f, std::min(r.w, r.h) * 0.25f), pn.color);
        cover(r, pn.color);
    }
}

void ScreenPainter::paintLabel(const engine::Label& lb, const Rect& r) { p_.text(lb.text, r, lb.fontSize, lb.color, lb.align, lb.wrap); }

void ScreenPainter::paintImage(const engine::Object& o, const engine::Image& im, const Rect& r) {
    if (im.texture) p_.texture(im.texture, r, im.color, turnOf(o));
    else drawSprite(p_, im.sprite, r, im.color, turnOf(o));
    cover(r, im.color);
}

void ScreenPainter::paintButton(const engine::Button& bt, const Rect& r, const engine::Widget* pressed) {
    Color c = bt.interactable ? bt.color : Color{0.45f, 0.47f, 0.5f, bt.color.a};
    if (pressed == &bt) c = times(c, 0.75f);
    p_.roundedRect(r, std::min(12.f, r.h * 0.3f), c);
    cover(r, c);
}

void ScreenPainter::paintSlider(const engine::Slider& sl, const Rect& r) {
    float span = sl.maxValue - sl.minValue;
    float f = span > 0 ? std::clamp((sl.value - sl.minValue) / span, 0.f, 1.f) : 0.f;
    float rad = r.h / 2;
    p_.roundedRect(r, rad, Color{1, 1, 1, 0.18f});
    if (f > 0) p_.roundedRect({r.x, r.y, std::max(r.h, r.w * f), r.h}, rad, sl.fill);
}

void ScreenPainter::paintMinimap(const SceneItems& items, const engine::Object& o, const Rect& r) {
    paintMinimapTracks(p_, items, o, r);
    liveMaps_.push_back({&o, r});
    covers_.push_back(r);
}

void ScreenPainter::paintTree(const SceneItems& items, const engine::Object& o, const engine::Widget* pressed) {
    if (!o.activeSelf() || o.gone()) return;
    if (!inBand_ && o.get<engine::ClipChildren>()) {
        bands_.push_back(&o);   // drawn on its own, every frame (paintBands)
        return;
    }
    const Rect r = engine::layoutRect(o);
    for (auto& comp : o.components()) {
        const auto* w = dynamic_cast<const engine::Widget*>(comp.get());
        if (!w || !w->enabled) continue;
        // The kind says which class the widget is (Widget::kind), so each cast below is exact.
        switch (w->kind()) {
        case engine::WidgetKind::Plain: paintPlain(*w, r, pressed); break;
        case engine::WidgetKind::Panel: paintPanel(o, static_cast<const engine::Panel&>(*w), r); break;
        case engine::WidgetKind::Label: paintLabel(static_cast<const engine::Label&>(*w), r); break;
        case engine::WidgetKind::Image: paintImage(o, static_cast<const engine::Image&>(*w), r); break;
        case engine::WidgetKind::Button: paintButton(static_cast<const engine::Button&>(*w), r, pressed); break;
        case engine::WidgetKind::InputField: paintInput(static_cast<const engine::InputField&>(*w), r); break;
        case engine::WidgetKind::Slider: paintSlider(static_cast<const engine::Slider&>(*w), r); break;
        case engine::WidgetKind::Minimap:
            paintMinimap(items, o, r);
            return;   // the icons below are drawn as markers, not as pictures
        }
    }
    const auto* list = o.get<engine::ListLayout>();
    // A band of the safe area its children keep to: cut to it (and to any band around it).
    const auto* band = o.get<engine::ClipChildren>();
    const bool wasClipping = p_.clipping();
    const Rect outer = p_.clip();
    if (band) {
        const engine::ScreenSize& s = p_.screen();
        Rect c{s.safe.left + band->left, s.safe.bottom + band->bottom, s.width - s.safe.left - s.safe.right - band->left - band->right,
               s.height - s.safe.bottom - s.safe.top - band->bottom - band->top};
        if (wasClipping) {
            const float x0 = std::max(c.x, outer.x), y0 = std::max(c.y, outer.y);
            const float x1 = std::min(c.x + c.w, outer.x + outer.w), y1 = std::min(c.y + c.h, outer.y + outer.h);
            c = {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
        }
        p_.setClip(c);
    }
    // A list in an order of its own shows the children it names, in that order.
    const std::size_t n = list && list->ordered ? list->order.size() : o.childCount();
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Object* ch = list && list->ordered ? o.world().byId(list->order[i]) : o.child(i);
        if (!ch || ch->parent() != &o) continue;
        if (ch->get<engine::Canvas>()) continue;   // a canvas of its own is drawn in its turn
        if (list && engine::layoutRect(*ch).y < r.y - 0.5f) break;   // the rest of the list does not fit
        paintTree(items, *ch, pressed);
    }
    if (band) {
        if (wasClipping) p_.setClip(outer);
        else p_.clearClip();
    }
}

// The field, and while it has the keyboard a blue ring and a caret after its text (blinking,
// on 0.6 s of every second).
void ScreenPainter::paintInput(const engine::InputField& in, const Rect& r) {
    if (in.hasKeyboard) p_.roundedRect({r.x - 3, r.y - 3, r.w + 6, r.h + 6}, 10, Color::rgb(0x2d6cdf));
    p_.roundedRect(r, 8, Color{0.96f, 0.97f, 0.98f, 0.95f});
    cover(r, Color{1, 1, 1, 1});
    const Rect inner{r.x + 14, r.y, r.w - 28, r.h};
    const bool empty = in.text.empty();
    const float size = std::min(32.f, r.h * 0.55f);
    p_.text(empty ? in.placeholder : in.text, inner, size, empty ? Color::rgb(0x8a8f98) : Color::rgb(0x15181d),
            engine::TextAlign::Left, false);
    if (!in.hasKeyboard || !(std::fmod(std::max(0.f, time_), 1.f) < 0.6f)) return;
    const float x = inner.x + std::min(empty ? 0.f : p_.measure(in.text, size) + 2, inner.w);
    p_.rect({x, r.y + r.h * 0.2f, 3, r.h * 0.6f}, Color::rgb(0x2d6cdf));
}

// A bar from the first child label's ink, `padding` beyond it at either end.
void ScreenPainter::fittedBar(const engine::Object& o, const Rect& r, float padding, Color c) {
    const engine::Label* text = nullptr;
    const engine::Object* at = nullptr;
    for (std::size_t i = 0; i < o.childCount() && !text; ++i)
        if ((text = o.child(i)->get<engine::Label>())) at = o.child(i);
    if (!text || text->text.empty()) return;
    const Rect lr = engine::layoutRect(*at);
    const float w = std::min(p_.measure(text->text, text->fontSize), lr.w);
    const float x = text->align == engine::TextAlign::Left    ? lr.x
                  : text->align == engine::TextAlign::Right ? lr.x + lr.w - w
                                                            : lr.x + (lr.w - w) / 2;
    // As high as a line of the text with room above and below, so neighbouring lanes part.
    const float h = std::min(r.h, text->fontSize * 1.6f);
    const Rect bar{x - padding, r.y + (r.h - h) / 2, w + 2 * padding, h};
    p_.roundedRect(bar, std::min(14.f, bar.h * 0.25f), c);
}

bool ScreenPainter::covered(const Rect& box) const {
    if (modalShown_) return true;
    for (const Rect& c : covers_)
        if (box.x < c.x + c.w && c.x < box.x + box.w && box.y < c.y + c.h && c.y < box.y + box.h) return true;
    return false;
}

void ScreenPainter::paintSprites(const SceneItems& items, const CameraView& cam) {
    for (const engine::SpriteRenderer* sp : items.sprites) {
        const engine::Object& o = sp->object();
        float x, y, d;
        if (!cam.project(o.position(), x, y, d) || d < cam.nearZ || d > 200 || std::abs(x) > 1.2f || std::abs(y) > 1.2f) continue;
        // World size to screen size at that depth: the projection's scale is 1 / (tan(fov/2) * depth).
        float unitsToPx = p_.screen().height / 2 / (std::tan(cam.fovY * 3.14159265f / 360) * d);
        float w = sp->width * unitsToPx, h = sp->height * unitsToPx;
        float cx = (x + 1) / 2 * p_.screen().width, cy = (y + 1) / 2 * p_.screen().height;
        if (covered({cx, cy, w, h})) continue;
        p_.texture(sp->sprite, {cx, cy, w, h}, Color{1, 1, 1, 1}, 0);
    }
}

void ScreenPainter::paintNameTags(const SceneItems& items, const CameraView& cam) {
    tags_.clear();
    for (const engine::Object* o : items.worldLabels) {
        float x, y, d;
        if (!cam.project(o->position(), x, y, d) || d < cam.nearZ || d > 400 || std::abs(x) > 1.2f || std::abs(y) > 1.2f) continue;
        tags_.push_back({d, o});
    }
    // Far tags first, so near ones cover them.
    std::sort(tags_.begin(), tags_.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [d, o] : tags_) {
        const auto* lb = o->get<engine::Label>();
        // The scene walk lists a world label only with its Label, and the renderer changes
        // nothing between that walk and this paint.
        RIDE_ASSERT(lb);
        if (lb->text.empty()) continue;
        float x, y, depth;
        cam.project(o->position(), x, y, depth);
        float k = std::clamp(9.f / depth, 0.45f, 1.3f);
        float size = lb->fontSize * k;
        float w = p_.measure(lb->text, size) + size * 0.9f, h = size * 1.45f;
        float cx = (x + 1) / 2 * p_.screen().width, cy = (y + 1) / 2 * p_.screen().height;
        Rect box{cx - w / 2, cy - h / 2, w, h};
        // A tag under a panel would read through it, doubled with what the panel says.
        if (covered(box)) continue;
        p_.roundedRect(box, h / 2, Color{0.04f, 0.08f, 0.15f, 0.62f});
        p_.text(lb->text, box, size, lb->color, engine::TextAlign::Center, false);
    }
}

} // namespace render
