#include "render/world_painter.hpp"

#include "engine/anim/animator.hpp"
#include "engine/mesh/mesh_components.hpp"
#include "engine/path/path_follower.hpp"
#include "engine/physics/physics.hpp"
#include "engine/view/view_hints.hpp"
#include "render/track_mesh.hpp"
#include "scenes/scenery_models.hpp"

#include <algorithm>
#include <cstddef>
#include <cmath>

namespace render {

namespace {
// Light and fog are worked out per vertex: faces are flat, so the light is the same at every
// corner, and fog changes slowly enough over a ground cell that software GL can skip it per
// pixel. Land then costs a pixel no more than its colour; only water keeps a per-pixel term,
// its waves, and has a program of its own so that land never pays for them.
const char* kLitVertex = R"(
in vec3 aPos; in vec3 aNormal; in vec4 aColor;
uniform mat4 uViewProj; uniform mat4 uModel; uniform vec4 uTint;
uniform vec3 uSun; uniform vec3 uEye; uniform vec3 uFog; uniform float uFogDensity;
out vec4 vColor;
#ifdef WATER
out vec3 vWorld; out float vFog;
#endif
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(uModel) * aNormal);
    vec4 c = aColor * uTint;
    vec3 lit = c.rgb * (0.52 + 0.6 * max(dot(n, uSun), 0.0));
    float fog = clamp(1.0 - exp(-length(w.xyz - uEye) * uFogDensity), 0.0, 1.0);
#ifdef WATER
    vWorld = w.xyz;
    vFog = fog;
    vColor = vec4(lit, c.a);
#else
    vColor = vec4(mix(lit, uFog, fog), c.a);
#endif
    gl_Position = uViewProj * w;
}
)";
const char* kLitFragment = R"(
in vec4 vColor;
#ifdef WATER
in vec3 vWorld; in float vFog;
uniform vec3 uFog; uniform float uTime; uniform vec3 uSun; uniform vec3 uEye;
#endif
out vec4 fragColor;
void main() {
#ifdef WATER
    vec3 c = vColor.rgb;
    float a = vWorld.x * 0.35 + uTime * 1.1, b = vWorld.z * 0.29 - uTime * 0.8, d = (vWorld.x + vWorld.z) * 0.9 + uTime * 1.7;
    float w = sin(a) * sin(b) + 0.5 * sin(d);
    c *= 0.92 + 0.06 * w;
    // The sun's reflection: the mirror of the view about the waves' normal against the sun,
    // a narrow lobe, so the glint sits on the water below the sun, small and soft, and the
    // waves break it up. Crests themselves are not lit.
    vec3 n = normalize(vec3(-0.05 * (0.35 * cos(a) * sin(b) + 0.45 * cos(d)), 1.0,
                            -0.05 * (0.29 * sin(a) * cos(b) + 0.45 * cos(d))));
    vec3 r = reflect(normalize(vWorld - uEye), n);
    c += vec3(1.0, 0.96, 0.88) * (0.55 * pow(max(dot(r, uSun), 0.0), 300.0));
    fragColor = vec4(mix(c, uFog, vFog), 1.0);
#else
    // Opaque: the 3D pass blends nothing, and the picture a host composites has no holes.
    fragColor = vec4(vColor.rgb, 1.0);
#endif
}
)";
// The sky: a grid of kSkyCols x kSkyRows cells over the screen, its gradient worked out per
// vertex, drawn after the world at the far plane so that only pixels nothing covered are shaded.
constexpr int kSkyCols = 12, kSkyRows = 48;
const char* kSkyVertex = R"(#version 330 core
uniform vec3 uFwd; uniform vec3 uRight; uniform vec3 uUp; uniform vec2 uTan;
uniform vec3 uTop; uniform vec3 uHorizon; uniform vec2 uCells;
out vec3 vColor;
const vec2 kCorner[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
void main() {
    int cell = gl_VertexID / 6;
    int cols = int(uCells.x);
    vec2 q = vec2(float(cell % cols), float(cell / cols)) + kCorner[gl_VertexID % 6];
    vec2 p = q / uCells * 2.0 - 1.0;
    vec3 d = normalize(uFwd + uRight * p.x * uTan.x + uUp * p.y * uTan.y);
    float t = clamp(d.y, 0.0, 1.0);
    vColor = mix(uHorizon, uTop, pow(t, 0.55));
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
const char* kSkyFragment = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

Mesh groundMesh(float size, Color c, bool water) {
    Mesh m;
    // A grid rather than one quad, so fog and waves vary across it under per-vertex precision.
    const int n = 24;
    float step = size / n, h = size / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            float x0 = -h + step * float(i), z0 = -h + step * float(j);
            Color cc = c;
            if (!water && (i + j) % 2) cc = {c.r * 0.96f, c.g * 0.97f, c.b * 0.96f, 1};
            addQuad(m, {x0, 0, z0}, {x0, 0, z0 + step}, {x0 + step, 0, z0 + step}, {x0 + step, 0, z0}, cc);
        }
    return m;
}
} // namespace

