// The schedule follows the frame clock alone: a pass that draws nothing still advances the
// time, so skipped frames never delay the show, and the end test comes after the clock step.
#include "app/timeline.h"

#include "app/camera.h"
#include "app/clock.h"
#include "app/input.h"
#include "app/schedule.h"
#include "app/startup.h"

namespace {

struct Timeline {
    Camera camera;
    Matrix4 viewMatrix;
    float time = 0.0f;
    int viewWidth = 0;
    int viewHeight = 0;
    float screenScale = 1.0f;
};

void SetUp(Timeline& timeline) {
    // Renderer configuration, device creation, picture uploads and the white backdrop texture
    // belong here, before the camera's up direction is chosen.
    timeline.viewMatrix.SetIdentity();
    SetLookAtUp(0.0f, -1.0f, 0.0f);
    // Sound start-up and the music belong here, just before the clock starts.
    ClockStart();
    timeline.time = 0.0f;
    // The view is the desktop until the renderer reports the size of its back buffer.
    timeline.viewWidth = desktopWidth;
    timeline.viewHeight = desktopHeight;
    timeline.screenScale = static_cast<float>(timeline.viewWidth / 1920.0);
}

void DrawFrame(Timeline& timeline) {
    // The eye of this frame; the keys move the camera from the next frame on.
    const Vector3 eye = CameraEye(timeline.camera);
    MoveCamera(timeline.camera, keyState);
    CameraView(timeline.viewMatrix, eye);

    // Back buffer, opaque preset, depth off, clear, projection, view matrix and culling go here.

    ScheduledQuad quads[2];
    const int count = ScheduleFrame(timeline.time, timeline.viewWidth, timeline.viewHeight,
                                    timeline.screenScale, quads);
    for (int i = 0; i < count; ++i) {
        // Each quad: select quads[i].slot, blending on if quads[i].blended, draw, blending off.
    }

    // End of frame and present go here.
}

}  // namespace

void RunTimeline() {
    Timeline timeline;
    SetUp(timeline);
    do {
        // The device's frame begin joins the pump here: a pass draws only when both succeed.
        if (PumpMessages()) DrawFrame(timeline);
        timeline.time += ClockElapsed();
    } while (timeline.time < timelineEnd);
}
