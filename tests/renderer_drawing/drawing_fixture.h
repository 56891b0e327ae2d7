// A renderer with a recorded device, shared by the drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "render/renderer.h"
#include "tests/support/recording_device.h"

namespace drawing_test {

using recording::Call;
using recording::Calls;

inline DWORD Bits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::string Rs(D3DRENDERSTATETYPE state, DWORD value) {
    return Call("SetRenderState", state, value);
}
inline std::string Tss(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return Call("SetTextureStageState", stage, type, value);
}
inline std::string Ss(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    return Call("SetSamplerState", sampler, type, value);
}
inline std::string NoTexture(DWORD stage) {
    return Call("SetTexture", stage, nullptr);
}

// Every setting by name.
inline std::map<std::string, std::int32_t> SettingsOf(const Renderer& r) {
    std::map<std::string, std::int32_t> all;
    for (auto* node = r.settings.first; node != nullptr; node = node->next) {
        all[node->payload.name] = node->payload.value;
    }
    return all;
}

// Init on a small back buffer, with stencil asked for and, when wanted, three offscreen targets
// of 32, 64 and 64 pixels.
class DrawingTest : public ::testing::Test {
  protected:
    static constexpr std::int32_t kWidth = 64;
    static constexpr std::int32_t kHeight = 48;

    void StartDevice(bool renderTargets) {
        if (renderTargets) {
            r->SetState(kRenderTargetPlan, PlannedTargets(3));
            r->renderTargetBaseSize = 64;
        }
        r->stencilAvailable = 1;
        ASSERT_EQ(r->Init(kWidth, kHeight, 3), 1);
        ASSERT_NE(r->d3dDevice, nullptr);
        initCalls = recording->Take();
    }

    // Calls of a method made by Init, which recording failures count as well.
    int MadeByInit(const std::string& method) const {
        int made = 0;
        for (const std::string& line : initCalls) {
            const std::size_t at = line.find(method + "(");
            if (at == 0 || (at != std::string::npos && line[at - 1] == '.')) ++made;
        }
        return made;
    }

    void TearDown() override {
        // Batch buffers are not the device's; give back any parked one too.
        r->SetState(kQuadBatching, kOff);
        r->SetState(kQuadBatching, kBatchPark);
        r->SetState(kQuadBatching, kOff);
        r->ReleaseDevice();
    }

    recording::RecordingInstall recording;
    Calls initCalls;
    std::unique_ptr<Renderer> r = std::make_unique<Renderer>();
};

}  // namespace drawing_test
