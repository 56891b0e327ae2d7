/*
 * Turns geometry into pixels in three stages. Distance functions are sampled into coverage masks,
 * the masks are combined or filtered into new ones, and a canvas composites paints through them in
 * premultiplied float. Paints and distance functions are closures over their parameters, evaluated
 * at pixel centres. Masks used together, or with a canvas, must have equal dimensions, since
 * nothing here checks them. The last stage converts to straight 8-bit colour and spreads colour
 * into the transparent areas.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Needs at least one stop, in ascending t. Positions before the first or after the last stop take
// that stop's colour, so gradients extend flat beyond their ends.
Colour AtStops(const std::vector<Stop>& stops, float t) {
    if (t <= stops.front().t) return stops.front().c;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].t) {
            float span = stops[i].t - stops[i - 1].t;
            return Mix(stops[i - 1].c, stops[i].c, span > 0 ? (t - stops[i - 1].t) / span : 1.0f);
        }
    }
    return stops.back().c;
}

// One horizontal then one vertical box pass of half-width r, edges clamped.
void BoxPass(std::vector<float>& v, int w, int h, int r) {
    // The horizontal pass writes to `tmp` because the sliding sum still needs original values
    // behind the current pixel; the vertical pass then reads `tmp` and writes back to `v`.
    std::vector<float> tmp(v.size());
    float norm = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const float* row = &v[PixelIndex(0, y, w)];
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += row[std::clamp(i, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            tmp[PixelIndex(x, y, w)] = sum * norm;
            // Slides the window by one pixel, so the cost does not grow with r. With r = 1 and the
            // row 0, 3, 6 the sum starts at 0 + 0 + 3 = 3, then becomes 9 and 15, giving 1, 3 and
            // 5; the border values repeat outside the row.
            sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
        }
    }
    for (int x = 0; x < w; ++x) {
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += tmp[PixelIndex(x, std::clamp(i, 0, h - 1), w)];
        for (int y = 0; y < h; ++y) {
            v[PixelIndex(x, y, w)] = sum * norm;
            sum += tmp[PixelIndex(x, std::min(y + r + 1, h - 1), w)] -
                   tmp[PixelIndex(x, std::max(y - r, 0), w)];
        }
    }
}

}  // namespace

Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Paint Solid(Colour c) {
    return [c](float, float) { return c; };
}

Paint LinearGradient(float x0, float y0, float x1, float y1, std::vector<Stop> stops) {
    // t is the pixel's projection on the axis, 0 at the first point and 1 at the second, and
    // constant at right angles to it. The points must differ, because len2 is the divisor.
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    return [=](float x, float y) { return AtStops(stops, ((x - x0) * dx + (y - y0) * dy) / len2); };
}

Paint RadialGradient(float cx, float cy, float radius, std::vector<Stop> stops) {
    return [=](float x, float y) { return AtStops(stops, std::hypot(x - cx, y - cy) / radius); };
}

Paint HueSweep(float x0, float x1, float saturation, float value) {
    return [=](float x, float) {
        // Maps x to six hue sectors. The max holds everything left of x0 at the starting red, and
        // fmod brings x1 back to red. For x 384 of 1536, h is 1.5; with saturation 0.7 and value
        // 1, c is 0.7, k 0.35 and m 0.3, giving (0.65, 1, 0.3).
        float h = std::fmod(std::max(0.0f, (x - x0) / (x1 - x0)) * 6.0f, 6.0f);
        float c = value * saturation;
        float m = value - c;
        float k = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
        float r = 0, g = 0, b = 0;
        switch (static_cast<int>(h)) {
            case 0:
                r = c, g = k;
                break;
            case 1:
                r = k, g = c;
                break;
            case 2:
                g = c, b = k;
                break;
            case 3:
                g = k, b = c;
                break;
            case 4:
                r = k, b = c;
                break;
            default:
                r = c, b = k;
                break;
        }
        return Colour{r + m, g + m, b + m, 1};
    };
}

Sdf RoundedBox(float cx, float cy, float halfW, float halfH, float radius, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    return [=](float x, float y) {
        // Rotates the point back into the box's own axes, so the rest can treat the box as
        // upright.
        float u = (x - cx) * c + (y - cy) * s;
        float v = -(x - cx) * s + (y - cy) * c;
        // Measures against an inner box shrunk by the radius, then subtracts the radius, which
        // rounds the corners. With halfW 16 and radius 14, a point at u = 16 on the middle line
        // has qx = 14 and so distance 0. The radius should not exceed either half side.
        float qx = std::fabs(u) - halfW + radius;
        float qy = std::fabs(v) - halfH + radius;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Sdf Circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Sdf Octagon(float cx, float cy, float apothem) {
    return [=](float x, float y) {
        // Folding by absolute values leaves one quadrant, where three sides remain: right, bottom
        // and the diagonal, whose distance is (ax + ay) divided by the square root of 2.
        float ax = std::fabs(x - cx), ay = std::fabs(y - cy);
        return std::max({ax, ay, (ax + ay) * 0.70710678f}) - apothem;
    };
}

Sdf Polygon(std::vector<std::pair<float, float>> corners) {
    // The shoelace sum is twice the signed area, and its sign tells the winding, which later
    // points the edge normals outwards.
    double area = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        auto [x0, y0] = corners[i];
        auto [x1, y1] = corners[(i + 1) % corners.size()];
        area += static_cast<double>(x0) * y1 - static_cast<double>(x1) * y0;
    }
    float sign = area > 0 ? 1.0f : -1.0f;
    return [corners, sign](float x, float y) {
        float d = -1e30f;
        for (size_t i = 0; i < corners.size(); ++i) {
            auto [x0, y0] = corners[i];
            auto [x1, y1] = corners[(i + 1) % corners.size()];
            float ex = x1 - x0, ey = y1 - y0;
            float len = std::hypot(ex, ey);
            // Outward normal for either winding.
            float nx = sign * ey / len, ny = -sign * ex / len;
            // The largest distance to any edge line decides, which describes the shape only if it
            // is convex. Neighbouring corners must differ, or `len` is zero.
            d = std::max(d, (x - x0) * nx + (y - y0) * ny);
        }
        return d;
    };
}

Sdf Ring(Sdf shape, float width) {
    return [shape, width](float x, float y) {
        float d = shape(x, y);
        // Intersects the shape with the outside of the same shape shrunk by `width`. For width 27,
        // d = -10 gives -10, inside the band, while d = -30 gives 3, in the hole.
        return std::max(d, -(d + width));
    };
}

Mask Shape(int w, int h, const Sdf& sdf) {
    Mask m(w, h);
    // Coverage ramps over one pixel across the edge: a centre on the outline gets 0.5, and one
    // half a pixel inside gets 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at(x, y) =
                Clamp01(0.5f - sdf(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f));
    return m;
}

Mask Union(const Mask& a, const Mask& b) {
    Mask m = a;
    // Taking the maximum keeps overlapping shapes from adding up beyond 1.
    for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = std::max(a.v[i], b.v[i]);
    return m;
}

Mask Intersect(const Mask& a, const Mask& b) {
    Mask m = a;
    for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = a.v[i] * b.v[i];
    return m;
}

Mask Subtract(const Mask& a, const Mask& b) {
    Mask m = a;
    for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = a.v[i] * (1.0f - b.v[i]);
    return m;
}

Mask Dilate(const Mask& m, float radius) {
    struct Tap {
        int dx, dy;
        float weight;
    };
    std::vector<Tap> taps;
    int r = static_cast<int>(std::ceil(radius + 0.5f));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // The disc's rim is softened like a shape's edge: for radius 5, an offset of length
            // 4.5 or less weighs 1, one of length 5 weighs 0.5, and 5.5 drops out. Each pixel
            // visits all taps, so the cost grows with the square of the radius.
            float wgt =
                Clamp01(radius + 0.5f - std::hypot(static_cast<float>(dx), static_cast<float>(dy)));
            if (wgt > 0) taps.push_back({dx, dy, wgt});
        }
    Mask out(m.width, m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            float best = 0;
            for (const Tap& t : taps) {
                int sx = x + t.dx, sy = y + t.dy;
                if (sx < 0 || sy < 0 || sx >= m.width || sy >= m.height) continue;
                best = std::max(best, m.at(sx, sy) * t.weight);
            }
            out.at(x, y) = best;
        }
    return out;
}

Mask Blur(const Mask& m, int radius) {
    Mask out = m;
    for (int i = 0; i < 3; ++i) BoxPass(out.v, out.width, out.height, radius);
    return out;
}

Mask Shift(const Mask& m, int dx, int dy) {
    Mask out(m.width, m.height);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            // Looks backwards from the target to its source, so positive dx and dy move the
            // picture right and down. Whatever leaves the mask is lost, and uncovered pixels stay
            // 0.
            int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < m.width && sy < m.height) out.at(x, y) = m.at(sx, sy);
        }
    return out;
}

Canvas::Canvas(int w, int h) : width_(w), height_(h), px_(PixelIndex(0, h, w) * 4, 0.0f) {}

void Canvas::Fill(const Mask& mask, const Paint& paint, float opacity) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            float cov = mask.at(x, y) * opacity;
            if (cov <= 0) continue;
            Colour c = paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            // Paint colours come in straight and are multiplied by alpha here, as the canvas
            // stores them premultiplied. Half-covering white over opaque black gives 0.5 in each
            // colour and alpha 0.5 + 0.5 = 1.
            float a = Clamp01(c.a * cov);
            float* p = &px_[PixelIndex(x, y, width_) * 4];
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
}

void Canvas::Erase(const Mask& mask) {
    for (size_t i = 0; i < mask.v.size(); ++i) {
        float keep = 1.0f - Clamp01(mask.v[i]);
        // Scaling all four premultiplied channels alike lowers the alpha but keeps the straight
        // colour that ToRgba8 recovers by division.
        for (size_t c = 0; c < 4; ++c) px_[i * 4 + c] *= keep;
    }
}

std::vector<uint8_t> Canvas::ToRgba8() const {
    size_t n = PixelIndex(0, height_, width_);
    std::vector<float> rgb(n * 3, 0.0f);
    std::vector<uint8_t> alpha(n), known(n, 0);
    for (size_t i = 0; i < n; ++i) {
        float a = Clamp01(px_[i * 4 + 3]);
        alpha[i] = static_cast<uint8_t>(std::lround(a * 255.0f));
        // A pixel whose alpha rounds to 0 counts as undrawn, which also keeps the division below
        // away from zero. It gets its colour from its neighbours instead.
        if (alpha[i] == 0) continue;
        for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = Clamp01(px_[i * 4 + c] / a);
        known[i] = 1;
    }
    // Grow the drawn colours outwards a ring at a time.
    for (int pass = 0; pass < 48; ++pass) {
        // New pixels are marked in a copy, so a pixel filled in this pass cannot feed another in
        // the same pass. Each pass therefore grows exactly one ring, whatever the scan direction.
        std::vector<uint8_t> next = known;
        bool grew = false;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                size_t i = PixelIndex(x, y, width_);
                if (known[i]) continue;
                float sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
                        size_t j = PixelIndex(sx, sy, width_);
                        if (!known[j]) continue;
                        for (size_t c = 0; c < 3; ++c) sum[c] += rgb[j * 3 + c];
                        ++count;
                    }
                if (count == 0) continue;
                for (size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = sum[c] / static_cast<float>(count);
                next[i] = 1;
                grew = true;
            }
        known.swap(next);
        if (!grew) break;
    }
    // Whatever is still far from any drawing takes the picture's mean colour.
    double mean[3] = {0, 0, 0};
    size_t counted = 0;
    // The mean includes the grown pixels. On an empty canvas nothing is known, and the fallback
    // below yields transparent black instead of dividing by zero.
    for (size_t i = 0; i < n; ++i)
        if (known[i]) {
            for (size_t c = 0; c < 3; ++c) mean[c] += rgb[i * 3 + c];
            ++counted;
        }
    std::vector<uint8_t> out(n * 4);
    for (size_t i = 0; i < n; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            float v = known[i] ? rgb[i * 3 + c]
                               : static_cast<float>(counted ? mean[c] / static_cast<double>(counted)
                                                            : 0.0);
            out[i * 4 + c] = static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f));
        }
        // The alpha is the one computed at the start, so the spread colours stay invisible until
        // something filters across the edge.
        out[i * 4 + 3] = alpha[i];
    }
    return out;
}

}  // namespace media
