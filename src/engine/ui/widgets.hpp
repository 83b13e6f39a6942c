#pragma once
// Screen widgets as plain state. Layout is in reference pixels on the world's `ScreenSize`
// (1080 high, as wide as the window's aspect; see screen_size.hpp): a widget sits at `anchor`
// of its parent's rectangle (0,0 bottom-left .. 1,1 top-right), offset by `offset` pixels, with
// its `pivot` point there; `stretch` fills the parent instead. Anchoring to the edges is what
// keeps a screen whole on any window. The renderer scales reference pixels to the window;
// input hit-tests the same rectangles.
//
// The screen's safe area (ScreenSize::safe): a stretched widget, or a plain object, covers all
// its parent covers, on the screen the whole view with its insets (a backdrop, a dim); anything
// anchored sits in its parent's safe area, the screen less its insets at the top and a widget's
// own rectangle below, so every control and label keeps clear of the covered edges.
#include "engine/ui/color.hpp"
#include "engine/world/behaviour.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace image { struct Texture; }
class Object;
class World;

struct Rect { float x = 0, y = 0, w = 0, h = 0; bool contains(float px, float py) const { return px >= x && px <= x + w && py >= y && py <= y + h; } };

enum class PointerKind { Press, Release, Leave, Click };

// What a widget looks like on the screen, one look a kind (a subclass keeps its base's kind).
// A widget that only takes pointer events, or a canvas, is Plain.
enum class WidgetKind { Plain, Panel, Label, Image, Button, InputField, Slider, Minimap };

class Widget : public Behaviour {
public:
    float anchorX = 0.5f, anchorY = 0.5f;
    float pivotX = 0.5f, pivotY = 0.5f;
    float offsetX = 0, offsetY = 0;
    float width = 100, height = 40;
    bool stretch = false;
    bool takesPointer = false;   // hit by pointer events; a widget without it lets them through
    // While shown it takes every press that nothing drawn over it takes, as if it covered the
    // whole screen: a panel that must be answered before anything behind it (the waiting room).
    bool modal = false;
    bool wantsUpdate() const override { return false; }
    virtual void onPointer(PointerKind) {}
    virtual WidgetKind kind() const { return WidgetKind::Plain; }
};

// Marks the root of a screen: its rectangle is the whole reference screen.
class Canvas : public Cloneable<Canvas, Widget> {
public:
    Canvas() { stretch = true; }
    int sortOrder = 0;
    std::string_view typeName() const override { return "Canvas"; }
};

class Panel : public Cloneable<Panel, Widget> {
public:
    Color color{0, 0, 0, 0.5f};
    std::string_view typeName() const override { return "Panel"; }
    WidgetKind kind() const override { return WidgetKind::Panel; }
};

enum class TextAlign { Left, Center, Right };

class Label : public Cloneable<Label, Widget> {
public:
    std::string text;
    Color color;
    float fontSize = 28;
    TextAlign align = TextAlign::Center;
    // Breaks into lines that fit the width; false keeps one line and cuts it with an ellipsis
    // (names and readings, which must not grow into their neighbours).
    bool wrap = true;
    std::string_view typeName() const override { return "Label"; }
    WidgetKind kind() const override { return WidgetKind::Label; }
};

class Image : public Cloneable<Image, Widget> {
public:
    std::shared_ptr<const image::Texture> texture;
    std::string sprite;   // a named built-in picture when there is no texture
    Color color;
    std::string_view typeName() const override { return "Image"; }
    WidgetKind kind() const override { return WidgetKind::Image; }
};

// Pressing and releasing inside sends `operation` (with `argument`) to `target`, or to the
// button's own object when no target is set.
class Button : public Cloneable<Button, Widget> {
public:
    Button() { takesPointer = true; }
    Object* target = nullptr;
    std::string targetName;   // found by name at the click, for templates that outlive their target
    std::string operation;
    std::string argument;
    bool interactable = true;
    Color color = Color::rgb(0x2d6cdf);
    std::string_view typeName() const override { return "Button"; }
    WidgetKind kind() const override { return WidgetKind::Button; }
    void onPointer(PointerKind kind) override;
    void remap(const CloneMap& map) override {
        if (auto it = map.find(target); target && it != map.end()) target = it->second;
    }
};

class InputField : public Cloneable<InputField, Widget> {
public:
    InputField() { takesPointer = true; }
    std::string text;
    std::string placeholder;
    int characterLimit = 0;   // 0: none
    // The field has the keyboard (set by the input that gives it one): drawn with a caret.
    bool hasKeyboard = false;
    std::string_view typeName() const override { return "InputField"; }
    WidgetKind kind() const override { return WidgetKind::InputField; }
};

class Slider : public Cloneable<Slider, Widget> {
public:
    float value = 0, minValue = 0, maxValue = 1;
    Color fill = Color::rgb(0x35c46a);
    std::string_view typeName() const override { return "Slider"; }
    WidgetKind kind() const override { return WidgetKind::Slider; }
};

// Stacks the widgets below its object from the top down in sibling order, `spacing` apart (a
// ranking); the screen shows only the ones that fit inside the object's rectangle.
class ListLayout : public Cloneable<ListLayout> {
public:
    float spacing = 4;
    // When `ordered`, the list shows only the children whose object ids `order` holds, top
    // first (a ranking shown in an order of its own); the others lie out of sight below it.
    bool ordered = false;
    std::vector<std::uint32_t> order;
    std::string_view typeName() const override { return "ListLayout"; }
    bool wantsUpdate() const override { return false; }
};

// The rectangle of a widget's object in reference pixels, from its widget chain up to the screen.
Rect layoutRect(const Object& obj);
// The whole screen in reference pixels.
Rect screenRect(World& world);
// The part of it no inset covers, where anchored widgets lay out.
Rect safeRect(World& world);
// Whether canvas `a` is drawn under canvas `b`: by sort order, and a stable sort keeps scene
// order among equals. Drawing and pressing both go by it, so a press reaches what shows on top.
// Both carry a Canvas.
bool drawnBefore(const Object* a, const Object* b);

} // namespace engine
