// What a resource list needs of the object that owns it: the Direct3D device of the moment.
// The renderer implements it; the lists sit below the renderer and never see its type.
#pragma once

#include "platform/d3d9.h"

class DeviceOwner {
  public:
    // Null while no device exists.
    virtual IDirect3DDevice9* CurrentDevice() const = 0;

  protected:
    ~DeviceOwner() = default;
};
