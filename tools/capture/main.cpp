// orvanthe-capture: the show as a recording. It runs the program's own WinMain and timeline
// in an offscreen window of a chosen size, on a clock that advances by exactly one frame per
// pass of the frame loop, and takes every presented frame from the device. The music plays into
// a virtual output device driven by the same clock, so the WAV holds what a listener would have
// heard at each frame.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/sound.h"
#include "platform/d3d9/capture.h"
#include "platform/dsound/sink.h"
#include "platform/win32.h"
#include "platform/win32/desktop.h"
#include "platform/win32/performance_counter.h"
#include "render/renderer.h"
#include "tools/capture/frame_files.h"
#include "tools/capture/options.h"
#include "tools/capture/wav_file.h"

namespace {

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
constexpr std::int64_t kCountsPerFrame = 1000;

// One frame of show time per read. After `lastFrame` reads the counter leaps far ahead, so the
// timeline's next step carries it past its end time as a long stall would.
class FrameCounter final : public platform::PerformanceCounter {
  public:
    FrameCounter(int fps, std::int64_t lastFrame) : fps_(fps), lastFrame_(lastFrame) {}
    std::int64_t Frequency() const override { return fps_ * kCountsPerFrame; }
    std::int64_t Read() override {
        const std::int64_t n = reads_.fetch_add(1);
        const std::int64_t leap = lastFrame_ > 0 && n >= lastFrame_ ? Frequency() * 3600 : 0;
        return n * kCountsPerFrame + leap;
    }

  private:
    std::int64_t fps_;
    std::int64_t lastFrame_;
    std::atomic<std::int64_t> reads_{0};
};

struct Capture {
    capture::Options options;
    std::shared_ptr<dsound::VirtualSink> sink;
    std::atomic<std::uint64_t> audioClock{0};  // sample frames of show time
    std::vector<std::uint8_t> pcm;
    std::vector<std::uint8_t> rgb;
    int frames = 0;
    bool rawOpen = true;
    bool failed = false;
};

std::uint64_t AudioFramesAt(const capture::Options& options, std::int64_t videoFrame) {
    return static_cast<std::uint64_t>(videoFrame) * kAudioRate /
           static_cast<std::uint64_t>(options.fps);
}

void KeepAudio(Capture& capture, const BYTE* bytes, std::size_t count, std::uint64_t firstFrame) {
    const std::size_t at = static_cast<std::size_t>(firstFrame) * kAudioChannels * 2;
    if (capture.pcm.size() < at + count) capture.pcm.resize(at + count);
    std::copy(bytes, bytes + count, capture.pcm.begin() + static_cast<long>(at));
}

void OnFrame(void* context, const std::uint32_t* pixels, int width, int height, int pitch) {
    Capture& capture = *static_cast<Capture*>(context);
    const capture::Options& options = capture.options;
    const int index = capture.frames++;

    if (capture::Keeps(options, index) && (!options.pngDir.empty() || options.raw)) {
        capture::ToRgb(pixels, width, height, pitch, capture.rgb);
        // After one file could not be written the rest are not tried: the reason is the same.
        if (!options.pngDir.empty() && !capture.failed &&
            !capture::WritePng(capture::FrameFileName(options.pngDir, index), capture.rgb.data(),
                               width, height)) {
            std::fprintf(stderr, "orvanthe-capture: cannot write %s\n",
                         capture::FrameFileName(options.pngDir, index).c_str());
            capture.failed = true;
        }
        if (options.raw && capture.rawOpen &&
            std::fwrite(capture.rgb.data(), 1, capture.rgb.size(), stdout) != capture.rgb.size()) {
            // The reader went away (ffmpeg ended); the show still runs to its end.
            capture.rawOpen = false;
        }
    }

    const bool recording = !options.wavPath.empty();
    // The music starts on its own thread; holding the clock until it plays makes its start the
    // clock's start, as it is on a real device give or take a few milliseconds.
    if (recording && index == 0 && playerOpen) capture.sink->WaitUntilOpen(10000);
    // The sound heard while this frame is on screen.
    capture.audioClock = AudioFramesAt(options, index + 1);
    if (recording) capture.sink->Pump();
}

}  // namespace

int main(int argc, char** argv) {
    static Capture capture;
    std::string error;
    if (!capture::ParseOptions(argc, argv, capture.options, error)) {
        std::fprintf(stderr, "orvanthe-capture: %s\n%s", error.c_str(), capture::kUsage);
        return 2;
    }
    if (capture.options.help) {
        std::fputs(capture::kUsage, stdout);
        return 0;
    }
    const capture::Options& options = capture.options;
    std::signal(SIGPIPE, SIG_IGN);

    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    // Nothing is seen in an offscreen window, so its frames need no emulated GPU: without an
    // EGL library SDL shows them through its software renderer, a copy instead of a pass
    // through a software OpenGL.
    setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
    platform::SetDesktopSize(options.width, options.height);
    // A stretch is at least one frame long; 0 runs the whole show.
    const std::int64_t lastFrame =
        options.seconds > 0.0
            ? std::max<std::int64_t>(1, std::llround(options.seconds * options.fps))
            : 0;
    FrameCounter counter(options.fps, lastFrame);
    platform::SetPerformanceCounter(&counter);

    // With a WAV to write, the device plays only as far as the frames have gone and waits for
    // the music threads, so nothing is skipped; without one it runs free and costs nothing.
    dsound::VirtualSink::Options sinkOptions;
    sinkOptions.clock = [] { return capture.audioClock.load(); };
    if (!options.wavPath.empty()) {
        sinkOptions.consumer = [](const BYTE* bytes, std::size_t count, std::uint64_t first) {
            KeepAudio(capture, bytes, count, first);
        };
        sinkOptions.paced = true;
        sinkOptions.maxWaitMs = 2000;
    }
    capture.sink = std::make_shared<dsound::VirtualSink>(sinkOptions);
    dsoundext::InstallSink(capture.sink);
    d3d9ext::SetFrameHook(OnFrame, &capture);

    static char commandLine[] = "";
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x400000));
    const int status = WinMain(instance, nullptr, commandLine, SW_SHOWDEFAULT);

    d3d9ext::SetFrameHook(nullptr, nullptr);
    // The show leaves its device, textures and music to the end of the process; the tool
    // takes them down, so that a leak checker sees only what is really lost.
    renderer.ReleaseDevice();
    MusicStop();
    SoundShutdown();
    dsoundext::InstallSink(nullptr);
    platform::SetPerformanceCounter(nullptr);
    if (status != 0) return status;

    if (!options.wavPath.empty()) {
        capture.pcm.resize(static_cast<std::size_t>(AudioFramesAt(options, capture.frames)) *
                           kAudioChannels * 2);
        if (!capture::WriteWav(options.wavPath, capture.pcm, kAudioChannels, kAudioRate)) {
            std::fprintf(stderr, "orvanthe-capture: cannot write %s\n", options.wavPath.c_str());
            capture.failed = true;
        }
    }
    if (options.raw && std::fflush(stdout) != 0) capture.rawOpen = false;
    std::fprintf(stderr, "orvanthe-capture: %d frames of %dx%d at %d fps\n", capture.frames,
                 options.width, options.height, options.fps);
    return capture.failed ? 1 : 0;
}
