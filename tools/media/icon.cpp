/*
 * Draws the program's icon at one size as a Picture named after that size. Every measure is a
 * fraction of the side, so the same design is drawn afresh for each size and not scaled from a
 * bitmap. Layers are filled from back to front onto one canvas: tile, glow, ring, rear square,
 * dark rim, front square.
 */
#include "icon.h"

#include <string>

#include "raster.h"

namespace media {

Picture DrawIcon(int size) {
    const float s = static_cast<float>(size);
    const float c = s / 2;
    // Below 32 pixels a ring of one pixel blurs into the tile: thicken the strokes.
    const float stroke = size < 32 ? s * 0.09f : s * 0.055f;
    Canvas cv(size, size);

    cv.Fill(
        Shape(size, size, RoundedBox(c, c, s * 0.47f, s * 0.47f, s * 0.14f)),
        LinearGradient(0, 0, 0, s, {{0, {0.17f, 0.05f, 0.30f, 1}}, {1, {0.05f, 0.02f, 0.12f, 1}}}));
    // The glow's alpha falls to 0 exactly at the circle's radius, so no edge shows.
    cv.Fill(Shape(size, size, Circle(c, c, s * 0.40f)),
            RadialGradient(c, c, s * 0.40f,
                           {{0, {1.0f, 0.20f, 0.65f, 0.55f}}, {1, {1.0f, 0.20f, 0.65f, 0}}}));
    cv.Fill(Shape(size, size, Ring(Circle(c, c, s * 0.38f), stroke)),
            Solid({1.0f, 0.85f, 0.35f, 1}));

    // The show's quads: one behind, turned the other way, one in front with a hot gradient.
    const float half = s * 0.19f;
    cv.Fill(
        Shape(size, size, RoundedBox(c + s * 0.06f, c - s * 0.05f, half, half, s * 0.03f, -0.35f)),
        Solid({0.35f, 0.80f, 1.0f, 0.9f}));
    const Mask front =
        Shape(size, size, RoundedBox(c - s * 0.05f, c + s * 0.05f, half, half, s * 0.03f, 0.30f));
    // The same box as `front`, larger by 0.6 of a stroke on each side, is filled first; what
    // sticks out becomes a dark rim that separates the two squares.
    cv.Fill(Shape(size, size,
                  RoundedBox(c - s * 0.05f, c + s * 0.05f, half + stroke * 0.6f,
                             half + stroke * 0.6f, s * 0.04f, 0.30f)),
            Solid({0.10f, 0.02f, 0.18f, 1}));
    // The gradient reaches further past the centre than before it, because the front square sits
    // 0.05 of the side further along y.
    cv.Fill(front, LinearGradient(0, c - half, 0, c + half * 1.5f,
                                  {{0, {1.0f, 0.97f, 0.45f, 1}},
                                   {0.5f, {1.0f, 0.62f, 0.12f, 1}},
                                   {1, {0.95f, 0.12f, 0.5f, 1}}}));

    Picture picture;
    picture.file = "orvanthe-" + std::to_string(size) + ".png";
    picture.width = size;
    picture.height = size;
    picture.rgba = cv.ToRgba8();
    return picture;
}

}  // namespace media