bool WorldPainter::Lit::build(const Gl& gl, bool water, std::string& error) {
    const std::string head = std::string("#version 330 core\n") + (water ? "#define WATER\n" : "");
    const std::string vs = head + kLitVertex, fs = head + kLitFragment;
    if (!shader.build(gl, vs.c_str(), fs.c_str(), {"aPos", "aNormal", "aColor"}, error)) return false;
    viewProj = shader.uniform("uViewProj"); model = shader.uniform("uModel"); tint = shader.uniform("uTint");
    sun = shader.uniform("uSun"); eye = shader.uniform("uEye"); fog = shader.uniform("uFog");
    fogDensity = shader.uniform("uFogDensity"); time = shader.uniform("uTime");
    return true;
}

WorldPainter::~WorldPainter() {
    if (batchVbo_) gl_.DeleteBuffers(1, &batchVbo_);
    if (batchVao_) gl_.DeleteVertexArrays(1, &batchVao_);
    if (skyVao_) gl_.DeleteVertexArrays(1, &skyVao_);
}

bool WorldPainter::init(std::string& error) {
    if (!land_.build(gl_, false, error) || !water_.build(gl_, true, error)) return false;
    if (!sky_.build(gl_, kSkyVertex, kSkyFragment, {}, error)) return false;
    sFwd_ = sky_.uniform("uFwd"); sRight_ = sky_.uniform("uRight"); sUp_ = sky_.uniform("uUp");
    sTan_ = sky_.uniform("uTan"); sTop_ = sky_.uniform("uTop"); sHorizon_ = sky_.uniform("uHorizon");
    sCells_ = sky_.uniform("uCells");
    gl_.GenVertexArrays(1, &skyVao_);
    gl_.GenVertexArrays(1, &batchVao_);
    gl_.GenBuffers(1, &batchVbo_);
    gl_.BindVertexArray(batchVao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, batchVbo_);
    using V = engine::MeshVertex;
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, p)));
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, n)));
    gl_.EnableVertexAttribArray(2);
    gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, c)));
    gl_.BindVertexArray(0);
    return true;
}

// The placement is a turn, a uniform scale and a move (a rider's): the normal turns with the
// placement; a mirroring one turns each triangle's winding round so its front stays its front.
void WorldPainter::addToBatch(const Mesh& m, const Mat4& place) {
    const bool mirrored = engine::linearDeterminant(place) < 0;
    const float* a = place.m;
    auto turn = [a](Vec3 v) { return Vec3{a[0] * v.x + a[4] * v.y + a[8] * v.z, a[1] * v.x + a[5] * v.y + a[9] * v.z,
                                         a[2] * v.x + a[6] * v.y + a[10] * v.z}; };
    const std::size_t at = batch_.size();
    for (const engine::MeshVertex& v : m.vertices) batch_.push_back({place.transformPoint(v.p), engine::normalize(turn(v.n)), v.c});
    if (mirrored)
        for (std::size_t i = at; i + 2 < batch_.size(); i += 3) std::swap(batch_[i + 1], batch_[i + 2]);
}

void WorldPainter::drawBatch() {
    if (batch_.empty()) return;
    setModel(Mat4{});
    setTint({1, 1, 1, 1});
    gl_.BindVertexArray(batchVao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, batchVbo_);
    const std::size_t bytes = batch_.size() * sizeof(engine::MeshVertex);
    if (bytes > batchCapacity_) {
        batchCapacity_ = std::max(bytes, batchCapacity_ * 2);
        gl_.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(batchCapacity_), nullptr, GL_STREAM_DRAW);
    }
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), batch_.data());
    gl_.DrawArrays(GL_TRIANGLES, 0, GLsizei(batch_.size()));
    batch_.clear();
}

