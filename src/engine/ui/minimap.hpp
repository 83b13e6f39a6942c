#pragma once
// The minimap. A rider's marker has a kind (1 the user, 2 another rider) and an on/off switch;
// it is drawn where its icon stands among the children of the minimap's icon container, whose
// last child is drawn on top.
//
// A scene whose riders are all there when it is built hands each marker its icon itself (the
// track race). A scene whose riders come and go puts a `Minimap` on its map instead, which gives
// every switched-on marker without an icon one of its own, keeps the user's icon last, and takes
// an icon it gave away with its marker.
#include "engine/world/behaviour.hpp"
#include "engine/world/object.hpp"

#include <vector>

namespace engine {

class MinimapMarker : public Cloneable<MinimapMarker> {
public:
    int kind = 2;
    bool on = true;
    Object* icon = nullptr;
    std::string_view typeName() const override { return "MinimapMarker"; }
    bool wantsUpdate() const override { return false; }
    void awake() override;
    void onDestroy() override;
    void remap(const CloneMap& map) override;
    // Whether a Minimap made the icon (and so removes it with the marker).
    bool iconMadeByMap() const { return madeIcon_ != 0; }

private:
    friend class Minimap;
    ObjectId madeIcon_ = 0;   // by id: the icon may be gone before the marker when a scene ends
};

// Every marker whose object is in the world, in the order they appeared: a world service.
struct MinimapMarkers {
    std::vector<MinimapMarker*> all;
};

class Minimap : public Cloneable<Minimap> {
public:
    Object* icons = nullptr;   // the icon container
    float iconSize = 22;       // reference pixels of a made icon
    std::string_view typeName() const override { return "Minimap"; }
    // After the game code has placed and switched this frame's riders.
    UpdateOrder updateOrder() const override { return UpdateOrder::Late; }
    void update(float dt) override;
    void remap(const CloneMap& map) override;
    std::span<const Field> fields() const override;

    // The kinds of the markers the map shows, in drawing order ("2,2,1": the user's on top).
    std::string shownKinds() const;

private:
    void giveIcon(MinimapMarker& m);
};

} // namespace engine
