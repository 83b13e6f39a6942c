/*
 * Builds the meshes of a cyclist, a rower in a boat and a runner, and works out the matrices that
 * move them. buildRider() makes a list of parts and poseRider() a list of matrices, matched by
 * index alone, so the two must keep the same order and length. Part 0 is the body; limbs are
 * unit-long boxes that boneMatrix() stretches between two joints. The geometry constants are
 * shared by meshes and poses, which keeps wheels on hubs and feet on pedals. cyclesPerSecond()
 * gives the rate for advancing the phase, counted in cycles, and buildRiderSilhouette() makes one
 * unposed mesh instead of parts.
 */
#include "render/rider_models.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const Color kSkin = Color::rgb(0xe0b090), kTyre = Color::rgb(0x1a1a1a), kMetal = Color::rgb(0xb8b8c0);
const Color kShorts = Color::rgb(0x202830), kHull = Color::rgb(0xf4f1ea), kOar = Color::rgb(0xc89a5a);

// Bike geometry.
const Vec3 kRearHub{0, 0.34f, -0.52f}, kFrontHub{0, 0.34f, 0.55f}, kCrank{0, 0.3f, 0};
const Vec3 kSeat{0, 0.92f, -0.16f}, kHead{0, 0.88f, 0.42f}, kBar{0, 1.02f, 0.46f};
// The hip is about 0.69 from the crank's centre and the foot circles it at about 0.17, so the foot
// is at most some 0.87 away, inside the 0.92 of thigh plus shin. A longer crank or a higher hip
// uses up that margin, and the knee stops bending.
const float kCrankLen = 0.17f, kThigh = 0.46f, kShin = 0.46f, kHipX = 0.11f;
const Vec3 kHip{0, 0.98f, -0.14f};

// Boat geometry.
const Vec3 kOarlock{0.42f, 0.42f, 0.15f};
// The oarlock divides the oar into 0.85 inboard and 1.75 outboard.
const float kOarLen = 2.6f, kOarInboard = 0.85f;

// Fewer sides, rings and segments for a rider seen from afar, where the 3D pass's pixels are
// too few to show them.
int sides(int full, bool far) { return far ? std::max(3, full - 2) : full; }
// The lower limit takes effect for small counts: rings(3, true) gives 2, not 1.
int rings(int full, bool far) { return far ? std::max(2, full - 2) : full; }
int segs(int full, bool far) { return far ? std::max(4, full - 2) : full; }

// Spans y from 0 to 1 with its joint end at the origin, as boneMatrix() expects; `radius` is half
// the width in X and Z.
Mesh unitBone(float radius, Color c) {
    Mesh m;
    addBox(m, {0, 0.5f, 0}, {radius, 0.5f, radius}, c);
    return m;
}

// Centred on the origin with the axle along X, so that turnX() can spin it and then place it on a
// hub.
Mesh wheel(Color c, bool far) {
    Mesh m;
    if (far) {
        // A flat ring, seen from either side: from afar a tyre's roundness is under a pixel.
        const int n = 8;
        for (int i = 0; i < n; ++i) {
            const float a0 = 2 * kPi * float(i) / float(n), a1 = 2 * kPi * float(i + 1) / float(n);
            auto at = [](float a, float r) { return Vec3{0, std::sin(a) * r, std::cos(a) * r}; };
            // The band from 0.30 to 0.36 stands in for the near tyre, a tube 0.03 thick about a
            // circle of 0.34, which covers 0.31 to 0.37.
            const Vec3 o0 = at(a0, 0.36f), o1 = at(a1, 0.36f), i0 = at(a0, 0.3f), i1 = at(a1, 0.3f);
            addQuad(m, o0, o1, i1, i0, c);
            addQuad(m, i0, i1, o1, o0, c);
        }
        return m;
    }
    const int n = 14;
    for (int i = 0; i < n; ++i) {
        float a0 = 2 * kPi * float(i) / float(n), a1 = 2 * kPi * float(i + 1) / float(n);
        Vec3 p0{0, std::sin(a0) * 0.34f, std::cos(a0) * 0.34f}, p1{0, std::sin(a1) * 0.34f, std::cos(a1) * 0.34f};
        addCylinder(m, p0, p1, 0.03f, 0.03f, 4, c);
    }
    // Half a turn is enough because each spoke runs through the hub to both sides: four of them,
    // 45 degrees apart, look like eight.
    for (int i = 0; i < 4; ++i) {
        float a = kPi * float(i) / 4;
        Vec3 d{0, std::sin(a) * 0.32f, std::cos(a) * 0.32f};
        addCylinder(m, d * -1.0f, d, 0.006f, 0.006f, 3, kMetal);
    }
    addCylinder(m, {-0.04f, 0, 0}, {0.04f, 0, 0}, 0.04f, 0.04f, 6, kMetal);
    return m;
}

