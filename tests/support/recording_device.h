// A recording Direct3D 9 for tests: it stands in front of the real one through
// d3d9ext::SetDirect3DCreateHook, logs every call with its arguments, forwards it, and can change
// chosen answers (refused device types and formats, reduced capabilities, injected failures).
//
//   RecordingInstall recording;           // Direct3DCreate9 now answers a recording object
//   recording->refusedDeviceTypes = {D3DDEVTYPE_HAL};
//   recording->Fail("CreateDepthStencilSurface", 2, E_OUTOFMEMORY);
//   ... renderer.Init(...) ...
//   EXPECT_EQ(recording->Take(), (Calls{Call("GetAdapterCount"), ...}));
//
// Objects are named in the log by kind and number in order of appearance: the device "dev1",
// textures "tex1", surfaces "surf1", vertex buffers "vb1", index buffers "ib1"; a null object
// is "null", a window "hwnd". Methods of objects are logged as "tex1.GetSurfaceLevel(0) ->
// surf2"; a creation logs "-> name" or "-> failed".
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/d3d9.h"

namespace recording {

using Calls = std::vector<std::string>;

// Expected call sequences written part by part.
inline Calls Concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// One logged argument, formatted as the log formats it.
std::string Arg(float value);
std::string Arg(double value);
std::string Arg(const char* text);
std::string Arg(const std::string& text);
std::string Arg(std::nullptr_t);
std::string Arg(const D3DVIEWPORT9& viewport);
std::string Arg(const D3DMATRIX& matrix);
std::string Arg(const D3DMATERIAL9& material);
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> std::string Arg(T value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_signed_v<T>) {
        return std::to_string(static_cast<long long>(value));
    } else {
        return std::to_string(static_cast<unsigned long long>(value));
    }
}

// The log line of a call: Call("SetRenderState", D3DRS_LIGHTING, FALSE) is
// "SetRenderState(137, 0)". Object names are passed as strings: Call("SetTexture", 0, "tex1").
template <typename... Args>
std::string Call(const std::string& method, const Args&... args) {
    std::string line = method + "(";
    bool first = true;
    ((line += (first ? "" : ", ") + Arg(args), first = false), ...);
    return line + ")";
}

// A failure to answer in place of the real object's: the nth call (from 1; 0 for every call)
// of the method, counted across all objects of the recording.
struct Failure {
    std::string method;
    int nth;
    HRESULT result;
};

class Recording {
  public:
    // --- answers to change ------------------------------------------------------------------
    std::optional<UINT> adapterCount;
    // CheckDeviceType answers for an adapter; unset forwards.
    std::function<bool(UINT adapter, D3DFORMAT format)> adapterSupports;
    // Applied to the capabilities from both GetDeviceCaps.
    std::function<void(D3DCAPS9&)> editCaps;
    // CheckDepthStencilMatch refuses these depth formats.
    std::set<D3DFORMAT> refusedDepthFormats;
    // CheckDeviceFormat refuses these formats.
    std::set<D3DFORMAT> refusedFormats;
    // CreateDevice refuses these device types.
    std::set<D3DDEVTYPE> refusedDeviceTypes;
    // TestCooperativeLevel answers this instead of the real device.
    std::optional<HRESULT> cooperativeLevel;
    void Fail(const std::string& method, int nth, HRESULT result);

    // --- what was called --------------------------------------------------------------------
    Calls calls;
    // Present parameters given to each CreateDevice and Reset, in order.
    std::vector<D3DPRESENT_PARAMETERS> presentParameters;
    // Bytes of the vertices given to each DrawPrimitiveUP.
    std::vector<std::vector<std::uint8_t>> drawnVertices;

    // The log so far, which then starts afresh.
    Calls Take();
    // Only the lines starting with one of the prefixes.
    static Calls Only(const Calls& lines, const std::vector<std::string>& prefixes);

    // The last device made (the recording one) and the real device behind it.
    IDirect3DDevice9* Device() const { return device_; }
    IDirect3DDevice9* RealDevice() const { return realDevice_; }
    // The real object behind a recording one (for d3d9ext calls and direct reads).
    IUnknown* RealOf(IUnknown* object) const;

    // --- used by the recording objects ------------------------------------------------------
    void Log(std::string line) { calls.push_back(std::move(line)); }
    // True, with the answer, when a Failure applies to this call of the method.
    bool Intercept(const std::string& method, HRESULT& result);
    std::string NameOf(const void* object) const;
    std::string NewName(const char* kind, const void* object);
    void ForgetName(const void* object);
    void SetDevice(IDirect3DDevice9* device, IDirect3DDevice9* real) {
        device_ = device;
        realDevice_ = real;
    }
    // Wrapping objects: real object -> recording object, while it is alive.
    std::map<const void*, IUnknown*> wrappers;

  private:
    std::vector<Failure> failures_;
    std::map<std::string, int> seen_;
    std::map<const void*, std::string> names_;
    std::map<std::string, int> counters_;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DDevice9* realDevice_ = nullptr;
};

// Installs the hook for its lifetime; Direct3DCreate9 then answers a recording object over the
// real one.
class RecordingInstall {
  public:
    RecordingInstall();
    ~RecordingInstall();
    RecordingInstall(const RecordingInstall&) = delete;
    RecordingInstall& operator=(const RecordingInstall&) = delete;

    Recording* operator->() const { return state_.get(); }
    Recording& operator*() const { return *state_; }

  private:
    std::shared_ptr<Recording> state_;
};

}  // namespace recording
