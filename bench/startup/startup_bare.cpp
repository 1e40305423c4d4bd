// The bare process startup_time measures the player against: the player's own window and
// context (nGLWindow: the same SDL start, attributes, window flags and position, context and
// swap interval), one frame cleared and presented, nothing else.
//
//     startup_bare <width> <height> <multisample 0|1>
//
// Exit code 0 after the swap (under startup_time the preloaded library ends the process in the
// swap); 1 when the window or the context cannot be had.

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "platform/nGLWindow.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_bare <width> <height> <multisample 0|1>\n");
        return 1;
    }
    const int32_t width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const bool multisample = std::atoi(argv[3]) != 0;
    nGLWindow window;
    const nGLWindowResult made = window.CreateWindow("Quazel", width, height, GLWindowModeWindowed, multisample);
    if (made != GLWindowCreated || !window.CreateContext() || !window.MakeCurrent()) {
        std::fprintf(stderr, "startup_bare: no window or context of %d x %d\n", width, height);
        return 1;
    }
    if (window.IsMultisampled()) glEnable(GL_MULTISAMPLE);
    window.SetSwapInterval(0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    window.SwapBuffers();
    return 0;
}