// Knee of a two-bone leg from hip to foot, bent forward (+Z).
Vec3 knee(Vec3 hip, Vec3 foot, float l1, float l2) {
    Vec3 d = foot - hip;
    // The lower limit keeps the division below away from zero, and the upper one keeps a foot out
    // of reach from asking for an impossible triangle. Only the angle uses the limited distance;
    // the caller still draws the shin to the real foot, so it stretches.
    float dist = std::clamp(engine::length(d), 0.05f, l1 + l2 - 0.001f);
    Vec3 dir = engine::normalize(d);
    // Law of cosines for the angle at the hip. With both bones 0.46 and the foot 0.69 away the
    // cosine is 0.75, so the thigh leaves the hip-foot line by about 41 degrees.
    float a = std::acos(std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1.f, 1.f));
    // Rotate dir in the YZ plane by +a and -a; keep the knee that points forward.
    auto rot = [&](float ang) {
        // X is left as it is, so the bend stays in the leg's own plane when hip and foot share the
        // same x.
        return Vec3{dir.x, dir.y * std::cos(ang) - dir.z * std::sin(ang), dir.y * std::sin(ang) + dir.z * std::cos(ang)};
    };
    Vec3 k1 = hip + rot(a) * l1, k2 = hip + rot(-a) * l1;
    return k1.z > k2.z ? k1 : k2;
}

Mat4 translate(Vec3 t) { return Mat4::trs(t, {}, {1, 1, 1}); }
// Takes radians and converts, since fromEuler() is given degrees. The turn is about the mesh's own
// origin, which then lands on `at`.
Mat4 turnX(Vec3 at, float rad) { return Mat4::trs(at, engine::fromEuler({rad * 180 / kPi, 0, 0}), {1, 1, 1}); }

// Holds what doesn't move against the frame. Wheels, crank and legs are left out because they are
// parts with matrices of their own.
void bikeBody(Mesh& m, Color body, Color accent, bool far) {
    auto tube = [&](Vec3 a, Vec3 b) { addCylinder(m, a, b, 0.025f, 0.025f, sides(5, far), accent); };
    tube(kCrank, kSeat); tube(kSeat, kHead); tube(kHead, kCrank); tube(kCrank, kRearHub); tube(kSeat, kRearHub);
    tube(kHead, kFrontHub + Vec3{0, 0.02f, 0}); tube(kHead, kBar);
    addCylinder(m, kBar + Vec3{-0.22f, 0, 0}, kBar + Vec3{0.22f, 0, 0}, 0.02f, 0.02f, sides(5, far), kTyre);
    addBox(m, kSeat + Vec3{0, 0.03f, 0}, {0.07f, 0.025f, 0.13f}, kTyre);
    // Rider: torso leaning to the bars, helmeted head, arms to the bars.
    Vec3 shoulder{0, 1.42f, 0.22f};
    addCylinder(m, kHip, shoulder, 0.16f, 0.19f, sides(6, far), body);
    addSphere(m, shoulder + Vec3{0, 0.2f, 0.1f}, 0.12f, rings(5, far), segs(7, far), kSkin);
    addSphere(m, shoulder + Vec3{0, 0.25f, 0.08f}, 0.13f, rings(4, far), segs(7, far), accent);
    for (float s : {-1.f, 1.f}) {
        Vec3 sh = shoulder + Vec3{s * 0.18f, 0, 0};
        addCylinder(m, sh, kBar + Vec3{s * 0.2f, 0, 0}, 0.05f, 0.04f, sides(5, far), body);
    }
    // Reaches 0.15 to each side, past the hip joints at 0.11, so it covers the tops of the moving
    // thighs.
    addCylinder(m, kHip + Vec3{-kHipX - 0.04f, 0, 0}, kHip + Vec3{kHipX + 0.04f, 0, 0}, 0.11f, 0.11f, sides(6, far), kShorts);
}

