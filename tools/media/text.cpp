/*
 * Draws one line of text into a mask, scaled and centred by its visible ink instead of by font
 * metrics. The text is laid out twice, first at a reference size to measure the ink and then at
 * the size that fits the box, and the second set of glyph bitmaps is merged into the mask. The
 * mask is touched only after both passes succeed.
 */
#include "text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace media {

namespace {

struct Glyph {
    int left, top;  // bitmap origin relative to the baseline start, y down
    int width, rows;
    std::vector<uint8_t> bits;
};

struct Line {
    std::vector<Glyph> glyphs;
    int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;
};

bool Layout(FT_Face face, const std::string& text, double pixelSize, TextLook look, Line& line,
            std::string& error) {
    // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel, so 200 pixels is passed
    // as 12800.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixelSize * 64)), 72, 72)) {
        error = "cannot set the font size";
        return false;
    }
    FT_Matrix shear = {0x10000, static_cast<FT_Fixed>(std::lround(look.slant * 0x10000)), 0,
                       0x10000};
    FT_Vector pen = {0, 0};
    FT_UInt previous = 0;
    line = Line{};
    bool first = true;
    for (char c : text) {
        unsigned char ch = static_cast<unsigned char>(c);
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern);
            pen.x += kern.x;
        }
        // The pen, also in 64ths of a pixel, goes into the transform so that glyphs are rendered
        // at fractional positions and bitmap_left already includes it.
        FT_Set_Transform(face, &shear, &pen);
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER)) {
            error = std::string("cannot render the glyph '") + static_cast<char>(ch) + "'";
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        Glyph g;
        g.left = slot->bitmap_left;
        g.top = -slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        g.bits.resize(PixelIndex(0, g.rows, g.width));
        // FreeType rows lie `pitch` bytes apart, which can differ from the width, so they are
        // packed row by row.
        for (int y = 0; y < g.rows; ++y)
            std::copy_n(slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch,
                        g.width, g.bits.begin() + static_cast<ptrdiff_t>(y) * g.width);
        // A space has no bitmap: it moves the pen but must not stretch the ink box.
        if (g.width > 0 && g.rows > 0) {
            if (first) {
                line.inkLeft = g.left, line.inkTop = g.top;
                line.inkRight = g.left + g.width, line.inkBottom = g.top + g.rows;
                first = false;
            }
            line.inkLeft = std::min(line.inkLeft, g.left);
            line.inkTop = std::min(line.inkTop, g.top);
            line.inkRight = std::max(line.inkRight, g.left + g.width);
            line.inkBottom = std::max(line.inkBottom, g.top + g.rows);
        }
        line.glyphs.push_back(std::move(g));
        // Tracking is in em: 0.05 at 200 pixels adds 640 units, or 10 pixels.
        pen.x += slot->advance.x + static_cast<FT_Pos>(std::lround(look.tracking * pixelSize * 64));
        previous = index;
    }
    if (first) {
        error = "the text has no ink";
        return false;
    }
    return true;
}

}  // namespace

bool SetText(Mask& into, const std::string& fontFile, const std::string& text, TextBox box,
             TextLook look, std::string& error) {
    FT_Library library;
    if (FT_Init_FreeType(&library)) {
        error = "cannot start FreeType";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(library, fontFile.c_str(), 0, &face)) {
        FT_Done_FreeType(library);
        error = "cannot open the font " + fontFile;
        return false;
    }
    // Measure at a reference size, then set at the size that fills the box.
    Line line;
    const double reference = 200.0;
    bool ok = Layout(face, text, reference, look, line, error);
    if (ok) {
        // The smaller ratio wins: ink of 400 by 150 in a box of 200 by 100 gives 0.5 and 0.67, so
        // the size becomes 100. Layout fails when there is no ink, so neither divisor is zero.
        double scale = std::min(box.width / static_cast<float>(line.inkRight - line.inkLeft),
                                box.height / static_cast<float>(line.inkBottom - line.inkTop));
        ok = Layout(face, text, reference * scale, look, line, error);
    }
    if (ok) {
        // Centred on the second layout's own ink, since rounding to whole pixels means it need not
        // be an exact multiple of the first.
        int ox = static_cast<int>(std::lround(box.centreX - (line.inkLeft + line.inkRight) * 0.5));
        int oy = static_cast<int>(std::lround(box.centreY - (line.inkTop + line.inkBottom) * 0.5));
        for (const Glyph& g : line.glyphs)
            for (int y = 0; y < g.rows; ++y)
                for (int x = 0; x < g.width; ++x) {
                    int px = ox + g.left + x, py = oy + g.top + y;
                    if (px < 0 || py < 0 || px >= into.width || py >= into.height) continue;
                    float c = g.bits[PixelIndex(x, y, g.width)] / 255.0f;
                    // Taking the larger value keeps overlapping letters from summing past full
                    // coverage.
                    into.at(px, py) = std::max(into.at(px, py), c);
                }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace media
