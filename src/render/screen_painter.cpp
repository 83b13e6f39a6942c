#include "render/screen_painter.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "render/minimap_painter.hpp"
#include "render/sprites.hpp"

#include <algorithm>
#include <cmath>

namespace render {

namespace {
float turnOf(const engine::Object& o) { return engine::toEuler(o.localRotation()).z; }
Color times(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
}

void ScreenPainter::paintInWorld(const SceneItems& items, const CameraView& cam) {
    paintSprites(items, cam);
    paintNameTags(items, cam);
}

void ScreenPainter::paintScreen(const SceneItems& items, const engine::Widget* pressed, const std::deque<std::string>& errorLines) {
    liveMaps_.clear();
    moving_.clear();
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

void ScreenPainter::paintLive(const SceneItems& items) {
    for (const auto& [map, area] : liveMaps_) paintMinimapMarkers(p_, items, *map, area);
}

void ScreenPainter::paintMoving(const SceneItems& items) {
    for (const engine::Object* o : moving_) paintTree(items, *o, nullptr, true);
}

void ScreenPainter::paintTree(const SceneItems& items, const engine::Object& o, const engine::Widget* pressed, bool moving) {
    if (!o.activeSelf() || o.destroyed()) return;
    if (!moving)
        for (auto& comp : o.components())
            if (auto* w = dynamic_cast<const engine::Widget*>(comp.get()); w && w->moving && comp->enabled) {
                moving_.push_back(&o);
                return;
            }
    const Rect r = engine::layoutRect(o);
    for (auto& comp : o.components()) {
        if (!comp->enabled) continue;
        const engine::Behaviour* b = comp.get();
        if (auto* lb = dynamic_cast<const engine::Label*>(b)) {
            p_.text(lb->text, r, lb->fontSize, lb->color, lb->align, lb->wrap);
        } else if (auto* pn = dynamic_cast<const engine::Panel*>(b)) {
            p_.roundedRect(r, std::min(14.f, std::min(r.w, r.h) * 0.25f), pn->color);
        } else if (auto* im = dynamic_cast<const engine::Image*>(b)) {
            if (im->texture) p_.texture(im->texture, r, im->color, turnOf(o));
            else drawSprite(p_, im->sprite, r, im->color, turnOf(o));
        } else if (auto* bt = dynamic_cast<const engine::Button*>(b)) {
            Color c = bt->interactable ? bt->color : Color{0.45f, 0.47f, 0.5f, bt->color.a};
            if (pressed == bt) c = times(c, 0.75f);
            p_.roundedRect(r, std::min(12.f, r.h * 0.3f), c);
        } else if (auto* sl = dynamic_cast<const engine::Slider*>(b)) {
            float span = sl->maxValue - sl->minValue;
            float f = span > 0 ? std::clamp((sl->value - sl->minValue) / span, 0.f, 1.f) : 0.f;
            float rad = r.h / 2;
            p_.roundedRect(r, rad, Color{1, 1, 1, 0.18f});
            if (f > 0) p_.roundedRect({r.x, r.y, std::max(r.h, r.w * f), r.h}, rad, sl->fill);
        } else if (auto* in = dynamic_cast<const engine::InputField*>(b)) {
            p_.roundedRect(r, 8, Color{0.96f, 0.97f, 0.98f, 0.95f});
            Rect inner{r.x + 14, r.y, r.w - 28, r.h};
            bool empty = in->text.empty();
            p_.text(empty ? in->placeholder : in->text, inner, std::min(32.f, r.h * 0.55f),
                    empty ? Color::rgb(0x8a8f98) : Color::rgb(0x15181d), engine::TextAlign::Left, false);
        } else if (dynamic_cast<const engine::MinimapView*>(b)) {
            paintMinimapTracks(p_, items, o, r);
            liveMaps_.push_back({&o, r});
            return;   // the icons below are drawn as markers, not as pictures
        } else if (auto* w = dynamic_cast<const engine::Widget*>(b); w && w->raycastTarget) {
            // A widget that only takes pointer events (the resistance buttons): a plain button.
            Color c = Color::rgb(0x2d6cdf);
            if (pressed == w) c = times(c, 0.75f);
            p_.roundedRect(r, std::min(12.f, r.h * 0.3f), c);
        }
    }
    const bool list = o.get<engine::ListLayout>() != nullptr;
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        const engine::Object& ch = *o.child(i);
        if (ch.get<engine::Canvas>()) continue;   // a canvas of its own is drawn in its turn
        if (list && engine::layoutRect(ch).y < r.y - 0.5f) break;   // the rest of the list does not fit
        paintTree(items, ch, pressed, moving);
    }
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
        if (lb->text.empty()) continue;
        float x, y, depth;
        cam.project(o->position(), x, y, depth);
        float k = std::clamp(9.f / depth, 0.45f, 1.3f);
        float size = lb->fontSize * k;
        float w = p_.measure(lb->text, size) + size * 0.9f, h = size * 1.45f;
        float cx = (x + 1) / 2 * p_.screen().width, cy = (y + 1) / 2 * p_.screen().height;
        Rect box{cx - w / 2, cy - h / 2, w, h};
        p_.roundedRect(box, h / 2, Color{0.04f, 0.08f, 0.15f, 0.62f});
        p_.text(lb->text, box, size, lb->color, engine::TextAlign::Center, false);
    }
}

} // namespace render
