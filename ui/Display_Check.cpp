#include "ui/Display_Check.h"

#include <QtGlobal>

namespace talvo {

namespace {

// The value given to -NAME or --NAME, read as the toolkit reads its own options (both forms, anywhere
// on the line, the last one counting); null if none.
QString Toolkit_Option(const QStringList& arguments, QLatin1String name) {
    QString value;
    for (qsizetype k = 0; k + 1 < arguments.size(); ++k) {
        const QString& argument = arguments[k];
        const qsizetype dashes = argument.startsWith(QLatin1String("--")) ? 2
                                 : argument.startsWith(u'-')              ? 1
                                                                          : 0;
        if (dashes > 0 && argument.mid(dashes) == name)
            value = arguments[++k];
    }
    return value;
}

} // namespace

QString Display_Problem(const QStringList& arguments) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
    QString platforms = Toolkit_Option(arguments, QLatin1String("platform"));
    if (platforms.isNull())
        platforms = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool x_display = !Toolkit_Option(arguments, QLatin1String("display")).isEmpty() ||
                           !qEnvironmentVariableIsEmpty("DISPLAY");
    if (x_display)
        return QString();
    bool needs_x = platforms.isEmpty() ? qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") : true;
    // "name:option=value" entries separated by ';', tried in turn: one without X11 is enough.
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts))
        if (entry.section(u':', 0, 0).trimmed() != QLatin1String("xcb"))
            needs_x = false;
    if (needs_x)
        return QStringLiteral("TALVO Link needs a graphical desktop: no display found (DISPLAY is not set).");
#else
    (void)arguments;
#endif
    return QString();
}

} // namespace talvo
