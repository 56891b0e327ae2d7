// The recording Direct3D objects: each logs, applies the recording's changed answers and
// forwards to the real object it stands for.
#include "tests/support/recording_device.h"

#include <cstdio>

namespace recording {

namespace {

// Lower case without leading zeros: 16 becomes "0x10". The longest result, "0x" and eight digits,
// fits the buffer with its terminator.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The recording in use while the hook is installed.
std::weak_ptr<Recording> installed;

// What every recording object answers besides its interface.
struct WrapperBase {
    // The real object without an added reference. Recording::RealOf reaches it by a dynamic_cast
    // from any interface pointer, which is why this base is separate from the Direct3D interface.
    virtual IUnknown* RealUnknown() const = 0;

  protected:
    // Protected, so that nobody can delete a wrapper through this base; wrappers end in
    // Wrapper::Release.
    ~WrapperBase() = default;
};

// Declared ahead of its body because Wrapper::Hand calls it.
template <typename W, typename I>
I* Wrap(const std::shared_ptr<Recording>& recording, I* real, const char* kind);

template <typename I>
class Wrapper : public I, public WrapperBase {
  public:
    // `prefixed`: the log names the object before its methods ("tex1.LockRect(...)").
    Wrapper(std::shared_ptr<Recording> recording, I* real, const char* kind, bool prefixed)
        : recording_(std::move(recording)), real_(real) {
        name_ = recording_->NewName(kind, this);
        if (prefixed) prefix_ = name_ + ".";
        // Registered under the real pointer, so that Wrap finds this wrapper again when a later
        // call hands out the same object.
        recording_->wrappers[real_] = this;
    }

    ULONG AddRef() override {
        // The object's own name is used here even when prefix_ is empty, so the device logs
        // "dev1.AddRef()" although its other lines carry no name.
        recording_->Log(name_ + ".AddRef()");
        real_->AddRef();
        // The count returned is the wrapper's own. The real object may hold further references
        // that were not handed out through the recording, so its count can differ.
        return ++refs_;
    }

    ULONG Release() override {
        recording_->Log(name_ + ".Release()");
        real_->Release();
        // The wrapper starts with the one reference its creator got and gains one per AddRef or
        // Adopt. Each of these matches a reference on the real object, so the real Release above
        // is always paired.
        const ULONG left = --refs_;
        if (left == 0) {
            // Both entries are keyed by address, and a later object can be given the same address.
            // Left in place, they would make Wrap return a deleted wrapper or NameOf report an old
            // name.
            recording_->wrappers.erase(real_);
            recording_->ForgetName(this);
            delete this;
        }
        return left;
    }

    // A real call handed out one more reference to the object this stands for.
    void Adopt() { ++refs_; }
    // Lends the pointer: no reference is added, so the caller must not release it.
    I* Real() const { return real_; }
    IUnknown* RealUnknown() const override { return real_; }

  protected:
    // Protected because a wrapper must be destroyed by Release alone, which first removes its
    // entries from the recording.
    virtual ~Wrapper() = default;

    std::string Name(const void* object) const { return recording_->NameOf(object); }
    void Log(const std::string& line) { recording_->Log(prefix_ + line); }

    // Logs the call; true, with the answer, when a failure is to answer in its place.
    bool Refuse(const std::string& method, const std::string& line, HRESULT& result) {
        // Intercept also counts the call, so it has to run exactly once for each logged call,
        // whether or not a failure is set up for it.
        const bool refused = recording_->Intercept(method, result);
        Log(refused ? line + " -> failed" : line);
        return refused;
    }

    // Most calls: logged as method(logged...), then refused or handed to `forward`.
    template <typename F, typename... Logged>
    HRESULT Forward(const char* method, F forward, const Logged&... logged) {
        // Refuse fills this in. When it refuses, the real object is never called and output
        // parameters stay as the caller left them; calls whose output must be cleared handle that
        // themselves, as Lock does.
        HRESULT result;
        if (Refuse(method, Call(method, logged...), result)) return result;
        return forward();
    }

