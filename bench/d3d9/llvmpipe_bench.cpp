// The peer of the heaviest frame: the same two quads drawn by Mesa's llvmpipe through OpenGL ES
// 2 into an offscreen framebuffer (EGL surfaceless, no display), glFinish inside the timing. It
// uses as many threads as the process may run on, as our device does, so that running both
// under the same `taskset` compares like with like.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Before Mesa is loaded: software rendering by llvmpipe on the usable cores.
void ChooseLlvmpipe() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the cores this process may use, so under `taskset -c 0-3` the
    // result is 4. If the mask cannot be read, one thread is assumed.
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    // The final 0 in these calls keeps a value already in the environment, so a setting from the
    // command line wins.
    setenv("LP_NUM_THREADS", std::to_string(cores).c_str(), 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
}

// Turns pixels into clip space: with scale = 2 / width, x = 0 becomes -1 and x = width becomes 1.
// Height works alike, except that y grows upwards here, while the device benchmark counts it
// downwards.
const char* kVertexShader = R"(
attribute vec2 position;
attribute vec2 uv;
uniform vec2 scale;
varying vec2 texcoord;
void main() {
    texcoord = uv;
    gl_Position = vec4(position * scale - 1.0, 0.0, 1.0);
})";

// Texture times a constant colour, the counterpart of the device benchmark's modulate stage. The
// colour is a uniform here, not a vertex field.
const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D picture;
uniform vec4 diffuse;
varying vec2 texcoord;
void main() { gl_FragColor = texture2D(picture, texcoord) * diffuse; })";

GLuint Compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The device benchmark's pattern; a full mip chain, sampled trilinearly.
GLuint MakeTexture(int w, int h) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* t = &texels[static_cast<std::size_t>(y * w + x) * 4];
            // The casts keep the low eight bits, so the pattern repeats every 256 texels: x = 300
            // stores 44. The bytes lie in the order red, green, blue, alpha, as the upload below
            // expects.
            t[0] = static_cast<std::uint8_t>(x);
            t[1] = static_cast<std::uint8_t>(y);
            t[2] = static_cast<std::uint8_t>(x + y);
            t[3] = static_cast<std::uint8_t>(x ^ y);
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Builds the smaller levels from level 0, so it has to follow the upload. The device benchmark
    // writes its pattern into each level instead, so the smaller levels of the two differ in
    // content.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

// Holds the EGL context and what is drawn with it. The constructor returns early when a step fails
// and leaves ready_ false, so Ready must be asked before Heaviest. The context is current on the
// constructing thread, where the drawing must happen too.
class Scene {
  public:
    Scene(int width, int height) : width_(width), height_(height) {
        display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        // The extension call is looked up at run time; where it exists, its surfaceless display
        // replaces the default one fetched above.
        if (auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
                eglGetProcAddress("eglGetPlatformDisplayEXT")))
            display_ =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        eglChooseConfig(display_, configAttributes, &config, 1, &configs);
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        // When no config matched, the context is requested without one.
        context_ = eglCreateContext(display_, configs ? config : nullptr, EGL_NO_CONTEXT,
                                    contextAttributes);
        if (context_ == EGL_NO_CONTEXT) return;
        // No surface is bound, so there is no default framebuffer to draw into; BuildTarget
        // supplies the one that is used.
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // glGetString may return null, from which a std::string must not be built.
        renderer_ = renderer ? renderer : "";
        BuildTarget();
        BuildProgram();
        picture_ = MakeTexture(1024, 768);
        sprite_ = MakeTexture(1024, 1024);
        // This checks the framebuffer that BuildTarget left bound, so nothing in between may bind
        // another.
        ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~Scene() {
        if (display_ == EGL_NO_DISPLAY) return;
        // A context that is still current is only marked for destruction, so it is released first.
        // The textures, renderbuffers and program are not deleted one by one; they go with the
        // context.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
    bool Ready() const { return ready_; }
    const std::string& Renderer() const { return renderer_; }

    // Clear, the full-screen picture, the blended sprite in the middle; then wait for it all.
    void Heaviest() {
        glClearColor(0, 0, 0, 0);
        glClearDepthf(1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        Quad(picture_, 0, 0, static_cast<float>(width_), static_cast<float>(height_), false);
        Quad(sprite_, static_cast<float>(width_) / 2 - 250, static_cast<float>(height_) / 2 - 250,
             500, 500, true);
        // GL may return from a draw call before the pixels are written. Without this wait the loop
        // could time little more than the queuing of commands.
        glFinish();
    }

  private:
    void BuildTarget() {
        GLuint colour = 0, depth = 0, framebuffer = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, width_, height_);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, 0x88F0 /* GL_DEPTH24_STENCIL8_OES */, width_,
                              height_);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // One packed renderbuffer serves as both depth and stencil, hence the same name at two
        // attachment points.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, width_, height_);
        glDisable(GL_DEPTH_TEST);
        // The blend factors stay the same for the whole run; Quad only switches blending on and
        // off.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    void BuildProgram() {
        GLuint program = glCreateProgram();
        glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertexShader));
        glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragmentShader));
        // Attribute locations take effect at linking, so both are bound before it. Quad relies on
        // 0 for position and 1 for uv.
        glBindAttribLocation(program, 0, "position");
        glBindAttribLocation(program, 1, "uv");
        glLinkProgram(program);
        glUseProgram(program);
        // Uniforms are stored in the program in use, so these calls must come after glUseProgram.
        // They are set once, since the target never changes size.
        glUniform2f(glGetUniformLocation(program, "scale"), 2.0f / static_cast<float>(width_),
                    2.0f / static_cast<float>(height_));
        glUniform4f(glGetUniformLocation(program, "diffuse"), 1, 1, 1, 1);
        glUniform1i(glGetUniformLocation(program, "picture"), 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
    }

    void Quad(GLuint texture, float x, float y, float w, float h, bool blend) {
        glBindTexture(GL_TEXTURE_2D, texture);
        if (blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        // Each corner is x, y, u, v: a stride of 16 bytes, with the texture coordinates starting 8
        // bytes in.
        const float corners[4][4] = {
            {x, y, 0, 0}, {x + w, y, 1, 0}, {x + w, y + h, 1, 1}, {x, y + h, 0, 1}};
        // With no buffer object bound, these are plain pointers into the local array. The draw
        // call reads them before it returns, so the array has to live only until then.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof corners[0], &corners[0][0]);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof corners[0], &corners[0][2]);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }

    int width_, height_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::string renderer_;
    GLuint picture_ = 0, sprite_ = 0;
    bool ready_ = false;
};

void BM_LlvmpipeHeaviestFrame(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!scene.Ready()) {
        state.SkipWithError("no OpenGL ES 2 through EGL surfaceless");
        return;
    }
    // Puts the renderer's name beside the result, which shows whether llvmpipe really did the
    // drawing.
    state.SetLabel(scene.Renderer());
    for (auto _ : state) scene.Heaviest();
}

// Much of the drawing runs on worker threads, which the main thread's CPU time does not show; wall
// time therefore decides the iteration count and the reported rate.
BENCHMARK(BM_LlvmpipeHeaviestFrame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Must run before the first EGL call, which the Scene constructor makes, because the driver
    // takes its choice from the environment as it loads.
    ChooseLlvmpipe();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over is reported and ends the run with
    // status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