CameraView WorldPainter::camera(const SceneItems& items, float aspect) const {
    if (items.camera) {
        const engine::Camera& c = *items.cameraView;
        return makeCamera(items.camera->position(), items.camera->rotation(), c.fieldOfView, c.nearClip, c.farClip, aspect);
    }
    // No camera: look down on everything there is from the south-west.
    Bounds b;
    for (auto& t : items.tracks)
        for (auto& p : t.path->points) b.add(p);
    for (auto& m : items.models) b.add(m.obj->position());
    if (b.empty()) return lookAtCamera({0, 30, -60}, {0, 0, 0}, 55, 2000, aspect);
    Vec3 centre = (b.min + b.max) * 0.5f;
    float radius = std::max({b.max.x - b.min.x, b.max.z - b.min.z, 20.f}) * 0.5f;
    Vec3 eye = centre + Vec3{-radius * 0.6f, radius * 0.9f, -radius * 1.4f};
    return lookAtCamera(eye, centre, 55, std::max(2000.f, radius * 10), aspect);
}

// A placement that mirrors turns a mesh inside out on screen: the winding that faces the camera
// flips with it, or back-face culling would hide the outside and show the inside.
void WorldPainter::setModel(const Mat4& m) {
    gl_.UniformMatrix4fv(lit_->model, 1, GL_FALSE, m.m);
    const bool mirrored = engine::linearDeterminant(m) < 0;
    if (mirrored != mirrored_) {
        gl_.FrontFace(frontFace(mirrored));
        mirrored_ = mirrored;
    }
}

// An outfit texture dresses the model: its first pixel is the colour, its second the accent.
static void outfitColours(const SceneItems::Model& m, Color& body, Color& accent) {
    body = m.view->color;
    accent = m.view->accent;
    if (!m.materials) return;
    const engine::image::Texture* tex = nullptr;
    for (const auto& mat : m.materials->materials)
        if (mat && mat->mainTexture) { tex = mat->mainTexture.get(); break; }
    if (!tex || tex->rgba.size() < 4) return;
    auto px = [&](std::size_t i) {
        const std::uint8_t* p = &tex->rgba[i * 4];
        return Color{float(p[0]) / 255.f, float(p[1]) / 255.f, float(p[2]) / 255.f, 1};
    };
    body = px(0);
    if (tex->rgba.size() >= 8) accent = px(1);
}

// The largest stretch a matrix gives any direction, for the reach of a scaled model.
static float largestScale(const Mat4& m) {
    auto len = [&](int c) { return std::sqrt(m.m[c] * m.m[c] + m.m[c + 1] * m.m[c + 1] + m.m[c + 2] * m.m[c + 2]); };
    return std::max({len(0), len(4), len(8)});
}

void WorldPainter::setTint(Color c) { gl_.Uniform4f(lit_->tint, c.r, c.g, c.b, c.a); }

WorldPainter::CachedMesh& WorldPainter::mesh(const SceneItems::MeshItem& m) {
    const engine::Mesh* key = m.shape->mesh.get();
    auto& c = meshes_[key];
    if (!c.gpu) {
        c.mesh = m.shape->mesh;
        c.gpu = std::make_unique<GpuMesh>(gl_, *c.mesh);
        const Bounds b = boundsOf(*c.mesh);
        c.centre = b.empty() ? Vec3{} : (b.min + b.max) * 0.5f;
        c.reach = b.empty() ? 0 : engine::length(b.max - c.centre);
    }
    c.seen = frame_;
    return c;
}

void WorldPainter::drawMesh(const SceneItems::MeshItem& m, const CameraView& cam) {
    const CachedMesh& c = mesh(m);
    const auto& materials = m.renderer->materials;
    const Mat4& world = m.obj->worldMatrix();
    if (!cam.maySee(world.transformPoint(c.centre), c.reach * largestScale(world))) return;
    setModel(world);
    // Neighbouring sub-meshes with the same material go in one call: a combined group of
    // scenery sorted by kind draws in a call or two per material.
    const std::size_t n = std::min(c.mesh->subMeshCount(), materials.size());
    for (std::size_t i = 0; i < n;) {
        const engine::Material* mat = materials[i].get();
        engine::SubMesh run = c.mesh->subMesh(i);
        std::size_t j = i + 1;
        for (; j < n && materials[j].get() == mat; ++j) {
            engine::SubMesh next = c.mesh->subMesh(j);
            if (next.count && next.first != run.first + run.count) break;
            run.count += next.count;
        }
        if (mat && run.count) {
            setTint(mat->color);
            c.gpu->drawRange(run.first, run.count);
        }
        i = j;
    }
    setTint({1, 1, 1, 1});
}