    // A call that hands out an object: logged with the name it gets, or "failed".
    template <typename W, typename Out, typename F>
    HRESULT Hand(const char* method, const std::string& line, const char* kind, Out** out,
                 F forward) {
        HRESULT result;
        // Unlike Forward, the line is logged after the real call, since the new object's name is
        // part of it: "CreateTexture(...) -> tex1". A refused call creates nothing and uses up no
        // name.
        if (recording_->Intercept(method, result)) {
            Log(line + " -> failed");
            *out = nullptr;
            return result;
        }
        Out* real = nullptr;
        // The real object goes into a local variable first, so that the caller never sees an
        // unwrapped pointer. A success that yields null is passed on as null and logged as "null".
        result = forward(&real);
        *out = SUCCEEDED(result) ? Wrap<W>(recording_, real, kind) : nullptr;
        Log(line + " -> " + (SUCCEEDED(result) ? Name(*out) : "failed"));
        return result;
    }

    // Shared ownership: the recording stays alive as long as any wrapper does, even after the
    // RecordingInstall that created it is gone.
    std::shared_ptr<Recording> recording_;
    I* real_;
    std::string name_;

  private:
    std::string prefix_;
    ULONG refs_ = 1;
};

// The recording object for a reference a real call just handed out; one per real object.
template <typename W, typename I>
I* Wrap(const std::shared_ptr<Recording>& recording, I* real, const char* kind) {
    if (real == nullptr) return nullptr;
    auto found = recording->wrappers.find(real);
    if (found != recording->wrappers.end()) {
        // The map holds WrapperBase pointers, so the cast checks that the entry is of the wanted
        // kind. If it is not, a new wrapper is made below and takes over the entry.
        auto* wrapper = dynamic_cast<W*>(found->second);
        if (wrapper != nullptr) {
            // The real call has already added its reference to the real object, so only the
            // wrapper's count goes up. Calling AddRef here would count twice on the real side and
            // log a line the program did not cause.
            wrapper->Adopt();
            return wrapper;
        }
    }
    // The new wrapper's count of 1 stands for the reference that the real call returned.
    return new W(recording, real, kind);
}

// Gives the real object behind a wrapper, for passing as an argument to a real call; the real
// device must not be handed a wrapper. Null stays null, which is how a caller clears a slot, and
// an object that is not wrapped goes through as itself if it is an I. No reference is added.
template <typename I, typename P>
I* Unwrap(P* object) {
    if (object == nullptr) return nullptr;
    if (auto* wrapper = dynamic_cast<Wrapper<I>*>(object)) return wrapper->Real();
    return dynamic_cast<I*>(object);
}

// Common part of surfaces, textures and buffers. They pass prefixed = true, so each line tells
// which object was called, as in "surf1.UnlockRect()".
template <typename I>
class ResourceWrapper : public Wrapper<I> {
  public:
    ResourceWrapper(std::shared_ptr<Recording> recording, I* real, const char* kind)
        : Wrapper<I>(std::move(recording), real, kind, true) {}

    // Answers with the recording's device instead of asking the real resource. It goes through
    // neither Intercept nor Forward, so a failure set for "GetDevice" has no effect and the call
    // is not counted.
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        this->Log("GetDevice()");
        *device = this->recording_->Device();
        // The caller owns the pointer it receives and will release it, as with the real GetDevice.
        if (*device != nullptr) (*device)->AddRef();
        return *device != nullptr ? D3D_OK : D3DERR_INVALIDCALL;
    }
    D3DRESOURCETYPE GetType() override { return this->real_->GetType(); }
};

class RecordingSurface : public ResourceWrapper<IDirect3DSurface9> {
  public:
    using ResourceWrapper::ResourceWrapper;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        return Forward("GetDesc", [&] { return real_->GetDesc(desc); });
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        // Only the presence of a rectangle is logged, as "rect" or "null", not its coordinates.
        return Forward(
            "LockRect", [&] { return real_->LockRect(locked, rect, flags); },
            rect ? "rect" : "null", flags);
    }
    HRESULT UnlockRect() override {
        return Forward("UnlockRect", [&] { return real_->UnlockRect(); });
    }
};

