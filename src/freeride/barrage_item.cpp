#include "freeride/barrage_item.hpp"

#include "engine/ui/screen_size.hpp"
#include "engine/world/world.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace freeride {

// Counts lead bytes: "a滚" is four bytes and gives 2, while a single four-byte emoji also gives 2.
std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) == 0x80) continue;   // a continuation byte
        n += c >= 0xF0 ? 2 : 1;             // four-byte sequences need a surrogate pair
    }
    return n;
}

void BarrageItem::start() {
    engine::Object* t = object().findChild("Text");
    currentText = t ? t->get<engine::Label>() : nullptr;
    if (currentText) {
        currentText->text = text;
        currentText->fontSize = 40;
        fontLength = float(utf16Length(currentText->text));
        currentText->width = fontLength * 25;
        currentText->height = 60;
        currentText->color = {1, 1, 1, 1};
    }
    if (auto* w = object().get<engine::Widget>()) {
        w->width = fontLength * 50;
        w->height = 80;
    }
    // From just beyond the view's right edge, measured from the middle of the safe area the
    // barrage is laid out in: a notch on the right must not show a line appearing.
    const engine::ScreenSize& screen = world().service<engine::ScreenSize>();
    const float width = screenWidth > 0 ? screenWidth : screen.width;
    const float x = float(int(width - screen.safe.left + screen.safe.right) / 2 + 10);
    const float drawn = world().random().range(-200.0f, 220.0f);
    float y = drawn, startX = x;
    if (bandTop > 0 || bandBottom > 0) {
        takeLane(drawn, x, y, startX);
    }
    object().setLocalPosition({startX, y, 0});
}

// Lines keep to lanes of the band so that none covers another: the drawn height picks a lane
// (each as likely), a lane whose last line has not yet fully come in gives way to the nearest
// free one, and with none free the line queues, beyond the edge, behind the lane that frees
// first. All lines fly at one speed, so lines apart at the start stay apart.
void BarrageItem::takeLane(float drawn, float x, float& laneY, float& startX) const {
    const engine::ScreenSize& screen = world().service<engine::ScreenSize>();
    const float safeH = screen.height - screen.safe.bottom - screen.safe.top;
    const float low = -safeH / 2 + bandBottom, high = safeH / 2 - bandTop;
    const float room = (high - low) / kLaneHeight;
    const int lanes = std::isfinite(room) ? int(std::clamp(room, 1.f, 16.f)) : 1;
    auto centre = [&](int k) { return low + kLaneHeight * (float(k) + 0.5f); };
    // Where each lane's lines end on the right, from the other lines flying now.
    std::array<float, 16> tail;
    tail.fill(-1e30f);
    const engine::Object* parent = object().parent();
    for (std::size_t i = 0; parent && i < parent->childCount(); ++i) {
        const engine::Object* o = parent->child(i);
        if (o == &object() || o->gone()) continue;
        const auto* other = o->get<BarrageItem>();
        const auto* ow = o->get<engine::Widget>();
        if (!other || !ow || !other->currentText) continue;   // not started: no place yet
        const engine::Vec3 p = o->localPosition();
        const float lane = std::floor((p.y - low) / kLaneHeight);
        if (!(lane >= 0 && lane < float(lanes)) || !std::isfinite(p.x + ow->width)) continue;
        const int k = int(lane);
        tail[std::size_t(k)] = std::max(tail[std::size_t(k)], p.x + ow->width);
    }
    const int wanted = std::clamp(int((drawn + 200) / 420 * float(lanes)), 0, lanes - 1);
    auto clear = [&](int k) { return tail[std::size_t(k)] + kLaneGap <= x; };
    int pick = -1;
    for (int d = 0; d < lanes && pick < 0; ++d)
        for (int k : {wanted - d, wanted + d})
            if (k >= 0 && k < lanes && clear(k)) { pick = k; break; }
    if (pick < 0) {
        pick = 0;
        for (int k = 1; k < lanes; ++k)
            if (tail[std::size_t(k)] < tail[std::size_t(pick)]) pick = k;
    }
    laneY = centre(pick);
    startX = std::max(x, tail[std::size_t(pick)] + kLaneGap);
}

void BarrageItem::update(float dt) {
    if (speed == 0) return;
    const engine::Vec3 p = object().localPosition();
    object().setLocalPosition({p.x - speed * dt, p.y, 1});
    // p is the place before the move, so the new x is worked out again: at speed 200 and dt 0.02,
    // -747 becomes -751 and the item goes.
    if (p.x - speed * dt < kGoneAt) world().destroy(&object());
}

std::span<const engine::Field> BarrageItem::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&BarrageItem::text>("text"),
        field<&BarrageItem::fontLength>("fontLength"),
        field<&BarrageItem::speed>("speed"),
        {"x", [](const engine::Behaviour& b) { return engine::fieldText(b.object().localPosition().x); }},
        {"y", [](const engine::Behaviour& b) { return engine::fieldText(b.object().localPosition().y); }},
    };
    return fs;
}

} // namespace freeride
