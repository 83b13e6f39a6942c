#pragma once
// What one frame draws, gathered in a single walk over the active objects. The vectors keep
// their capacity from frame to frame, so the walk allocates nothing once warmed up.
#include "engine/world/world.hpp"

#include <vector>

namespace engine {
class Camera; class ModelView; class TrackView; class SceneLook; class Path; class Label;
class Canvas; class TriggerVolume; class Animator; class MinimapMarker; class MeshShape; class MeshRenderer; class SpriteRenderer;
}

namespace render {

struct SceneItems {
    struct Model {
        const engine::Object* obj;
        const engine::ModelView* view;
        const engine::Animator* animator;
        const engine::MeshRenderer* materials;   // the outfit, when the model wears one
    };
    struct Track { const engine::Object* obj; const engine::TrackView* view; const engine::Path* path; };
    // An object's mesh, drawn when its renderer is on.
    struct MeshItem { const engine::Object* obj; const engine::MeshShape* shape; const engine::MeshRenderer* renderer; };
    std::vector<Model> models;
    std::vector<MeshItem> meshes;
    std::vector<Track> tracks;
    std::vector<const engine::Object*> worldLabels;   // objects with a WorldLabel and a Label
    std::vector<const engine::SpriteRenderer*> sprites;   // floating pictures that have one
    std::vector<const engine::Object*> canvases;      // ordered by sort order, then scene order
    std::vector<const engine::Object*> startLines;    // trigger volumes named "beginPoint"
    std::vector<const engine::MinimapMarker*> markers; // shown ones, with an icon; ordered by icon
    const engine::SceneLook* look = nullptr;
    const engine::Object* camera = nullptr;           // the first active "MainCamera" with a Camera
    const engine::Camera* cameraView = nullptr;

    void collect(const engine::World& w);
    // The shown marker that `icon` stands for, or none: a binary search, so drawing a map of
    // a hundred riders costs no search per rider.
    const engine::MinimapMarker* markerWithIcon(const engine::Object* icon) const;
};

} // namespace render