// How far from the model's origin a box lands once placed by `m`.
static float reachOf(const Bounds& b, const Mat4& m) {
    float r = 0;
    if (b.empty()) return r;
    for (int i = 0; i < 8; ++i) {
        Vec3 corner{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
        r = std::max(r, engine::length(m.transformPoint(corner)));
    }
    return r;
}

// A rider's parts swing through their cycle: the reach is taken over poses around it.
static float riderReach(const RiderModel& r) {
    std::vector<Bounds> bounds;
    for (const Mesh& part : r.parts) bounds.push_back(boundsOf(part));
    std::vector<Mat4> pose;
    float reach = 0;
    constexpr int kPoses = 16;
    for (int k = 0; k < kPoses; ++k) {
        poseRider(r.kind, float(k) / kPoses, pose);
        for (std::size_t i = 0; i < bounds.size() && i < pose.size(); ++i) reach = std::max(reach, reachOf(bounds[i], pose[i]));
    }
    return reach * 1.1f + 0.1f;   // room for the poses between the samples
}

WorldPainter::CachedModel& WorldPainter::model(const SceneItems::Model& m) {
    auto& c = models_[m.obj->id()];
    const auto& v = *m.view;
    const scenes::Model kind = scenes::modelOf(v);
    Color body, accent;
    outfitColours(m, body, accent);
    if (c.parts.empty() || c.kind != kind || !(c.color == body) || !(c.accent == accent)) {
        c.parts.clear();
        c.kind = kind; c.color = body; c.accent = accent;
        c.farParts.clear();
        if (isRider(kind)) {
            RiderModel r = buildRider(kind, body, accent);
            c.reach = riderReach(r);
            for (auto& part : r.parts) c.parts.push_back(std::make_unique<GpuMesh>(gl_, part));
            for (auto& part : buildRider(kind, body, accent, true).parts) c.farParts.push_back(std::make_unique<GpuMesh>(gl_, part));
            c.silhouette = buildRiderSilhouette(kind, body, accent);
        } else {
            Mesh mesh = scenes::buildScenery(kind, body, accent);
            c.reach = reachOf(boundsOf(mesh), Mat4{});
            c.parts.push_back(std::make_unique<GpuMesh>(gl_, mesh));
        }
    }
    c.seen = frame_;
    return c;
}

WorldPainter::CachedTrack& WorldPainter::track(const SceneItems::Track& t) {
    auto& c = tracks_[t.obj->id()];
    if (!c.mesh || c.points != t.path->points.size()) {
        c.points = t.path->points.size();
        c.mesh = std::make_unique<GpuMesh>(gl_, buildTrack(t.path->points, t.path->closed, *t.view));
    }
    c.seen = frame_;
    return c;
}

void WorldPainter::prune() {
    // Objects gone from the scene: free their meshes a little after they were last drawn.
    if (frame_ % 120) return;
    std::erase_if(models_, [&](auto& kv) { return kv.second.seen + 120 < frame_; });
    std::erase_if(tracks_, [&](auto& kv) { return kv.second.seen + 120 < frame_; });
    std::erase_if(meshes_, [&](auto& kv) { return kv.second.seen + 120 < frame_; });
}

// The lowest row of sky cells that can show any sky: below it every ray meets the ground
// (which follows the camera) nearer than the ground's edge and the far plane, so the depth test
// would throw those cells away anyway, after software GL had set up all their triangles.
static int firstSkyRow(const CameraView& cam, float tanX, float tanY, float groundSize) {
    const float reach = std::min(groundSize / 2 - groundSize / 24, cam.farZ) * 0.95f;
    if (!(cam.eye.y > 0) || !(reach > 0) || !(cam.up.y > 0)) return 0;
    const float lowest = -cam.eye.y / reach;   // a ray at least this steep down hits the ground in reach
    for (int row = 0; row < kSkyRows; ++row) {
        // A cell row's highest rays are along its top edge (rays rise with the screen's y
        // while the camera is upright); its knots are where the sky's colours are worked out.
        const float y = float(row + 1) / kSkyRows * 2 - 1;
        for (int col = 0; col <= kSkyCols; ++col) {
            const float x = float(col) / kSkyCols * 2 - 1;
            const Vec3 d = engine::normalize(cam.forward + cam.right * (x * tanX) + cam.up * (y * tanY));
            if (d.y > lowest * 1.2f - 0.01f) return row;   // with room for the rays between knots
        }
    }
    return kSkyRows;
}

void WorldPainter::drawSky(const CameraView& cam, const engine::SceneLook& look) {
    // At the far plane, after everything else: the depth test leaves only the open sky.
    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LEQUAL);
    gl_.DepthMask(GL_FALSE);
    sky_.use();
    gl_.Uniform3f(sFwd_, cam.forward.x, cam.forward.y, cam.forward.z);
    gl_.Uniform3f(sRight_, cam.right.x, cam.right.y, cam.right.z);
    gl_.Uniform3f(sUp_, cam.up.x, cam.up.y, cam.up.z);
    float ty = std::tan(cam.fovY * 3.14159265f / 360);
    gl_.Uniform2f(sTan_, ty * cam.aspect, ty);
    gl_.Uniform3f(sTop_, look.skyTop.r, look.skyTop.g, look.skyTop.b);
    gl_.Uniform3f(sHorizon_, look.skyHorizon.r, look.skyHorizon.g, look.skyHorizon.b);
    gl_.Uniform2f(sCells_, float(kSkyCols), float(kSkyRows));
    gl_.BindVertexArray(skyVao_);
    const int first = firstSkyRow(cam, ty * cam.aspect, ty, look.groundSize) * kSkyCols;
    gl_.DrawArrays(GL_TRIANGLES, 6 * first, 6 * (kSkyCols * kSkyRows - first));
    gl_.DepthMask(GL_TRUE);
}

