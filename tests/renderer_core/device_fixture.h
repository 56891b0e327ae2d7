// A renderer configured as the show configures it, a shown test window for its device, and the
// recording Direct3D in front of the real one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/renderer.h"
#include "tests/support/recording_device.h"
#include "tests/support/window_test.h"

namespace renderer_core {

using recording::Call;
using recording::Calls;
using recording::Concat;

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

class DeviceTest : public testsupport::WindowTest {
  protected:
    DeviceTest() : testsupport::WindowTest({.width = kWidth, .height = kHeight, .shown = true}) {}

    void SetUp() override {
        testsupport::WindowTest::SetUp();
        install = std::make_unique<recording::RecordingInstall>();
        rec = &**install;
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
        testsupport::WindowTest::TearDown();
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
    std::unique_ptr<Renderer> r;
};

}  // namespace renderer_core
