// The program's icon: two tilted quads over a pulse ring on a dark tile, drawn from shapes so
// that every size is drawn for itself rather than scaled from another.
#pragma once

#include "pictures.h"

namespace media {

// A square picture `size` pixels on a side, named orvanthe-SIZE.png.
Picture DrawIcon(int size);

}  // namespace media