void WorldPainter::useLit(Lit& p, const CameraView& cam, const engine::SceneLook& look, float t) {
    lit_ = &p;
    p.shader.use();
    gl_.UniformMatrix4fv(p.viewProj, 1, GL_FALSE, cam.viewProj.m);
    const Vec3 sun = engine::normalize({0.35f, 0.85f, -0.4f});
    gl_.Uniform3f(p.sun, sun.x, sun.y, sun.z);
    gl_.Uniform3f(p.eye, cam.eye.x, cam.eye.y, cam.eye.z);
    gl_.Uniform3f(p.fog, look.skyHorizon.r, look.skyHorizon.g, look.skyHorizon.b);
    gl_.Uniform1f(p.fogDensity, 1.6f / std::max(100.f, look.groundSize));
    gl_.Uniform1f(p.time, t);
    setTint({1, 1, 1, 1});
}

// The world is left-handed (x right, y up, z forward) and GL's view space right-handed, so the
// view mirrors: a face wound counter-clockwise about its outward normal reaches the screen
// clockwise. Closed models and scenery are drawn one-sided; the ground and the track ribbons
// are only ever seen from above and the sky from inside, so they draw without culling.
GLenum WorldPainter::frontFace(bool mirrored) { return mirrored ? GL_CCW : GL_CW; }

// Riders' levels of detail, in metres from the eye: every face within the first, fewer faces
// beyond it, a silhouette of a few boxes standing still beyond the second (a few pixels high:
// all of them in one draw), nothing beyond the third (under a pixel).
constexpr float kFullDetailWithin = 14, kStillBeyond = 50, kHiddenBeyond = 600;