void boatBody(Mesh& m, Color body, Color accent, bool far) {
    // A long narrow hull: a pointed deck over a shallow keel.
    const float L = 2.4f, W = 0.3f, H = 0.25f;
    Vec3 bow{0, H, L}, stern{0, H, -L * 0.9f}, keelB{0, 0.05f, L * 0.9f}, keelS{0, 0.05f, -L * 0.85f};
    Vec3 lm{-W, H, 0}, rm{W, H, 0}, lk{-W * 0.6f, 0.02f, 0}, rk{W * 0.6f, 0.02f, 0};
    addTriangle(m, bow, rm, lm, kHull); addTriangle(m, stern, lm, rm, kHull);
    addQuad(m, bow, keelB, rk, rm, accent); addQuad(m, bow, lm, lk, keelB, accent);
    addQuad(m, stern, rm, rk, keelS, accent); addQuad(m, stern, keelS, lk, lm, accent);
    // Repeating a corner reduces each quad to a triangle; the two meet along the keel line and
    // close the bottom.
    addQuad(m, keelB, keelS, rk, rk, accent); addQuad(m, keelB, lk, keelS, keelS, accent);
    // Riggers out to the oarlocks.
    for (float s : {-1.f, 1.f})
        addCylinder(m, {s * 0.25f, H, 0.3f}, kOarlock * Vec3{s, 1, 1}, 0.015f, 0.015f, sides(4, far), kMetal);
    // Legs towards the foot stretcher; the rower's body moves, see the pose.
    for (float s : {-1.f, 1.f}) {
        addCylinder(m, {s * 0.1f, 0.35f, -0.1f}, {s * 0.1f, 0.55f, 0.3f}, 0.06f, 0.05f, sides(5, far), kShorts);
        addCylinder(m, {s * 0.1f, 0.55f, 0.3f}, {s * 0.1f, 0.3f, 0.6f}, 0.05f, 0.04f, sides(5, far), kSkin);
    }
    (void)body;
}

Mesh boatRowerTorso(Color body, Color accent, bool far) {
    // Drawn with the hip at the origin, leaning by the pose.
    Mesh m;
    addCylinder(m, {0, 0, 0}, {0, 0.55f, 0}, 0.15f, 0.18f, sides(6, far), body);
    addSphere(m, {0, 0.72f, 0}, 0.11f, rings(5, far), segs(7, far), kSkin);
    addSphere(m, {0, 0.76f, -0.01f}, 0.115f, rings(3, far), segs(7, far), accent);
    addBox(m, {0, -0.02f, 0}, {0.16f, 0.05f, 0.14f}, kShorts);
    return m;
}

Mesh oarMesh(bool far) {
    // Along +X from the handle (x = -inboard) through the oarlock (x = 0) to the blade.
    Mesh m;
    addCylinder(m, {-kOarInboard, 0, 0}, {kOarLen - kOarInboard, 0, 0}, 0.02f, 0.02f, sides(5, far), kOar);
    // The blade spans x from 1.33 to 1.77 and so covers the shaft's end at 1.75.
    addBox(m, {kOarLen - kOarInboard - 0.2f, 0, 0}, {0.22f, 0.1f, 0.01f}, Color::rgb(0xd02828));
    return m;
}

void runnerBody(Mesh& m, Color body, Color accent, bool far) {
    // Torso and head only; legs and arms swing. Pose bobs the whole body.
    addCylinder(m, {0, 0.95f, 0}, {0, 1.45f, 0.04f}, 0.15f, 0.19f, sides(6, far), body);
    addSphere(m, {0, 1.62f, 0.05f}, 0.12f, rings(5, far), segs(7, far), kSkin);
    addSphere(m, {0, 1.68f, 0.03f}, 0.1f, rings(3, far), segs(6, far), accent);
    addCylinder(m, {-0.16f, 0.95f, 0}, {0.16f, 0.95f, 0}, 0.1f, 0.1f, sides(6, far), kShorts);
}

} // namespace

