// Construction and exit-time release of the renderer, and its one instance.
#include "render/renderer.h"

Renderer renderer;

Renderer::Renderer() {
    settings.Clear();
    SetDefaultSettings();
    currentView.SetIdentity();
    currentProjection.SetIdentity();
    auxTextureList = new ResourceList(this);
    textureList = new ResourceList(this);
}

// The list headers free their own nodes and slot tables; no texture is released here, since
// the device they live on may be gone by the time static objects are destroyed.
Renderer::~Renderer() {
    delete textureList;
    delete auxTextureList;
}
