#pragma once
// What the renderer needs to know to draw the world. The module's scene content attaches these;
// nothing in the game logic reads them.
#include "engine/image/texture.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/world/behaviour.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// A camera; the main one is the active object tagged "MainCamera". A camera looks along its
// object's +Z axis with +Y up (the same convention as lookRotation).
class Camera : public Cloneable<Camera> {
public:
    float fieldOfView = 60;   // vertical, degrees
    float nearClip = 0.3f, farClip = 2000;
    std::string_view typeName() const override { return "Camera"; }
    bool wantsUpdate() const override { return false; }
};

// Which model to draw: the scene content and the renderer agree on the numbers.
using ModelKind = std::uint16_t;

// A low-poly model built in code, drawn at the object's transform.
class ModelView : public Cloneable<ModelView> {
public:
    ModelKind kind = 0;
    Color color = Color::rgb(0xd04030);
    Color accent = Color::rgb(0x202020);
    float scale = 1;
    // Turn of the model about its own Y axis, degrees, for models that the game logic turns
    // about every frame.
    float yawOffset = 0;
    std::string_view typeName() const override { return "ModelView"; }
    bool wantsUpdate() const override { return false; }
};

// A picture that floats in the world (a rider's avatar), `width` x `height` world units with its
// pivot at the lower-left corner. Drawn facing the camera; nothing without a sprite.
class SpriteRenderer : public Cloneable<SpriteRenderer> {
public:
    std::shared_ptr<const image::Texture> sprite;
    float width = 0.3f, height = 0.3f;
    std::string_view typeName() const override { return "SpriteRenderer"; }
    bool wantsUpdate() const override { return false; }
};

// Draws the Path on the same object as a road or water ribbon with edges.
class TrackView : public Cloneable<TrackView> {
public:
    float width = 6;
    bool water = false;
    Color surface = Color::rgb(0x3a3a40);
    Color edge = Color::rgb(0xf0f0f0);
    std::string_view typeName() const override { return "TrackView"; }
    bool wantsUpdate() const override { return false; }
};

// Sky and ground of a scene; one per scene.
class SceneLook : public Cloneable<SceneLook> {
public:
    Color skyTop = Color::rgb(0x4a90d9), skyHorizon = Color::rgb(0xbfe0ff);
    Color ground = Color::rgb(0x5c9e3f);
    bool waterGround = false;
    float groundSize = 600;
    std::string_view typeName() const override { return "SceneLook"; }
    bool wantsUpdate() const override { return false; }
};

// Marks a Label that floats in the world (a rider's name tag) rather than on a screen.
class WorldLabel : public Cloneable<WorldLabel> {
public:
    std::string_view typeName() const override { return "WorldLabel"; }
    bool wantsUpdate() const override { return false; }
};

// A panel drawn as a bar around the text of its object's first child label, `padding` beyond
// the ink at either end, rather than over its whole rectangle: a chat line's rectangle is sized
// by a rule of characters, not by the font.
class FitToText : public Cloneable<FitToText> {
public:
    float padding = 18;
    std::string_view typeName() const override { return "FitToText"; }
    bool wantsUpdate() const override { return false; }
};

// What is drawn below the object shows only inside the band these insets leave of the safe
// area (reference pixels from its edges): the chat lines fly there, clear of the corner panels.
class ClipChildren : public Cloneable<ClipChildren> {
public:
    float left = 0, right = 0, bottom = 0, top = 0;
    std::string_view typeName() const override { return "ClipChildren"; }
    bool wantsUpdate() const override { return false; }
};

// The minimap's drawing area: tracks and markers are drawn into it, scaled from world units.
class MinimapView : public Cloneable<MinimapView, Widget> {
public:
    float worldRadius = 120;   // world units from the centre to the map's edge
    float centreX = 0, centreZ = 0;
    std::string_view typeName() const override { return "MinimapView"; }
    WidgetKind kind() const override { return WidgetKind::Minimap; }
};

} // namespace engine