class RecordingTexture : public ResourceWrapper<IDirect3DTexture9> {
  public:
    using ResourceWrapper::ResourceWrapper;

    // Returns a count and not an HRESULT, so there is no way to refuse it; it is logged only.
    DWORD GetLevelCount() override {
        Log("GetLevelCount()");
        return real_->GetLevelCount();
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        return Forward(
            "GetLevelDesc", [&] { return real_->GetLevelDesc(level, desc); }, level);
    }
    // Asking for the same level again while its wrapper is alive gives the same wrapper and name,
    // provided the real texture returns the same surface.
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
        return Hand<RecordingSurface>(
            "GetSurfaceLevel", Call("GetSurfaceLevel", level), "surf", surface,
            [&](IDirect3DSurface9** real) { return real_->GetSurfaceLevel(level, real); });
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        return Forward(
            "LockRect", [&] { return real_->LockRect(level, locked, rect, flags); }, level,
            rect ? "rect" : "null", flags);
    }
    HRESULT UnlockRect(UINT level) override {
        return Forward(
            "UnlockRect", [&] { return real_->UnlockRect(level); }, level);
    }
};

// One template for vertex and index buffers, whose methods differ only in the type of description
// that GetDesc fills.
template <typename I, typename Desc>
class RecordingBuffer : public ResourceWrapper<I> {
  public:
    using ResourceWrapper<I>::ResourceWrapper;

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        // Written out instead of using Forward because a refused Lock must also set the data
        // pointer to null.
        HRESULT result;
        if (this->Refuse("Lock", Call("Lock", offset, size, Hex(flags)), result)) {
            *data = nullptr;
            return result;
        }
        return this->real_->Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override {
        return this->Forward("Unlock", [&] { return this->real_->Unlock(); });
    }
    HRESULT GetDesc(Desc* desc) override {
        return this->Forward("GetDesc", [&] { return this->real_->GetDesc(desc); });
    }
};
using RecordingVertexBuffer = RecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using RecordingIndexBuffer = RecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// The number of vertices a draw call reads: two triangles need 6 as a list but 4 as a strip or
// fan, where each triangle after the first adds one. Other primitive types give 0, so
// DrawPrimitiveUP then records an empty entry.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
    }
    return 0;
}

class RecordingDevice : public Wrapper<IDirect3DDevice9> {
  public:
    RecordingDevice(std::shared_ptr<Recording> recording, IDirect3DDevice9* real, const char* kind)
        : Wrapper(std::move(recording), real, kind, false) {}