// Worth asking first: buildRider() and poseRider() treat whatever is neither bike nor boat as a
// runner.
bool isRider(RiderKind k) { return k == RiderKind::BikeRider || k == RiderKind::BoatRower || k == RiderKind::Runner; }

// Takes the unit bone's (0, 0, 0) to `a` and (0, 1, 0) to `b`. Only the Y column carries the
// length, so a limb gets longer without getting thicker.
Mat4 boneMatrix(Vec3 a, Vec3 b) {
    Vec3 d = b - a;
    float len = engine::length(d);
    // When both points coincide the direction falls back to up, avoiding a division by zero, and
    // the zero length flattens the bone.
    Vec3 y = len > 0 ? d * (1 / len) : Vec3{0, 1, 0};
    Vec3 x = std::abs(y.x) < 0.9f ? engine::normalize(engine::cross(y, {0, 0, 1})) : Vec3{0, 0, 1};
    // A bone pointing straight down gets (-1, 0, 0) from the cross product and is flipped to (1,
    // 0, 0), so limbs keep the same side towards +X whether they point up or down. z has to be
    // computed after this, or the flip would mirror the bone.
    if (x.x < 0) x = x * -1.f;
    Vec3 z = engine::cross(x, y);
    Mat4 m;
    // Columns are stored one after another: the X, Y and Z axes, then the translation at 12 to 14.
    m.m[0] = x.x; m.m[1] = x.y; m.m[2] = x.z;
    m.m[4] = y.x * len; m.m[5] = y.y * len; m.m[6] = y.z * len;
    m.m[8] = z.x; m.m[9] = z.y; m.m[10] = z.z;
    m.m[12] = a.x; m.m[13] = a.y; m.m[14] = a.z;
    return m;
}

// Part order, which poseRider() repeats. Bike: body, rear wheel, front wheel, crank, then thigh
// and shin for the -X side and again for +X. Boat: hull, torso, the -X and +X oars, the -X and +X
// arms. Runner: body, then thigh, shin and arm for each side.
RiderModel buildRider(RiderKind kind, Color body, Color accent, bool far) {
    RiderModel r;
    r.kind = kind;
    r.parts.emplace_back();
    if (kind == RiderKind::BikeRider) {
        bikeBody(r.parts[0], body, accent, far);
        r.parts.push_back(wheel(kTyre, far));
        r.parts.push_back(wheel(kTyre, far));
        Mesh crank;
        for (float s : {-1.f, 1.f}) {
            // The two arms point to -Z and +Z, putting the pedals half a turn apart. poseRider()
            // places the feet with the same s * kCrankLen.
            float z = s * kCrankLen;
            addBox(crank, {s * 0.08f, 0, z / 2}, {0.012f, 0.015f, kCrankLen / 2}, kMetal);
            addBox(crank, {s * 0.13f, 0, z}, {0.05f, 0.012f, 0.04f}, kTyre);
        }
        addCylinder(crank, {-0.08f, 0, 0}, {0.08f, 0, 0}, 0.05f, 0.05f, 8, kMetal);
        r.parts.push_back(std::move(crank));
        for (int i = 0; i < 2; ++i) {
            r.parts.push_back(unitBone(0.065f, kShorts));
            r.parts.push_back(unitBone(0.05f, kSkin));
        }
    } else if (kind == RiderKind::BoatRower) {
        boatBody(r.parts[0], body, accent, far);
        r.parts.push_back(boatRowerTorso(body, accent, far));
        r.parts.push_back(oarMesh(far));
        r.parts.push_back(oarMesh(far));
        r.parts.push_back(unitBone(0.045f, body));
        r.parts.push_back(unitBone(0.045f, body));
    } else {
        runnerBody(r.parts[0], body, accent, far);
        for (int i = 0; i < 2; ++i) {
            r.parts.push_back(unitBone(0.07f, kShorts));   // thigh
            r.parts.push_back(unitBone(0.055f, kSkin));    // shin
            r.parts.push_back(unitBone(0.045f, body));     // arm
        }
    }
    return r;
}

