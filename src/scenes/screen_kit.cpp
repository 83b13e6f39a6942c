/*
 * Creates single widgets in one call each: an object under a parent, its component, its place and
 * its content. The typed builders all pass their Place through place(), so anchors and pivots
 * follow one rule for each of them. They return the component where callers go on to change it,
 * and the object where callers hang children on it.
 */
#include "scenes/screen_kit.hpp"

#include "diag/logout.hpp"

namespace scenes {

void place(engine::Widget& w, const Place& p) {
    w.anchorX = p.anchorX;
    w.anchorY = p.anchorY;
    // A negative pivot means "as the anchor": a Place that starts {1, 0} and leaves the pivots out
    // gets pivot 1, 0 and so sits with its own corner in the parent's bottom right corner. A pivot
    // below zero therefore cannot be asked for.
    w.pivotX = p.pivotX < 0 ? p.anchorX : p.pivotX;
    w.pivotY = p.pivotY < 0 ? p.anchorY : p.pivotY;
    w.offsetX = p.x;
    w.offsetY = p.y;
    w.width = p.w;
    w.height = p.h;
}

engine::Object& canvas(engine::World& w, const std::string& name) {
    auto& o = w.create(name);
    o.add<engine::Canvas>();
    return o;
}

engine::Object& panel(engine::World& w, engine::Object& parent, const std::string& name, const Place& p, engine::Color c) {
    auto& o = w.create(name, &parent);
    auto& pn = o.add<engine::Panel>();
    place(pn, p);
    pn.color = c;
    return o;
}

engine::Label& label(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                     const std::string& text, float fontSize, engine::Color c) {
    auto& o = w.create(name, &parent);
    auto& l = o.add<engine::Label>();
    place(l, p);
    l.text = text;
    l.fontSize = fontSize;
    l.color = c;
    return l;
}

engine::Label& lineLabel(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                         const std::string& text, float fontSize, engine::TextAlign align, engine::Color c) {
    auto& l = label(w, parent, name, p, text, fontSize, c);
    l.align = align;
    l.wrap = false;
    return l;
}

engine::Button& button(engine::World& w, engine::Object& parent, const std::string& name, const Place& p,
                       const std::string& caption, const std::string& targetName, const std::string& operation) {
    auto& o = w.create(name, &parent);
    auto& b = o.add<engine::Button>();
    place(b, p);
    b.targetName = targetName;
    b.operation = operation;
    // The caption is a child as large as the button and centred on it. An empty caption creates no
    // child, which leaves the face free for pictures.
    if (!caption.empty()) label(w, o, "Text", {0.5f, 0.5f, 0, 0, p.w, p.h}, caption, 26);
    return b;
}

engine::Image& image(engine::World& w, engine::Object& parent, const std::string& name, const Place& p, const std::string& sprite) {
    auto& o = w.create(name, &parent);
    auto& i = o.add<engine::Image>();
    place(i, p);
    i.sprite = sprite;
    return i;
}

// Makes a new object on each call, so a scene builder calls it once.
void addLogout(engine::World& w) { w.create("Logout").add<diag::Logout>(); }

} // namespace scenes