// Whether `o` is `root` or lies below it.
static bool within(const engine::Object* o, const engine::Object* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

void WorldPainter::drawModels(const SceneItems& items, const CameraView& cam) {
    // The rider a camera rides with: the camera's parent (a rider's "Camera" child).
    const engine::Object* carrier = items.camera ? items.camera->parent() : nullptr;
    for (auto& m : items.models) {
        CachedModel& c = model(m);
        Mat4 world = m.obj->worldMatrix();
        if (m.view->scale != 1 || m.view->yawOffset != 0)
            world = world * Mat4::trs({}, engine::fromEuler({0, m.view->yawOffset, 0}), {m.view->scale, m.view->scale, m.view->scale});
        const float reach = c.reach * largestScale(world);
        // Riders behind the camera or off to the side cost software GL their every vertex.
        if (!cam.maySee(world.translation(), reach)) continue;
        // A camera inside its own rider's reach looks out from the rider: its own hull, oars
        // and body would only cross the near plane as wedges over the view.
        if (carrier && isRider(c.kind) && within(m.obj, carrier) && engine::length(cam.eye - world.translation()) < reach) continue;
        if (isRider(c.kind)) {
            // Levels of detail by distance: the 3D pass draws at part of the window's
            // resolution, so a rider a few tens of metres off shows no more than its fewer
            // faces, and one far off no more than its body standing still.
            const float distance = engine::length(cam.eye - world.translation());
            if (distance > kHiddenBeyond) continue;
            const auto& parts = distance < kFullDetailWithin ? c.parts : c.farParts;
            if (distance > kStillBeyond) {
                addToBatch(c.silhouette, world);
                continue;
            }
            // Cycles are linear in speed, so the travel's cycles are its speed's per second.
            const double cycles = m.animator ? double(cyclesPerSecond(c.kind, 1)) * m.animator->travelled() : 0;
            poseRider(c.kind, float(cycles - std::floor(cycles)), pose_);
            for (std::size_t i = 0; i < parts.size() && i < pose_.size(); ++i) {
                setModel(world * pose_[i]);
                parts[i]->draw();
            }
        } else {
            setModel(world);
            c.parts[0]->draw();
        }
    }
}

void WorldPainter::drawStartLines(const SceneItems& items) {
    for (const engine::Object* o : items.startLines) {
        const auto* tv = o->get<engine::TriggerVolume>();
        float width = tv->shape == engine::TriggerVolume::Shape::Box ? tv->halfExtents.x * 2 * o->localScale().x : tv->radius * 2;
        width = std::clamp(width, 4.f, 60.f);
        int key = int(std::lround(width * 10));
        auto& mesh = banners_[key];
        if (!mesh) mesh = std::make_unique<GpuMesh>(gl_, scenes::buildStartBanner(width, Color::rgb(0xe03a2f)));
        Vec3 p = o->position();
        p.y = 0;
        setModel(Mat4::trs(p, o->rotation(), {1, 1, 1}));
        mesh->draw();
    }
}

// Nearest things first, so that the depth test turns away the ground's and the sky's pixels
// behind them before software GL shades them; the ground goes after the tracks laid on it.
void WorldPainter::draw(const SceneItems& items, const CameraView& cam, float t) {
    ++frame_;
    engine::SceneLook fallback;
    const engine::SceneLook& look = items.look ? *items.look : fallback;
    if (!ground_ || groundSize_ != look.groundSize || !(groundColor_ == look.ground)) {
        ground_ = std::make_unique<GpuMesh>(gl_, groundMesh(look.groundSize, look.ground, look.waterGround));
        groundSize_ = look.groundSize;
        groundColor_ = look.ground;
    }
    // The ground follows the camera in whole cells, so it never ends in view.
    const float cell = look.groundSize / 24;
    const Mat4 groundPlace = Mat4::trs({std::round(cam.eye.x / cell) * cell, 0, std::round(cam.eye.z / cell) * cell}, {}, {1, 1, 1});

    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LEQUAL);
    mirrored_ = false;
    gl_.FrontFace(frontFace(false));
    gl_.CullFace(GL_BACK);
    useLit(land_, cam, look, t);
    gl_.Enable(GL_CULL_FACE);
    drawModels(items, cam);
    drawBatch();
    for (auto& m : items.meshes)
        if (m.renderer->enabled) drawMesh(m, cam);
    drawStartLines(items);
    gl_.Disable(GL_CULL_FACE);

    for (bool water : {false, true}) {
        if (water) useLit(water_, cam, look, t);
        for (auto& tr : items.tracks) {
            if (tr.view->water != water) continue;
            setModel(Mat4{});
            track(tr).mesh->draw();
        }
        if (look.waterGround == water) {
            // Strictly nearer only: where a track lies on the ground and depth runs out far off,
            // the track drawn first keeps the tie.
            gl_.DepthFunc(GL_LESS);
            setModel(groundPlace);
            ground_->draw();
            gl_.DepthFunc(GL_LEQUAL);
        }
    }
    drawSky(cam, look);
    prune();
}

} // namespace render
