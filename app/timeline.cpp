// The schedule follows the frame clock alone: a pass that draws nothing still advances the
// time, so skipped frames never delay the show, and the end test comes after the clock step.
#include "app/timeline.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/camera.h"
#include "app/clock.h"
#include "app/input.h"
#include "app/media.h"
#include "app/picture_prefetch.h"
#include "app/picture_upload.h"
#include "app/schedule.h"
#include "app/startup.h"
#include "app/timeline_music.h"
#include "audio/music.h"
#include "image/png.h"
#include "render/renderer.h"

namespace {

constexpr std::int32_t backdropSlot = 1024;
constexpr std::int32_t backdropSide = 32;
constexpr std::uint32_t textureAlpha = 1;

struct Timeline {
    Camera camera;
    Matrix4 viewMatrix;
    float time = 0.0f;
    int viewWidth = 0;
    int viewHeight = 0;
    float screenScale = 1.0f;
};

void Complain(const char* file, const char* why) {
    std::fprintf(stderr, "Orvanthe: %s: %s\n", file, why);
}

// The upload reads four bytes a pixel; a greyscale picture arrives with one, so it is widened
// to opaque grey here. Null when the widened copy cannot be made.
std::uint8_t* WidenGreyscale(const Image& picture) {
    const std::uint64_t count = std::uint64_t{picture.width} * picture.height;
    if (count > 0xFFFFFFFFu / 4) return nullptr;
    auto* wide = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(count) * 4));
    if (wide == nullptr) return nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t grey = picture.pixels[i];
        std::memset(wide + 4 * i, grey, 3);
        wide[4 * i + 3] = 255;
    }
    return wide;
}

// A picture that cannot be used leaves its slot empty (its quads are drawn untextured) and the
// show goes on; a damaged one is shown as far as it decoded. One line on standard error says
// which file it was.
void LoadPicture(const show_media::Picture& entry) {
    const DecodedPicture decoded = TakeDecoded(entry.path);
    const Image& picture = decoded.image;
    if (picture.pixels == nullptr) {
        std::fprintf(stderr, "Orvanthe: %s: %s; the show goes on without it\n", entry.path,
                     decoded.failure);
        return;
    }
    if (*decoded.failure != '\0') {
        std::fprintf(stderr, "Orvanthe: %s: %s; shown as far as it could be read\n", entry.path,
                     decoded.failure);
    }
    std::uint8_t* pixels = picture.pixels;
    if (picture.isGreyscale) {
        pixels = WidenGreyscale(picture);
        std::free(picture.pixels);
        if (pixels == nullptr) {
            Complain(entry.path, "too large to widen to colour; the show goes on without it");
            return;
        }
    }
    const auto width = static_cast<std::int32_t>(picture.width);
    const auto height = static_cast<std::int32_t>(picture.height);
    UploadPicture(renderer, entry.slot, entry.path, pixels, width, height, textureAlpha);
    std::free(pixels);
}

}  // namespace

void PrepareTimeline() {
    static const char* files[show_media::kPictureCount];
    for (std::size_t i = 0; i < show_media::kPictureCount; ++i) {
        files[i] = show_media::kPictures[i].path;
    }
    StartDecoding(files, show_media::kPictureCount);
}

namespace {

void SetUp(Timeline& timeline) {
    renderer.focalLength = 768.0f;
    renderer.SetState(kTextureUploads, kMipChainsOn);  // for every texture from here on
    renderer.SetState(kVertexProcessing, kOn);         // mixed vertex processing allowed
    renderer.SetState(kRenderTargetPlan, PlannedTargets(3));
    renderer.renderTargetBaseSize = 256;
    renderer.SetWindow(appWindow);
    renderer.stencilAvailable = 1;
    renderer.Init(desktopWidth, desktopHeight, 3);

    for (const show_media::Picture& entry : show_media::kPictures) LoadPicture(entry);

    static std::uint8_t whitePixels[backdropSide * backdropSide * 4];
    std::memset(whitePixels, 0xFF, sizeof whitePixels);
    renderer.LoadTexture(backdropSlot, backdropSide, backdropSide, whitePixels, backdropSide,
                         backdropSide, 0);

    renderer.nearPlane = 0.1f;
    renderer.farPlane = 5000.0f;
    timeline.viewMatrix.SetIdentity();
    SetLookAtUp(0.0f, -1.0f, 0.0f);

    StartMusic(appWindow, show_media::kTrack);
    ClockStart();

    timeline.time = 0.0f;
    timeline.viewWidth = renderer.viewWidth;
    timeline.viewHeight = renderer.viewHeight;
    timeline.screenScale = static_cast<float>(timeline.viewWidth / 1920.0);
}

void DrawFrame(Timeline& timeline) {
    // The eye of this frame; the keys move the camera from the next frame on.
    const Vector3 eye = CameraEye(timeline.camera);
    MoveCamera(timeline.camera, keyState);
    CameraView(timeline.viewMatrix, eye);

    renderer.SetState(kRenderTarget, kBackBuffer);
    renderer.SetState(kDepthBias, 0);
    renderer.SetState(kRenderTarget, kPresetOpaque);
    renderer.SetState(kDepthTest, kOff);
    renderer.Clear();
    renderer.SetProjection();
    const float* m = timeline.viewMatrix.m;
    renderer.SetViewMatrix(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                           m[12], m[13], m[14], m[15]);
    renderer.SetState(kCulling, kCullCounterClockwise);

    ScheduledQuad quads[2];
    const int count = ScheduleFrame(timeline.time, timeline.viewWidth, timeline.viewHeight,
                                    timeline.screenScale, quads);
    for (int i = 0; i < count; ++i) {
        const ScheduledQuad& quad = quads[i];
        renderer.SelectTexture(quad.slot);
        if (quad.blended) renderer.SetState(kBlending, kBlendAlpha);
        renderer.DrawQuad(quad.x, quad.y, quad.width, quad.height, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                          1.0f, 1.0f);
        if (quad.blended) renderer.SetState(kBlending, kOff);
    }

    renderer.EndFrame();
    renderer.Present();
}

}  // namespace

void RunTimeline() {
    Timeline timeline;
    SetUp(timeline);
    // The steps are summed in double: passes that draw nothing (a lost device, a closed window)
    // take microseconds, and near the end of the show such a step is below half a float's
    // spacing, so a float sum would slow down or stop and the show would never end.
    double elapsed = 0.0;
    do {
        if (PumpMessages() && renderer.BeginFrame()) DrawFrame(timeline);
        elapsed += ClockElapsed();
        timeline.time = static_cast<float>(elapsed);
    } while (timeline.time < timelineEnd);
    StopMusic();
}
