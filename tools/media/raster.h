// Float RGBA drawing: coverage masks from distance functions and glyphs, composited with paints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace media {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};

Colour Mix(Colour a, Colour b, float t);

// Offset of pixel (x, y), coordinates inside a picture `width` wide.
inline size_t PixelIndex(int x, int y, int width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

// Per-pixel coverage, 0 outside to 1 inside.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> v;

    Mask(int w, int h) : width(w), height(h), v(PixelIndex(0, h, w), 0.0f) {}
    float& at(int x, int y) { return v[PixelIndex(x, y, width)]; }
    float at(int x, int y) const { return v[PixelIndex(x, y, width)]; }
};

// Colour at a pixel centre.
using Paint = std::function<Colour(float x, float y)>;

struct Stop {
    float t;
    Colour c;
};

Paint Solid(Colour c);
Paint LinearGradient(float x0, float y0, float x1, float y1, std::vector<Stop> stops);
Paint RadialGradient(float cx, float cy, float radius, std::vector<Stop> stops);
// Hue sweep along x, for rainbow rules.
Paint HueSweep(float x0, float x1, float saturation, float value);

// Signed distance in pixels, negative inside.
using Sdf = std::function<float(float x, float y)>;

Sdf RoundedBox(float cx, float cy, float halfW, float halfH, float radius, float angle = 0);
Sdf Circle(float cx, float cy, float radius);
// Octagon with its eight flat sides at distance `apothem` from the centre.
Sdf Octagon(float cx, float cy, float apothem);
// Convex polygon, corners in either winding.
Sdf Polygon(std::vector<std::pair<float, float>> corners);
// Band of `width` pixels just inside the outline of `shape`.
Sdf Ring(Sdf shape, float width);

// Coverage of a distance function, box-filtered over one pixel.
Mask Shape(int w, int h, const Sdf& sdf);

Mask Union(const Mask& a, const Mask& b);
Mask Intersect(const Mask& a, const Mask& b);
Mask Subtract(const Mask& a, const Mask& b);
// Grey-scale dilation by a disc: thick outlines around glyphs.
Mask Dilate(const Mask& m, float radius);
// Three box passes, close to a Gaussian of sigma ~ radius / 1.7.
Mask Blur(const Mask& m, int radius);
Mask Shift(const Mask& m, int dx, int dy);

class Canvas {
  public:
    Canvas(int w, int h);

    int width() const { return width_; }
    int height() const { return height_; }

    // Source-over of `paint` through `mask`.
    void Fill(const Mask& mask, const Paint& paint, float opacity = 1.0f);
    // Destination-out: punches the mask out of what is drawn.
    void Erase(const Mask& mask);

    // 8-bit straight RGBA, rows top to bottom. Fully transparent pixels take the colour of their
    // nearest drawn neighbours, so filtering and mip reduction of straight alpha leave no dark
    // fringes at soft edges.
    std::vector<uint8_t> ToRgba8() const;

  private:
    int width_;
    int height_;
    std::vector<float> px_;  // premultiplied
};

}  // namespace media
