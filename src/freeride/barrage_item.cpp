#include "freeride/barrage_item.hpp"

#include "engine/ui/screen_size.hpp"
#include "engine/world/world.hpp"

namespace freeride {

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
        w->moving = true;
        w->width = fontLength * 50;
        w->height = 80;
    }
    // From just beyond the view's right edge, measured from the middle of the safe area the
    // barrage is laid out in: a notch on the right must not show a line appearing.
    const engine::ScreenSize& screen = world().service<engine::ScreenSize>();
    const float width = screenWidth > 0 ? screenWidth : screen.width;
    const float x = float(int(width - screen.safe.left + screen.safe.right) / 2 + 10);
    object().setLocalPosition({x, world().random().range(-200.0f, 220.0f), 0});
}

void BarrageItem::update(float dt) {
    if (speed == 0) return;
    const engine::Vec3 p = object().localPosition();
    object().setLocalPosition({p.x - speed * dt, p.y, 1});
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
