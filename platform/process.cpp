// The process as the launcher or the terminal set it up: its working directory holds data/, and
// standard error reaches the user. Our Direct3D 9 device presents once a refresh by itself.
#include "platform/host.h"

namespace platform {

void UseMediaBesideProgram() {}

void KeepReasonsForUser() {}

void PaceFrame() {}

}  // namespace platform
