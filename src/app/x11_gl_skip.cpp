#include "app/x11_gl_skip.h"

#include "build_config.h"

#include <QByteArray>
#include <QString>

namespace {

const char XCB_GL_VARIABLE[] = "QT_XCB_GL_INTEGRATION";

// The X11 platform's one line about the context it was not allowed to make: expected, so it is
// dropped; everything else goes on to the handler before.
QtMessageHandler previous_handler = nullptr;

void drop_gl_notice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL")))
        return;
    if (previous_handler)
        previous_handler(type, context, message);
}

} // namespace

bool X11GlSkip::applies(bool banner_built,
                        const QByteArray &xcb_gl_integration,
                        const QByteArray &quick_backend)
{
    return banner_built && xcb_gl_integration.isEmpty()
           && (quick_backend.isEmpty() || quick_backend == "software");
}

X11GlSkip::X11GlSkip()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    active = applies(build_config::BANNER, qgetenv(XCB_GL_VARIABLE), qgetenv("QT_QUICK_BACKEND"));
    if (!active)
        return;
    qputenv(XCB_GL_VARIABLE, "none");
    previous_handler = qInstallMessageHandler(drop_gl_notice);
#endif
}

X11GlSkip::~X11GlSkip()
{
    platform_ready();
}

void X11GlSkip::platform_ready()
{
    if (!active)
        return;
    active = false;
    qunsetenv(XCB_GL_VARIABLE);
    qInstallMessageHandler(previous_handler);
    previous_handler = nullptr;
}
