// The IDirect3D9 object of our one adapter.
#pragma once

#include <atomic>

#include "platform/d3d9.h"

namespace d3d9sw {

// Implements IDirect3D9 as an object that lives on the heap and counts its references. Release
// deletes it when the count reaches zero, and the private destructor stops other code from
// deleting it or placing it on the stack. The count is its only state, so the answers it gives do
// not depend on earlier calls to it.
class Direct3D final : public IDirect3D9 {
  public:
    Direct3D();

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

  private:
    ~Direct3D() = default;
    // Starts at one, the reference that belongs to the creator, so Direct3DCreate9 returns the
    // object without calling AddRef.
    std::atomic<ULONG> refs_{1};
};

// The capabilities of both device types.
void FillCaps(D3DDEVTYPE type, D3DCAPS9* caps);

}  // namespace d3d9sw