// Boxes given by centre and half extents, with the limbs fixed in one place, so poseRider()'s list
// of matrices doesn't apply to it.
Mesh buildRiderSilhouette(RiderKind kind, Color body, Color accent) {
    Mesh m;
    if (kind == RiderKind::BikeRider) {
        for (float z : {kRearHub.z, kFrontHub.z}) addBox(m, {0, 0.34f, z}, {0.03f, 0.34f, 0.34f}, kTyre);
        addBox(m, {0, 0.62f, 0}, {0.03f, 0.06f, 0.5f}, accent);
        addBox(m, {0, 1.2f, 0.05f}, {0.18f, 0.26f, 0.2f}, body);
        addBox(m, {0, 0.75f, -0.05f}, {0.14f, 0.2f, 0.1f}, kShorts);
        addBox(m, {0, 1.62f, 0.3f}, {0.11f, 0.11f, 0.11f}, kSkin);
    } else if (kind == RiderKind::BoatRower) {
        addBox(m, {0, 0.15f, 0}, {0.3f, 0.1f, 2.3f}, accent);
        addBox(m, {0, 0.26f, 0}, {0.25f, 0.02f, 2.0f}, kHull);
        addBox(m, {0, 0.62f, -0.15f}, {0.16f, 0.27f, 0.12f}, body);
        addBox(m, {0, 0.98f, -0.15f}, {0.1f, 0.1f, 0.1f}, kSkin);
        // One bar does for both oars; a level oar straight out from its lock would end at 0.42 +
        // 1.75 = 2.17.
        addBox(m, {0, 0.42f, 0.15f}, {2.1f, 0.015f, 0.04f}, kOar);
    } else {
        addBox(m, {0, 0.47f, 0}, {0.14f, 0.47f, 0.1f}, kShorts);
        addBox(m, {0, 1.2f, 0.02f}, {0.19f, 0.27f, 0.12f}, body);
        addBox(m, {0, 1.62f, 0.05f}, {0.11f, 0.11f, 0.11f}, kSkin);
    }
    return m;
}

float cyclesPerSecond(RiderKind kind, float speed) {
    // Riding backwards gives a positive rate too, and standing still gives 0, which holds the
    // pose.
    speed = std::abs(speed);
    if (kind == RiderKind::BikeRider) return speed / 5.0f;     // about 90 rpm at 27 km/h
    if (kind == RiderKind::BoatRower) return speed / 9.0f;     // about 27 strokes a minute at 4 m/s
    return speed / 2.6f;                                       // stride length of a runner
}

