#pragma once
// Keeps the X11 OpenGL stack from loading while the application object starts.
//
// The web engine's start-up hook makes an OpenGL context when the application object is made,
// which loads the whole GL stack (on a machine without a GPU, a software renderer with its
// compiler): a good part of the time to the first window. Nothing in the window draws through
// OpenGL (the banner renders in software, the video is painted from decoded frames), so on X11 the
// platform starts without GL. A choice the user made through QT_XCB_GL_INTEGRATION or
// QT_QUICK_BACKEND is kept, and the variable is taken back once the platform is up, so programs
// started from the window (the file manager) don't inherit it.
#include <QtGlobal>

class X11GlSkip final
{
    Q_DISABLE_COPY_MOVE(X11GlSkip)

public:
    // Call before the application object is made.
    X11GlSkip();
    ~X11GlSkip();
    // Call once the application object exists.
    void platform_ready();

    // Whether a start with this environment skips GL: the banner is built, the user chose neither
    // an X11 GL integration nor a Qt Quick backend other than software.
    static bool applies(bool banner_built,
                        const QByteArray &xcb_gl_integration,
                        const QByteArray &quick_backend);

private:
    bool active = false;
};
