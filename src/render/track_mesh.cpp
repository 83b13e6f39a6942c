/*
 * Builds a ribbon mesh along a list of points. It first finds a sideways vector per point, then
 * walks the segments and adds surface, edges and centre dashes from those shared vectors, so
 * neighbouring pieces meet without gaps at bends. Fewer than two points give an empty mesh.
 */
#include "render/track_mesh.hpp"

#include <algorithm>

namespace render {

Mesh buildTrack(const std::vector<Vec3>& pts, bool closed, const engine::TrackView& look) {
    Mesh m;
    const std::size_t n = pts.size();
    if (n < 2) return m;
    // Side vector at each point: the mitred average of the neighbouring segments' normals.
    std::vector<Vec3> side(n);
    auto segNormal = [&](std::size_t i, std::size_t j) {
        Vec3 d = pts[j] - pts[i];
        // Height is dropped so that the ribbon stays level from side to side on slopes.
        d.y = 0;
        return engine::normalize(engine::cross({0, 1, 0}, engine::normalize(d)));
    };
    for (std::size_t i = 0; i < n; ++i) {
        bool hasPrev = closed || i > 0, hasNext = closed || i + 1 < n;
        // An end of an open path has one neighbour; the missing normal stays zero and the other
        // decides alone.
        Vec3 a = hasPrev ? segNormal((i + n - 1) % n, i) : Vec3{};
        Vec3 b = hasNext ? segNormal(i, (i + 1) % n) : Vec3{};
        Vec3 s = engine::normalize(a + b);
        // On a full turn back the two normals cancel out, so one of them is used.
        if (engine::length(s) == 0) s = hasNext ? b : a;
        // c is the cosine of half the bend, and dividing by it keeps the width constant along the
        // segments. A 90 degree bend has c = 0.71 and a side 1.41 long; the floor of 0.35 stops
        // sharp bends from growing beyond about 2.9.
        float c = std::max(0.35f, engine::dot(s, hasNext ? b : a));
        side[i] = s * (1 / c);
    }
    // A width of 8 gives a kerb of 0.4; below 5 the minimum of 0.25 applies.
    const float half = look.width / 2, kerb = std::max(0.25f, look.width * 0.05f);
    const float lift = 0.03f;
    // The surface lies 0.03 above the path and the markings 0.048, so that they do not fight over
    // depth.
    const Vec3 up{0, lift, 0}, up2{0, lift * 1.6f, 0};
    Color surface = look.surface;
    // A closed path has one more segment, from the last point back to the first.
    const std::size_t segs = closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        std::size_t j = (i + 1) % n;
        Vec3 a = pts[i], b = pts[j];
        Vec3 al = a + side[i] * half + up, ar = a - side[i] * half + up;
        Vec3 bl = b + side[j] * half + up, br = b - side[j] * half + up;
        addQuad(m, ar, al, bl, br, surface);
        // Once for each edge: s picks the side.
        for (float s : {1.f, -1.f}) {
            Vec3 ai = a + side[i] * (s * half) + up2, ao = a + side[i] * (s * (half + kerb)) + up2;
            Vec3 bi = b + side[j] * (s * half) + up2, bo = b + side[j] * (s * (half + kerb)) + up2;
            Color ec = look.edge;
            // Odd segments turn red, which makes the kerb striped at the spacing of the points.
            if (!look.water && i % 2) ec = Color::rgb(0xd03030);
            if (look.water) {
                // Lane floats: a dotted line of small balls along each edge.
                Vec3 mid = (ai + bi) * 0.5f;
                addSphere(m, mid + Vec3{0, 0.05f, 0}, 0.18f, 3, 5, i % 2 ? look.edge : Color::rgb(0xf2c230));
            } else {
                addQuad(m, ao, ai, bi, bo, ec);
            }
        }
        if (!look.water && i % 2 == 0) {
            // Dashed centre line over the first half of every other segment.
            Vec3 c0 = a + up2, c1 = lerp(a, b, 0.5f) + up2;
            Vec3 so = side[i] * 0.08f, s1 = side[j] * 0.08f;
            addQuad(m, c0 - so, c0 + so, c1 + s1, c1 - s1, Color::rgb(0xeeeeee));
        }
    }
    return m;
}

} // namespace render
