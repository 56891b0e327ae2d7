// A renderer configured as the show configures it, a window for its device, and the recording
// Direct3D in front of the real one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win32/window_sdl.h"
#include "render/renderer.h"
#include "tests/support/recording_device.h"

namespace renderer_core {

using recording::Call;
using recording::Calls;
using recording::Concat;

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

class DeviceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::InitVideo());
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "RendererCoreTest";
        RegisterClassA(&windowClass);
    }

    void SetUp() override {
        install = std::make_unique<recording::RecordingInstall>();
        rec = &**install;
        window = CreateWindowExA(0, "RendererCoreTest", "Orvanthe", WS_POPUP, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // A hidden window loses the device, as a minimised one does.
        ShowWindow(window, SW_SHOW);
        r = std::make_unique<Renderer>();
        // What the show asks for before Init: stencil, hardware vertex processing, three
        // offscreen targets of base size 256.
        r->stencilAvailable = 1;
        r->renderTargetsEnabled = 1;
        r->renderTargetCount = 3;
        r->renderTargetBaseSize = 256;
        r->SetWindow(window);
    }

    void TearDown() override {
        r->ReleaseDevice();
        r.reset();
        rec = nullptr;
        install.reset();
        if (IsWindow(window)) DestroyWindow(window);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    int Init() { return r->Init(kWidth, kHeight, 3); }

    // The real object behind one of the renderer's.
    template <typename T>
    T* Real(T* object) const {
        return dynamic_cast<T*>(rec->RealOf(object));
    }

    // A fresh recording for every renderer, so object names start at 1.
    std::unique_ptr<recording::RecordingInstall> install;
    recording::Recording* rec = nullptr;
    HWND window = nullptr;
    std::unique_ptr<Renderer> r;
};

}  // namespace renderer_core
