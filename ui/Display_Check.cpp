#include "ui/Display_Check.h"

#include <QtGlobal>

namespace talvo {

QString Display_Problem() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QStringLiteral("TALVO Link needs a graphical desktop: no display found (DISPLAY is not set).");
#endif
    return QString();
}

} // namespace talvo
