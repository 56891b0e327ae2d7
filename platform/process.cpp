// The process as the launcher or the terminal set it up: its working directory holds data/, and
// standard error reaches the user.
#include "platform/host.h"

namespace platform {

void UseMediaBesideProgram() {}

void KeepReasonsForUser() {}

}  // namespace platform
