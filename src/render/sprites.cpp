/*
 * Draws small icons from triangles, discs and thick lines, picked by name. Most shapes are given
 * in a unit box that one lambda turns, scales and moves into the target rectangle, so a new icon
 * needs only unit coordinates. Several icons have fixed colours and take just their opacity from
 * the tint.
 */
#include "render/sprites.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render {

void drawSprite(Painter2D& p, std::string_view name, const Rect& r, Color tint, float degrees) {
    // Half the shorter side is the scale, which keeps shapes undistorted and centred: a 40 by 20
    // rectangle gives s = 10.
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2, s = std::min(r.w, r.h) / 2;
    // At 90 degrees the arrow's tip (0.7, 0) lands at (0, 0.7), towards larger y.
    const float rad = degrees * std::numbers::pi_v<float> / 180, cs = std::cos(rad), sn = std::sin(rad);
    // Shapes are drawn in a unit box (-1..1) turned and scaled into the rectangle.
    auto P = [&](float x, float y) { return P2{cx + (x * cs - y * sn) * s, cy + (x * sn + y * cs) * s}; };
    auto tri = [&](float ax, float ay, float bx, float by, float qx, float qy, Color c) { p.triangle(P(ax, ay), P(bx, by), P(qx, qy), c); };
    auto box = [&](float x0, float y0, float x1, float y1, Color c) { tri(x0, y0, x1, y0, x1, y1, c); tri(x0, y0, x1, y1, x0, y1, c); };
    // White parts carry the tint's alpha so that the whole icon fades together.
    const Color white{1, 1, 1, tint.a};
    if (name == "arrow") {
        // Points along +X before turning.
        tri(-0.5f, -0.8f, 0.7f, 0, -0.5f, 0.8f, tint);
    } else if (name == "dot") {
        // The smaller tinted disc on top leaves a white rim 0.28 of the radius wide.
        p.disc({cx, cy}, s, white);
        p.disc({cx, cy}, s * 0.72f, tint);
    } else if (name == "flag") {
        box(-0.7f, -1, -0.5f, 1, white);
        // Three by two checks of 0.4 each beside the pole. The one at i = 2, j = 1 spans x 0.3 to
        // 0.7 and y 0.6 to 1, and is dark because 3 is odd.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                box(-0.5f + 0.4f * float(i), 0.2f + 0.4f * float(j), -0.1f + 0.4f * float(i), 0.6f + 0.4f * float(j),
                    (i + j) % 2 ? Color{0.1f, 0.1f, 0.1f, tint.a} : white);
    } else if (name == "heart") {
        Color red{0.95f, 0.25f, 0.3f, tint.a};
        // Two round lobes overlap the top edge of the triangle that forms the point.
        p.disc(P(-0.42f, 0.3f), s * 0.48f, red);
        p.disc(P(0.42f, 0.3f), s * 0.48f, red);
        tri(-0.88f, 0.15f, 0.88f, 0.15f, 0, -0.9f, red);
    } else if (name == "speaker" || name == "speaker-off") {
        box(-0.8f, -0.3f, -0.4f, 0.3f, tint);
        // Two triangles make the cone, which widens from 0.6 to 1.6 high.
        tri(-0.4f, 0.3f, 0.1f, 0.8f, 0.1f, -0.8f, tint);
        tri(-0.4f, 0.3f, 0.1f, -0.8f, -0.4f, -0.3f, tint);
        if (name == "speaker") {
            p.line(P(0.35f, 0.45f), P(0.55f, 0), s * 0.12f, tint);
            p.line(P(0.55f, 0), P(0.35f, -0.45f), s * 0.12f, tint);
        } else {
            p.line(P(0.3f, 0.4f), P(0.9f, -0.4f), s * 0.14f, Color{0.95f, 0.3f, 0.3f, tint.a});
            p.line(P(0.3f, -0.4f), P(0.9f, 0.4f), s * 0.14f, Color{0.95f, 0.3f, 0.3f, tint.a});
        }
    } else if (name == "link" || name == "link-off") {
        Color c = name == "link" ? Color{0.35f, 0.85f, 0.45f, tint.a} : Color{0.6f, 0.6f, 0.65f, tint.a};
        // A radio symbol: a dot and two arcs.
        p.disc(P(0, -0.5f), s * 0.18f, c);
        // Each arc is six straight pieces from 0.9 to 2.25 radians, roughly centred on straight up
        // (about 1.57), around the dot at (0, -0.5).
        for (float rr : {0.5f, 0.9f})
            for (int i = 0; i < 6; ++i) {
                float a0 = 0.9f + 1.35f * float(i) / 6, a1 = 0.9f + 1.35f * float(i + 1) / 6;
                p.line(P(rr * std::cos(a0), -0.5f + rr * std::sin(a0)), P(rr * std::cos(a1), -0.5f + rr * std::sin(a1)), s * 0.13f, c);
            }
        if (name == "link-off") p.line(P(-0.8f, -0.8f), P(0.8f, 0.8f), s * 0.14f, Color{0.95f, 0.3f, 0.3f, tint.a});
    } else if (name == "avatar") {
        p.disc({cx, cy}, s, Color{0.55f, 0.62f, 0.72f, tint.a});
        p.disc(P(0, 0.28f), s * 0.36f, white);
        tri(-0.62f, -0.65f, 0.62f, -0.65f, 0, 0.05f, white);
    } else {
        // An unknown name gives a plain tinted box that fills the whole rectangle and ignores the
        // rotation.
        p.roundedRect(r, std::min(r.w, r.h) * 0.2f, tint);
    }
}

} // namespace render
