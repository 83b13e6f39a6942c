#pragma once
// The 3D pass: gradient sky, ground (grass or water), track ribbons, scenery, riders and the
// start/finish banner, seen from the main camera (or an overview when the scene has none).
// Meshes are built on first sight of an object and kept by object id while it lives.
#include "render/camera_view.hpp"
#include "render/gpu_mesh.hpp"
#include "render/rider_models.hpp"
#include "render/scene_items.hpp"
#include "render/shader.hpp"

#include <memory>
#include <unordered_map>
#include <vector>

namespace render {

class WorldPainter {
public:
    explicit WorldPainter(const Gl& gl) : gl_(gl) {}
    ~WorldPainter();
    WorldPainter(const WorldPainter&) = delete;
    WorldPainter& operator=(const WorldPainter&) = delete;
    bool init(std::string& error);
    // The camera this frame is seen through.
    CameraView camera(const SceneItems& items, float aspect) const;
    // Each rider is posed where its animation's travel puts its cycle (engine::Animator): the
    // pose is the module's, so every frame of one moment shows the same.
    void draw(const SceneItems& items, const CameraView& cam, float timeSeconds);

private:
    struct CachedModel {
        scenes::Model kind;
        Color color, accent;
        std::vector<std::unique_ptr<GpuMesh>> parts;
        std::vector<std::unique_ptr<GpuMesh>> farParts;   // a rider's, in fewer faces: seen from afar
        Mesh silhouette;                                   // a rider's, far off: into the batch
        std::uint64_t seen = 0;
        float reach = 0;   // model space: no pose puts a vertex farther from the origin
    };
    struct CachedTrack { std::size_t points = 0; std::unique_ptr<GpuMesh> mesh; std::uint64_t seen = 0; };
    // Keyed by the mesh's address; the shared pointer keeps that address from being reused.
    struct CachedMesh {
        std::shared_ptr<const engine::Mesh> mesh;
        std::unique_ptr<GpuMesh> gpu;
        std::uint64_t seen = 0;
        Vec3 centre;       // of the mesh's bounds, in its own space
        float reach = 0;   // from the centre to the farthest corner
    };
    CachedModel& model(const SceneItems::Model& m);
    CachedMesh& mesh(const SceneItems::MeshItem& m);
    void drawMesh(const SceneItems::MeshItem& m, const CameraView& cam);
    void setTint(Color c);
    void drawSky(const CameraView& cam, const engine::SceneLook& look);
    CachedTrack& track(const SceneItems::Track& t);
    void setModel(const Mat4& m);
    void prune();
    // The lit program, land's or water's, for the rest of the frame's draws until the next.
    struct Lit {
        Shader shader;
        GLint viewProj = -1, model = -1, tint = -1, sun = -1, eye = -1, fog = -1, fogDensity = -1, time = -1;
        bool build(const Gl& gl, bool water, std::string& error);
    };
    void useLit(Lit& p, const CameraView& cam, const engine::SceneLook& look, float t);
    static GLenum frontFace(bool mirrored);
    void drawModels(const SceneItems& items, const CameraView& cam);
    void drawStartLines(const SceneItems& items);
    // Riders far off, a few pixels each, in one draw: their silhouettes placed on the CPU.
    void addToBatch(const Mesh& m, const Mat4& place);
    void drawBatch();

    const Gl& gl_;
    Lit land_, water_;
    Lit* lit_ = &land_;
    bool mirrored_ = false;   // the winding set for the current model matrix
    Shader sky_;
    GLint sFwd_ = -1, sRight_ = -1, sUp_ = -1, sTan_ = -1, sTop_ = -1, sHorizon_ = -1, sCells_ = -1;
    GLuint skyVao_ = 0;
    std::unique_ptr<GpuMesh> ground_;
    float groundSize_ = 0;
    Color groundColor_;
    std::unordered_map<engine::ObjectId, CachedModel> models_;
    std::unordered_map<engine::ObjectId, CachedTrack> tracks_;
    std::unordered_map<const engine::Mesh*, CachedMesh> meshes_;
    std::unordered_map<int, std::unique_ptr<GpuMesh>> banners_;   // by width in decimetres
    std::vector<Mat4> pose_;
    std::vector<engine::MeshVertex> batch_;
    GLuint batchVao_ = 0, batchVbo_ = 0;
    std::size_t batchCapacity_ = 0;
    std::uint64_t frame_ = 0;
};

} // namespace render