    HRESULT TestCooperativeLevel() override {
        return Forward("TestCooperativeLevel", [&] {
            // A level set in the recording replaces the real answer and lets a test play a lost
            // device. A failure set with Fail still comes first, because Forward checks it before
            // running this.
            const std::optional<HRESULT> level = recording_->cooperativeLevel;
            return level ? *level : real_->TestCooperativeLevel();
        });
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        return Forward("GetDeviceCaps", [&] {
            const HRESULT result = real_->GetDeviceCaps(caps);
            // The edit works on the real values, so a test changes only the fields it cares about.
            // A failed query is left unedited.
            if (SUCCEEDED(result) && recording_->editCaps) recording_->editCaps(*caps);
            return result;
        });
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        // Copied before the real call, which may write the values it chose into the structure; the
        // copy keeps what the program asked for. Refused calls are recorded too.
        recording_->presentParameters.push_back(*parameters);
        HRESULT result;
        if (Refuse("Reset", Call("Reset"), result)) return result;
        result = real_->Reset(parameters);
        // Refuse has just logged the Reset line, so it is still the last one and can be given its
        // outcome. Nothing may be logged between the two.
        if (FAILED(result)) recording_->calls.back() += " -> failed";
        return result;
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow,
                    const void* dirtyRegion) override {
        return Forward("Present",
                       [&] { return real_->Present(source, dest, destWindow, dirtyRegion); });
    }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override {
        return Hand<RecordingSurface>("GetBackBuffer",
                                      Call("GetBackBuffer", swapChain, index, type), "surf",
                                      surface, [&](IDirect3DSurface9** real) {
                                          return real_->GetBackBuffer(swapChain, index, type, real);
                                      });
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override {
        return Hand<RecordingTexture>(
            "CreateTexture", Call("CreateTexture", width, height, levels, usage, format, pool),
            "tex", texture, [&](IDirect3DTexture9** real) {
                return real_->CreateTexture(width, height, levels, usage, format, pool, real,
                                            shared);
            });
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override {
        return Hand<RecordingVertexBuffer>(
            "CreateVertexBuffer", Call("CreateVertexBuffer", length, Hex(usage), Hex(fvf), pool),
            "vb", buffer, [&](IDirect3DVertexBuffer9** real) {
                return real_->CreateVertexBuffer(length, usage, fvf, pool, real, shared);
            });
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override {
        return Hand<RecordingIndexBuffer>(
            "CreateIndexBuffer", Call("CreateIndexBuffer", length, Hex(usage), format, pool), "ib",
            buffer, [&](IDirect3DIndexBuffer9** real) {
                return real_->CreateIndexBuffer(length, usage, format, pool, real, shared);
            });
    }
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* shared) override {
        return Hand<RecordingSurface>(
            "CreateDepthStencilSurface",
            Call("CreateDepthStencilSurface", width, height, format, multiSample, quality, discard),
            "surf", surface, [&](IDirect3DSurface9** real) {
                return real_->CreateDepthStencilSurface(width, height, format, multiSample, quality,
                                                        discard, real, shared);
            });
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        return Forward(
            "SetRenderTarget",
            [&] { return real_->SetRenderTarget(index, Unwrap<IDirect3DSurface9>(surface)); },
            index, Name(surface));
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        return Hand<RecordingSurface>(
            "GetRenderTarget", Call("GetRenderTarget", index), "surf", surface,
            [&](IDirect3DSurface9** real) { return real_->GetRenderTarget(index, real); });
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        return Forward(
            "SetDepthStencilSurface",
            [&] { return real_->SetDepthStencilSurface(Unwrap<IDirect3DSurface9>(surface)); },
            Name(surface));
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        return Hand<RecordingSurface>(
            "GetDepthStencilSurface", Call("GetDepthStencilSurface"), "surf", surface,
            [&](IDirect3DSurface9** real) { return real_->GetDepthStencilSurface(real); });
    }

    HRESULT BeginScene() override {
        return Forward("BeginScene", [&] { return real_->BeginScene(); });
    }
    HRESULT EndScene() override {
        return Forward("EndScene", [&] { return real_->EndScene(); });
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override {
        return Forward(
            "Clear", [&] { return real_->Clear(count, rects, flags, colour, z, stencil); }, count,
            rects ? "rects" : "null", flags, Hex(colour), z, stencil);
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        // The matrix is logged by value, so the pointer must not be null. The same goes for
        // SetViewport and SetMaterial.
        return Forward(
            "SetTransform", [&] { return real_->SetTransform(state, matrix); }, state, *matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return Forward(
            "GetTransform", [&] { return real_->GetTransform(state, matrix); }, state);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        return Forward(
            "SetViewport", [&] { return real_->SetViewport(viewport); }, *viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
        return Forward("GetViewport", [&] { return real_->GetViewport(viewport); });
    }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override {
        return Forward(
            "SetMaterial", [&] { return real_->SetMaterial(material); }, *material);
    }
    HRESULT GetMaterial(D3DMATERIAL9* material) override {
        return Forward("GetMaterial", [&] { return real_->GetMaterial(material); });
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return Forward(
            "SetRenderState", [&] { return real_->SetRenderState(state, value); }, state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        return Forward(
            "GetRenderState", [&] { return real_->GetRenderState(state, value); }, state);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        return Forward(
            "SetTexture",
            [&] { return real_->SetTexture(stage, Unwrap<IDirect3DTexture9>(texture)); }, stage,
            Name(texture));
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        // Hand does not fit here: the interface returns a base texture, but the wrapper is made
        // for IDirect3DTexture9, so the real result has to be cast before it is wrapped.
        HRESULT result;
        const std::string line = Call("GetTexture", stage);
        if (recording_->Intercept("GetTexture", result)) {
            Log(line + " -> failed");
            *texture = nullptr;
            return result;
        }
        IDirect3DBaseTexture9* real = nullptr;
        result = real_->GetTexture(stage, &real);
        *texture = nullptr;
        // An empty stage succeeds with null and is logged as "null". A texture of another kind is
        // passed on unwrapped, and its name in the log is then "unknown".
        if (SUCCEEDED(result) && real != nullptr) {
            auto* realTexture = dynamic_cast<IDirect3DTexture9*>(real);
            if (realTexture != nullptr) {
                *texture = Wrap<RecordingTexture>(recording_, realTexture, "tex");
            } else {
                *texture = real;
            }
        }
        Log(line + " -> " + (SUCCEEDED(result) ? Name(*texture) : "failed"));
        return result;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return Forward(
            "SetTextureStageState", [&] { return real_->SetTextureStageState(stage, type, value); },
            stage, type, value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD* value) override {
        return Forward(
            "GetTextureStageState", [&] { return real_->GetTextureStageState(stage, type, value); },
            stage, type);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        return Forward(
            "SetSamplerState", [&] { return real_->SetSamplerState(sampler, type, value); },
            sampler, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        return Forward(
            "GetSamplerState", [&] { return real_->GetSamplerState(sampler, type, value); },
            sampler, type);
    }

    HRESULT SetFVF(DWORD fvf) override {
        return Forward(
            "SetFVF", [&] { return real_->SetFVF(fvf); }, Hex(fvf));
    }
    HRESULT GetFVF(DWORD* fvf) override {
        return Forward("GetFVF", [&] { return real_->GetFVF(fvf); });
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override {
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        // A strip of two triangles with a stride of 20 takes (2 + 2) * 20 = 80 bytes. Null
        // vertices give size 0, so nothing is read.
        const std::size_t size =
            vertices ? static_cast<std::size_t>(VertexCountOf(type, primitiveCount)) * stride : 0;
        // The bytes are copied because the caller may reuse its memory once the call returns. This
        // happens before Forward, so a refused draw leaves an entry as well.
        recording_->drawnVertices.emplace_back(bytes, bytes + size);
        return Forward(
            "DrawPrimitiveUP",
            [&] { return real_->DrawPrimitiveUP(type, primitiveCount, vertices, stride); }, type,
            primitiveCount, stride);
    }
};

// The entry object. Besides logging, it can claim adapters, formats and device types that differ
// from the real machine's; adapter numbers go through RealAdapter before they reach the real
// object.
class RecordingDirect3D : public Wrapper<IDirect3D9> {
  public:
    RecordingDirect3D(std::shared_ptr<Recording> recording, IDirect3D9* real, const char* kind)
        : Wrapper(std::move(recording), real, kind, false) {}

    UINT GetAdapterCount() override {
        Log(Call("GetAdapterCount"));
        // With a claimed count of 2 on a machine with one adapter, adapter 1 is passed on as
        // adapter 0 by RealAdapter.
        if (recording_->adapterCount) return *recording_->adapterCount;
        return real_->GetAdapterCount();
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        return Forward(
            "GetAdapterDisplayMode",
            [&] { return real_->GetAdapterDisplayMode(RealAdapter(adapter), mode); }, adapter);
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override {
        const auto answer = [&]() -> HRESULT {
            // The test's function gets the adapter number as the program gave it, so claimed
            // adapters can answer differently. When it is set, the real object is not asked, and
            // device type, back buffer format and windowed mode play no part.
            if (recording_->adapterSupports) {
                return recording_->adapterSupports(adapter, adapterFormat) ? D3D_OK
                                                                           : D3DERR_NOTAVAILABLE;
            }
            return real_->CheckDeviceType(RealAdapter(adapter), type, adapterFormat,
                                          backBufferFormat, windowed);
        };
        return Forward("CheckDeviceType", answer, adapter, type, adapterFormat, backBufferFormat,
                       windowed);
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        const auto answer = [&]() -> HRESULT {
            // Refused for every adapter, usage and resource type; only the format being checked
            // counts.
            if (recording_->refusedFormats.count(checkFormat)) return D3DERR_NOTAVAILABLE;
            return real_->CheckDeviceFormat(RealAdapter(adapter), type, adapterFormat, usage,
                                            resourceType, checkFormat);
        };
        return Forward("CheckDeviceFormat", answer, adapter, type, adapterFormat, usage,
                       resourceType, checkFormat);
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override {
        const auto answer = [&]() -> HRESULT {
            if (recording_->refusedDepthFormats.count(depthStencilFormat)) {
                return D3DERR_NOTAVAILABLE;
            }
            return real_->CheckDepthStencilMatch(RealAdapter(adapter), type, adapterFormat,
                                                 renderTargetFormat, depthStencilFormat);
        };
        return Forward("CheckDepthStencilMatch", answer, adapter, type, adapterFormat,
                       renderTargetFormat, depthStencilFormat);
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        const auto answer = [&] {
            const HRESULT result = real_->GetDeviceCaps(RealAdapter(adapter), type, caps);
            // The same edit as in the device's GetDeviceCaps, so both ways of asking give matching
            // changes. The two also share one call count in Intercept, which goes by method name
            // alone.
            if (SUCCEEDED(result) && recording_->editCaps) recording_->editCaps(*caps);
            return result;
        };
        return Forward("GetDeviceCaps", answer, adapter, type);
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        recording_->presentParameters.push_back(*parameters);
        const std::string line =
            Call("CreateDevice", adapter, type, focusWindow ? "hwnd" : "null", Hex(behaviourFlags));
        HRESULT result;
        // Intercept comes first so that the attempt is counted even when the device type is
        // refused.
        if (recording_->Intercept("CreateDevice", result) ||
            recording_->refusedDeviceTypes.count(type)) {
            // Intercept leaves D3D_OK when no failure was set up, so a refusal by device type
            // needs its own error code.
            if (SUCCEEDED(result)) result = D3DERR_NOTAVAILABLE;
            Log(line + " -> failed");
            *device = nullptr;
            return result;
        }
        IDirect3DDevice9* real = nullptr;
        result = real_->CreateDevice(RealAdapter(adapter), type, focusWindow, behaviourFlags,
                                     parameters, &real);
        *device = nullptr;
        if (SUCCEEDED(result) && real != nullptr) {
            *device = new RecordingDevice(recording_, real, "dev");
            // Keeps the device with the recording, where GetDevice on the resources finds it.
            recording_->SetDevice(*device, real);
        }
        Log(line + " -> " + (*device != nullptr ? Name(*device) : "failed"));
        return result;
    }

  private:
    // Adapters beyond the real ones (a recording that claims more) stand for adapter 0.
    UINT RealAdapter(UINT adapter) { return adapter < real_->GetAdapterCount() ? adapter : 0; }
};

// The hook that runs in place of Direct3DCreate9 while a RecordingInstall is active. It returns
// the real object unwrapped when the recording is gone, and null when the real creation fails;
// neither case is logged.
IDirect3D9* CreateRecording(UINT sdkVersion) {
    std::shared_ptr<Recording> recording = installed.lock();
    // The hook is taken out for the length of the real call, which would otherwise come straight
    // back here without end. It is put back afterwards so that a second creation is recorded too.
    d3d9ext::SetDirect3DCreateHook(nullptr);
    IDirect3D9* real = Direct3DCreate9(sdkVersion);
    d3d9ext::SetDirect3DCreateHook(&CreateRecording);
    if (recording == nullptr || real == nullptr) return real;
    recording->Log(Call("Direct3DCreate9", sdkVersion));
    return new RecordingDirect3D(recording, real, "d3d");
}

}  // namespace

std::string Arg(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}
// Narrowed to float so that 0.1 and 0.1f produce the same text, and an expected line can be
// written with either.
std::string Arg(double value) {
    return Arg(static_cast<float>(value));
}
std::string Arg(const char* text) {
    return text;
}
std::string Arg(const std::string& text) {
    return text;
}
std::string Arg(std::nullptr_t) {
    return "null";
}

std::string Arg(const D3DVIEWPORT9& v) {
    return "{" + Arg(v.X) + ", " + Arg(v.Y) + ", " + Arg(v.Width) + ", " + Arg(v.Height) + ", " +
           Arg(v.MinZ) + ", " + Arg(v.MaxZ) + "}";
}

// Sixteen numbers, row after row, with single spaces: the identity is "[1 0 0 0 0 1 0 0 0 0 1 0 0
// 0 0 1]".
std::string Arg(const D3DMATRIX& matrix) {
    std::string text = "[";
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (r != 0 || c != 0) text += ' ';
            text += Arg(matrix.m[r][c]);
        }
    }
    return text + "]";
}

// Each colour is a group of four, so opaque white reads "(1 1 1 1)"; the power stands alone at the
// end.
std::string Arg(const D3DMATERIAL9& m) {
    const auto colour = [](const D3DCOLORVALUE& c) {
        return "(" + Arg(c.r) + " " + Arg(c.g) + " " + Arg(c.b) + " " + Arg(c.a) + ")";
    };
    return "{" + colour(m.Diffuse) + " " + colour(m.Ambient) + " " + colour(m.Specular) + " " +
           colour(m.Emissive) + " " + Arg(m.Power) + "}";
}

// nth counts from 1, and 0 means every call. Calls made before the failure was added count as
// well, since Intercept numbers them from the recording's start.
void Recording::Fail(const std::string& method, int nth, HRESULT result) {
    failures_.push_back({method, nth, result});
}

// The swap leaves calls empty, so each Take returns the lines since the last one. Call counts and
// object names carry on unchanged.
Calls Recording::Take() {
    Calls taken;
    taken.swap(calls);
    return taken;
}

// Keeps the order of the lines. A prefix must match from the start of a line: "SetTexture" also
// keeps SetTextureStageState lines while "SetTexture(" does not, and "LockRect" misses
// "tex1.LockRect(...)".
Calls Recording::Only(const Calls& lines, const std::vector<std::string>& prefixes) {
    Calls kept;
    for (const std::string& line : lines) {
        for (const std::string& prefix : prefixes) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                kept.push_back(line);
                // A line that matches several prefixes is kept once.
                break;
            }
        }
    }
    return kept;
}

// For comparing against or calling the real object directly. An object that is not wrapped, or
// null, comes back as it is, and no reference is added.
IUnknown* Recording::RealOf(IUnknown* object) const {
    if (auto* wrapper = dynamic_cast<WrapperBase*>(object)) return wrapper->RealUnknown();
    return object;
}

// Decides whether a call fails. Counting is by method name across all objects: with
// Fail("LockRect", 2, ...), one lock of a surface followed by one of a texture makes the texture's
// fail. If several entries match, the one added first answers.
bool Recording::Intercept(const std::string& method, HRESULT& result) {
    result = D3D_OK;
    const int call = ++seen_[method];
    for (const Failure& failure : failures_) {
        if (failure.method == method && (failure.nth == 0 || failure.nth == call)) {
            result = failure.result;
            return true;
        }
    }
    return false;
}

std::string Recording::NameOf(const void* object) const {
    if (object == nullptr) return "null";
    auto found = names_.find(object);
    return found != names_.end() ? found->second : "unknown";
}

std::string Recording::NewName(const char* kind, const void* object) {
    // Numbered per kind from 1: "tex1", "tex2", "surf1". ForgetName does not lower the counter, so
    // a name is not given to a second object.
    std::string name = kind + std::to_string(++counters_[kind]);
    names_[object] = name;
    return name;
}

void Recording::ForgetName(const void* object) {
    names_.erase(object);
}

// Publishes the recording before setting the hook, so that CreateRecording finds it from the first
// call on. Installs do not stack: a second one takes over, and destroying either removes the hook
// for both.
RecordingInstall::RecordingInstall() : state_(std::make_shared<Recording>()) {
    installed = state_;
    d3d9ext::SetDirect3DCreateHook(&CreateRecording);
}

// Only new creations stop being recorded. Objects already handed out hold the recording themselves
// and go on logging to it.
RecordingInstall::~RecordingInstall() {
    d3d9ext::SetDirect3DCreateHook(nullptr);
    installed.reset();
}

}  // namespace recording
