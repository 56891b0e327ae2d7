/*
 * Draws the four pictures, each by its own function, by stacking filled masks on a float canvas.
 * Each function sets its lettering first, so a font failure returns before any painting and leaves
 * its Picture untouched. Shapes and letters become coverage masks, which are grown, blurred or
 * shifted into outlines, glows and shadows and then filled from back to front, so the order of the
 * Fill calls is the layering. The finished canvas is converted to 8-bit pixels and stored under
 * the file name that show_media gives.
 */
#include "pictures.h"

#include <cmath>

#include "app/media.h"
#include "raster.h"
#include "text.h"

namespace media {

namespace {

constexpr Colour kWhite = {1, 1, 1, 1};
constexpr Colour kBlack = {0, 0, 0, 1};

// Every picture reaches all four of its borders with opaque pixels, so the quad it is drawn on
// shows its full extent; the transparent parts lie inside.

// The pulse: a slanted word with a hot gradient, a dark outline and a glow, framed by corner marks.
bool DrawPulse(const std::string& fonts, Picture& pic, std::string& error) {
    const int w = 900, h = 250;
    Mask word(w, h);
    if (!SetText(word, fonts + "/DejaVuSans-Bold.ttf", "BEAT", {450, 126, 610, 165}, {0.18f, 0.03f},
                 error))
        return false;
    Canvas cv(w, h);
    Mask outline = Dilate(word, 9);
    // The glow is the word grown by 14 and then blurred, so it spreads well past the 9 pixel
    // outline. It is filled first because everything after it has to lie on top.
    cv.Fill(Blur(Dilate(word, 14), 12), Solid({1.0f, 0.15f, 0.65f, 1}), 0.85f);

    // Speed lines trailing off on both sides.
    Mask leftLines(w, h), rightLines(w, h);
    for (int i = 0; i < 3; ++i) {
        // The lines sit at y 92, 125 and 158 with half-lengths 36, 46 and 36. Each left box is
        // centred at 118 - len, so all three end at x = 118 and the middle one reaches back to 26;
        // the right side mirrors this from 782, since 118 + 782 = 900.
        float y = 92.0f + 33.0f * static_cast<float>(i),
              len = 46.0f - 10.0f * std::fabs(static_cast<float>(i) - 1.0f);
        leftLines = Union(leftLines, Shape(w, h, RoundedBox(118 - len, y, len, 5, 5)));
        rightLines = Union(rightLines, Shape(w, h, RoundedBox(782 + len, y, len, 5, 5)));
    }
    Colour lineColour = {1.0f, 0.85f, 0.35f, 1};
    // The transparent stop repeats the line's own red, green and blue, so only the alpha changes
    // along the fade and the tips do not drift towards another colour.
    cv.Fill(leftLines, LinearGradient(20, 0, 120, 0, {{0, {1, 0.85f, 0.35f, 0}}, {1, lineColour}}));
    cv.Fill(rightLines,
            LinearGradient(880, 0, 780, 0, {{0, {1, 0.85f, 0.35f, 0}}, {1, lineColour}}));

    cv.Fill(outline, Solid({0.16f, 0.02f, 0.24f, 1}));
    cv.Fill(word, LinearGradient(0, 45, 0, 208,
                                 {{0, {1.0f, 0.97f, 0.45f, 1}},
                                  {0.45f, {1.0f, 0.62f, 0.12f, 1}},
                                  {1, {0.95f, 0.12f, 0.5f, 1}}}));
    // Gloss on the upper half of the letters.
    cv.Fill(Intersect(word, Shape(w, h, RoundedBox(450, 60, 460, 62, 0))), Solid(kWhite), 0.28f);

    // Corner marks, cut square at the border.
    const float arm = 74, th = 10;
    Mask marks(w, h);
    for (float cx : {0.0f, static_cast<float>(w)})
        for (float cy : {0.0f, static_cast<float>(h)}) {
            // The signs point from each corner into the picture, so one pair of boxes serves all
            // four corners.
            float sx = cx == 0 ? 1.0f : -1.0f, sy = cy == 0 ? 1.0f : -1.0f;
            // Each arm overshoots the border by 2 pixels, so the edge pixels get full coverage. At
            // the left corner the centre is 36 and the half-width 38, giving -2 to 74, which
            // leaves exactly `arm` pixels visible.
            marks = Union(marks, Shape(w, h,
                                       RoundedBox(cx + sx * (arm / 2 - 1), cy + sy * (th / 2 - 1),
                                                  arm / 2 + 1, th / 2 + 1, 0)));
            marks = Union(marks, Shape(w, h,
                                       RoundedBox(cx + sx * (th / 2 - 1), cy + sy * (arm / 2 - 1),
                                                  th / 2 + 1, arm / 2 + 1, 0)));
        }
    cv.Fill(marks, LinearGradient(0, 0, 0, h,
                                  {{0, {0.55f, 0.95f, 1.0f, 1}}, {1, {1.0f, 0.55f, 0.95f, 1}}}));
    pic = {show_media::FileName(show_media::kPulse.path), w, h, cv.ToRgba8()};
    return true;
}

// A four-pointed sparkle with a soft halo.
void Sparkle(Canvas& cv, float x, float y, float size) {
    int w = cv.width(), h = cv.height();
    // Two thin diamonds, one lying and one standing, joined by Union so that the overlap in the
    // middle keeps plain full coverage. For size 30 each is 30 long and 4.2 thick on either side
    // of the centre.
    Mask star = Union(
        Shape(
            w, h,
            Polygon({{x - size, y}, {x, y - size * 0.14f}, {x + size, y}, {x, y + size * 0.14f}})),
        Shape(
            w, h,
            Polygon({{x, y - size}, {x + size * 0.14f, y}, {x, y + size}, {x - size * 0.14f, y}})));
    cv.Fill(
        Shape(w, h, Circle(x, y, size * 0.45f)),
        RadialGradient(x, y, size * 0.45f, {{0, {0.7f, 0.9f, 1, 0.8f}}, {1, {0.7f, 0.9f, 1, 0}}}));
    cv.Fill(star, Solid(kWhite));
}

// The banner: chrome lettering on a translucent band between two rainbow rules.
bool DrawBanner(const std::string& fonts, Picture& pic, std::string& error) {
    const int w = 1536, h = 256;
    Mask word(w, h);
    if (!SetText(word, fonts + "/DejaVuSans-Bold.ttf", "DEMOSCENE", {768, 128, 1290, 132},
                 {0.12f, 0.05f}, error))
        return false;
    Canvas cv(w, h);
    Paint rainbow = HueSweep(0, w, 0.7f, 1.0f);
    // The rules run past the picture on three sides: the top one spans y -1 to 9 and x -2 to 1538.
    // That keeps the outermost rows and the corner pixels opaque.
    cv.Fill(Shape(w, h, RoundedBox(w / 2.0f, 4, w / 2.0f + 2, 5, 0)), rainbow);
    cv.Fill(Shape(w, h, RoundedBox(w / 2.0f, h - 4.0f, w / 2.0f + 2, 5, 0)), rainbow);
    cv.Fill(Shape(w, h, RoundedBox(w / 2.0f, 16, w / 2.0f - 40, 1.5f, 1.5f)), rainbow, 0.5f);
    cv.Fill(Shape(w, h, RoundedBox(w / 2.0f, h - 16.0f, w / 2.0f - 40, 1.5f, 1.5f)), rainbow, 0.5f);

    Colour navy = {0.04f, 0.03f, 0.16f, 0.62f}, clear = {0.04f, 0.03f, 0.16f, 0};
    // The band's alpha rises from zero to 0.62 by 18% of the width, about x = 276, and falls again
    // from 82%, so its left and right ends fade out instead of showing an edge.
    cv.Fill(Shape(w, h, RoundedBox(w / 2.0f, h / 2.0f, w / 2.0f - 24, 88, 28)),
            LinearGradient(0, 0, w, 0, {{0, clear}, {0.18f, navy}, {0.82f, navy}, {1, clear}}));

    Mask outline = Dilate(word, 5);
    // The shadow is made from the outline, not the bare word, so that it shows beyond the
    // outline's edge once that is filled over it.
    cv.Fill(Blur(Shift(outline, 8, 9), 5), Solid(kBlack), 0.7f);
    cv.Fill(outline, Solid({0.02f, 0.02f, 0.1f, 1}));
    // The axis runs from 62 to 194, which is 128 minus and plus 66, half the 132 passed to
    // SetText; change them together. The stops at 0.47 and 0.5 fall at about y = 124 and 128, so
    // pale blue turns dark within four rows and reads as a chrome horizon.
    cv.Fill(word, LinearGradient(0, 62, 0, 194,
                                 {{0, kWhite},
                                  {0.47f, {0.6f, 0.78f, 1.0f, 1}},
                                  {0.5f, {0.1f, 0.16f, 0.45f, 1}},
                                  {0.7f, {0.25f, 0.55f, 0.85f, 1}},
                                  {1, {0.55f, 1.0f, 1.0f, 1}}}));
    Sparkle(cv, 140, 66, 30);
    Sparkle(cv, 1405, 186, 34);
    Sparkle(cv, 1296, 58, 18);
    Sparkle(cv, 232, 198, 16);
    pic = {show_media::FileName(show_media::kBanner.path), w, h, cv.ToRgba8()};
    return true;
}

// The block: a raised hammer and "BAN" on a red octagonal plate inside a steel rim.
bool DrawBlock(const std::string& fonts, Picture& pic, std::string& error) {
    const int w = 512, h = 512;
    const float c = w / 2.0f;
    Mask word(w, h);
    if (!SetText(word, fonts + "/DejaVuSans-Bold.ttf", "BAN", {c, 392, 220, 76}, {0, 0.06f}, error))
        return false;
    Canvas cv(w, h);
    // The octagon's sides lie one pixel beyond the border, and the rim reaches 27 inwards, to 230
    // from the centre. The plate starts at 220, which leaves a 10 pixel transparent gap between
    // them.
    cv.Fill(Shape(w, h, Ring(Octagon(c, c, c + 1), 27)),
            LinearGradient(0, 0, w, h,
                           {{0, {0.96f, 0.96f, 0.98f, 1}},
                            {0.5f, {0.58f, 0.6f, 0.65f, 1}},
                            {1, {0.93f, 0.93f, 0.96f, 1}}}));
    cv.Fill(Shape(w, h, Octagon(c, c, c - 36)),
            RadialGradient(220, 190, 300,
                           {{0, {0.96f, 0.2f, 0.13f, 1}}, {1, {0.5f, 0.02f, 0.05f, 1}}}));
    cv.Fill(Shape(w, h, Ring(Octagon(c, c, c - 48), 4)), Solid({1, 0.85f, 0.8f, 1}), 0.45f);

    // The hammer in its own frame: handle along +v, head at -v, turned by `a`.
    const float ox = 262, oy = 200, a = 0.6f;
    const float ca = std::cos(a), sa = std::sin(a);
    // Turns hammer coordinates (u, v) into picture coordinates. RoundedBox undoes the same
    // rotation when given `a`, so centres from `at` and boxes angled by `a` stay aligned; changing
    // `a` turns the whole hammer.
    auto at = [&](float u, float v) {
        return std::pair{ox + u * ca - v * sa, oy + u * sa + v * ca};
    };
    auto [hx, hy] = at(0, 35);
    auto [gx, gy] = at(0, -80);
    auto [lx, ly] = at(-74, -80);
    auto [rx, ry] = at(74, -80);
    // The handle covers v from -70 to 140 and the head from -118 to -42, so they overlap by 28 and
    // no gap shows; the head is filled later and hides the handle's end.
    Mask handle = Shape(w, h, RoundedBox(hx, hy, 16, 105, 14, a));
    Mask head = Shape(w, h, RoundedBox(gx, gy, 80, 38, 8, a));
    Mask faces = Union(Shape(w, h, RoundedBox(lx, ly, 12, 44, 5, a)),
                       Shape(w, h, RoundedBox(rx, ry, 12, 44, 5, a)));
    Mask grips(w, h);
    for (float v : {95.0f, 115.0f, 135.0f}) {
        auto [bx, by] = at(0, v);
        grips = Union(grips, Shape(w, h, RoundedBox(bx, by, 18, 4, 2, a)));
    }
    // The parts are joined before growing, so the rim and the shadow follow the outer silhouette
    // and draw no lines where the parts meet.
    Mask hammer = Union(Union(handle, head), faces);
    Mask rim = Dilate(hammer, 6);
    cv.Fill(Blur(Shift(rim, 10, 13), 8), Solid(kBlack), 0.55f);
    cv.Fill(rim, Solid({0.12f, 0.01f, 0.02f, 1}));
    // `across` and `along` lay a gradient on the hammer's own axes, so the shading turns with it.
    // Their ranges match the part's extent: 16 is the handle's half-width, and -118 to -42 is the
    // head's 80 offset and 38 half-height.
    auto across = [&](float half, std::vector<Stop> stops) {
        auto [x0, y0] = at(-half, 0);
        auto [x1, y1] = at(half, 0);
        return LinearGradient(x0, y0, x1, y1, std::move(stops));
    };
    auto along = [&](float v0, float v1, std::vector<Stop> stops) {
        auto [x0, y0] = at(0, v0);
        auto [x1, y1] = at(0, v1);
        return LinearGradient(x0, y0, x1, y1, std::move(stops));
    };
    cv.Fill(handle, across(16, {{0, {0.85f, 0.58f, 0.3f, 1}}, {1, {0.4f, 0.22f, 0.09f, 1}}}));
    // The grip bars are 18 to each side and the handle only 16, so the intersection trims them to
    // the handle's edge.
    cv.Fill(Intersect(grips, handle), Solid({0.18f, 0.08f, 0.04f, 1}));
    cv.Fill(head, along(-118, -42,
                        {{0, {0.97f, 0.98f, 1, 1}},
                         {0.55f, {0.7f, 0.73f, 0.78f, 1}},
                         {1, {0.42f, 0.45f, 0.5f, 1}}}));
    cv.Fill(faces, along(-124, -36, {{0, {0.8f, 0.82f, 0.86f, 1}}, {1, {0.3f, 0.32f, 0.37f, 1}}}));

    // Strike lines off the lower face.
    for (int i = 0; i < 3; ++i) {
        // The middle line starts 10 further out than the other two: the centres are (-132, -110),
        // (-142, -80) and (-132, -50) in the hammer's frame, with tilts 0.35 either side of `a`.
        auto [sx, sy] = at(-132.0f - 10 * (i == 1), -80.0f + static_cast<float>(i - 1) * 30.0f);
        cv.Fill(
            Shape(w, h, RoundedBox(sx, sy, 16, 3.5f, 3.5f, a + static_cast<float>(i - 1) * 0.35f)),
            Solid(kWhite), 0.9f);
    }

    cv.Fill(Dilate(word, 6), Solid({0.25f, 0.0f, 0.02f, 1}));
    cv.Fill(word, LinearGradient(0, 354, 0, 430, {{0, kWhite}, {1, {1, 0.86f, 0.78f, 1}}}));
    pic = {show_media::FileName(show_media::kBlock.path), w, h, cv.ToRgba8()};
    return true;
}

// The logo: a serif monogram on a warm disc inside a rounded-square frame, with the wordmark.
bool DrawLogo(const std::string& fonts, Picture& pic, std::string& error) {
    const int w = 500, h = 500;
    const float c = w / 2.0f;
    Mask letter(w, h), name(w, h);
    if (!SetText(letter, fonts + "/DejaVuSerif-Bold.ttf", "P", {c + 4, 200, 150, 160}, {}, error) ||
        !SetText(name, fonts + "/DejaVuSans-Bold.ttf", "PELMORA", {c, 384, 330, 54}, {0, 0.08f},
                 error))
        return false;
    Canvas cv(w, h);
    Colour teal = {0.0f, 0.6f, 0.66f, 1}, violet = {0.3f, 0.12f, 0.6f, 1};
    cv.Fill(Shape(w, h, Ring(RoundedBox(c, c, c + 1, c + 1, 110), 30)),
            LinearGradient(0, 0, w, h, {{0, teal}, {1, violet}}));
    cv.Fill(Shape(w, h, Ring(RoundedBox(c, c, 206, 206, 74), 5)), Solid(violet), 0.55f);

    Mask disc = Shape(w, h, Circle(c, 202, 118));
    cv.Fill(Blur(Shift(disc, 6, 10), 10), Solid(kBlack), 0.35f);
    // The gradient's centre lies up and left of the disc's, which makes the disc look lit from
    // there. The farthest disc pixel is about 171 away, inside the radius of 190, so the last stop
    // is approached but not reached.
    cv.Fill(disc, RadialGradient(212, 165, 190,
                                 {{0, {1.0f, 0.7f, 0.25f, 1}},
                                  {0.55f, {0.93f, 0.2f, 0.45f, 1}},
                                  {1, {0.45f, 0.08f, 0.45f, 1}}}));
    cv.Fill(Dilate(letter, 5), Solid({0.2f, 0.04f, 0.3f, 1}));
    cv.Fill(letter, Solid(kWhite));

    cv.Fill(name, Solid({0.14f, 0.08f, 0.33f, 1}));
    cv.Fill(Shape(w, h, RoundedBox(c, 424, 100, 3.5f, 3.5f)),
            LinearGradient(c - 100, 0, c + 100, 0, {{0, teal}, {1, violet}}));
    pic = {show_media::FileName(show_media::kLogo.path), w, h, cv.ToRgba8()};
    return true;
}

}  // namespace

// Fills `out` in the fixed order pulse, banner, block, logo, and kPictureCount must be at least 4
// for these indices. The && chain stops at the first failure, leaving the later entries empty, so
// `out` is only complete when this returns true.
bool DrawPictures(const std::string& fontDir, std::vector<Picture>& out, std::string& error) {
    out.assign(show_media::kPictureCount, {});
    return DrawPulse(fontDir, out[0], error) && DrawBanner(fontDir, out[1], error) &&
           DrawBlock(fontDir, out[2], error) && DrawLogo(fontDir, out[3], error);
}

}  // namespace media
