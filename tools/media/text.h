// Text set with FreeType into a coverage mask.
#pragma once

#include <string>

#include "raster.h"

namespace media {

struct TextBox {
    float centreX, centreY;  // where the centre of the ink goes
    float width, height;     // the ink is scaled to fit inside, aspect kept
};

struct TextLook {
    float slant = 0;     // horizontal shear per unit of height, positive leans right
    float tracking = 0;  // extra space between letters, in em
};

// Returns false with `error` set when the font cannot be used.
bool SetText(Mask& into, const std::string& fontFile, const std::string& text, TextBox box,
             TextLook look, std::string& error);

}  // namespace media