// `phase` counts cycles: 0.25 is a quarter of a crank turn, stroke or stride. `out` is emptied
// first, so one vector can serve many calls.
void poseRider(RiderKind kind, float phase, std::vector<Mat4>& out) {
    out.clear();
    out.push_back(Mat4{});
    const float a = phase * 2 * kPi;
    if (kind == RiderKind::BikeRider) {
        // Wheels turn 2.6 times per crank turn, so they return to the same angle only after 5
        // cycles. Wrapping the phase at 1 would make them jump, though the legs would not show it.
        const float wheelTurn = -a * 2.6f;
        out.push_back(turnX(kRearHub, wheelTurn));
        out.push_back(turnX(kFrontHub, wheelTurn));
        out.push_back(turnX(kCrank, -a));
        // A copy, because the push_backs in the loop may move the vector's storage and leave a
        // reference dangling.
        const Mat4 crank = out.back();
        for (float s : {-1.f, 1.f}) {
            // The pedal of this side, carried by the crank part so feet and pedals agree.
            Vec3 foot = crank.transformPoint({s * 0.13f, 0.03f, s * kCrankLen});
            Vec3 hip = kHip + Vec3{s * kHipX, 0, 0};
            // The pedal is at 0.13 and the hip at 0.11; giving the foot the hip's x keeps the leg
            // in one plane for knee().
            foot.x = hip.x;
            Vec3 k = knee(hip, foot, kThigh, kShin);
            out.push_back(boneMatrix(hip, k));
            out.push_back(boneMatrix(k, foot));
        }
    } else if (kind == RiderKind::BoatRower) {
        // Drive while the sine rises: the body swings back, the handles come to the chest.
        float stroke = std::sin(a), lift = std::cos(a);
        float lean = stroke * 0.45f;
        // The seat slides with the stroke, from z = 0.03 at -1 to -0.33 at +1.
        Vec3 hip{0, 0.35f, -0.15f - stroke * 0.18f};
        out.push_back(Mat4::trs(hip, engine::fromEuler({-lean * 180 / kPi, 0, 0}), {1, 1, 1}));
        // Repeats by hand the lean given to the torso above, so the two must change together. At
        // stroke 1 the lean is 0.45 rad and the shoulder comes to about y 0.80, z -0.55.
        Vec3 shoulder = hip + Vec3{0, std::cos(lean) * 0.5f, -std::sin(lean) * 0.5f};
        for (float s : {-1.f, 1.f}) {
            // At most about 34 degrees. One oar turns by 180 + sweep and the other by -sweep,
            // which makes them mirror images.
            float sweep = stroke * 0.6f;   // radians about Y at the oarlock
            float tilt = (lift > 0 ? 0.12f : -0.05f);
            Vec3 lock = kOarlock * Vec3{s, 1, 1};
            // Oar along +X of its part: point it outwards on each side.
            engine::Quat q = engine::fromEuler({0, s < 0 ? 180 + sweep * 180 / kPi : -sweep * 180 / kPi, s * tilt * 57.3f});
            out.push_back(Mat4::trs(lock, q, {1, 1, 1}));
        }
        for (float s : {-1.f, 1.f}) {
            // Indices 2 and 3 are the oars pushed just above, after hull and torso; a part added
            // before them would shift these.
            Mat4 oar = out[std::size_t(s < 0 ? 2 : 3)];
            // The hand grips 0.1 in from the handle's end. The arm has no elbow, so its one bone
            // changes length to follow.
            Vec3 handle = oar.transformPoint({-kOarInboard + 0.1f, 0, 0});
            out.push_back(boneMatrix(shoulder + Vec3{s * 0.17f, 0, 0}, handle));
        }
    } else {
        // The absolute value gives two rises per cycle, one for each step.
        float bob = std::abs(std::sin(a)) * 0.05f;
        // Moves only the body. Matrices aren't chained, so the hips and shoulders below add the
        // bob themselves.
        out[0] = translate({0, bob, 0});
        for (float s : {-1.f, 1.f}) {
            float swing = std::sin(a + (s < 0 ? 0 : kPi)) * 0.6f;
            // The bend runs a quarter cycle ahead of the swing, between 0.15 and 1.25 rad. A leg
            // swinging forward through the vertical is folded at 1.25, and half a cycle later,
            // going back, it is nearly straight at 0.15. The max() stops the knee from bending the
            // wrong way.
            float bend = std::max(0.f, std::sin(a + (s < 0 ? 0 : kPi) + kPi / 2)) * 1.1f + 0.15f;
            Vec3 hip{s * 0.1f, 0.95f + bob, 0};
            Vec3 k = hip + Vec3{0, -std::cos(swing) * 0.45f, std::sin(swing) * 0.45f};
            float shinAng = swing - bend;
            Vec3 foot = k + Vec3{0, -std::cos(shinAng) * 0.45f, std::sin(shinAng) * 0.45f};
            Vec3 sh{s * 0.22f, 1.42f + bob, 0.02f};
            // Each arm swings against the leg on its own side, by 0.8 of its angle.
            float arm = -swing * 0.8f;
            Vec3 hand = sh + Vec3{0, -std::cos(arm) * 0.5f, std::sin(arm) * 0.5f + 0.1f};
            out.push_back(boneMatrix(hip, k));
            out.push_back(boneMatrix(k, foot));
            out.push_back(boneMatrix(sh, hand));
        }
    }
}

} // namespace render
