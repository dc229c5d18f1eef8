/*
 * Attempts a real open instead of reading permission flags, so a failed open yields Qt's own error
 * text.
 */
#include "monitor/Log_Check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace talvo {

std::optional<QString> Append_Problem(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isDir())
            return QStringLiteral("it is a folder");
        QFile file(path);
        // WriteOnly alone would truncate the existing log; Append keeps its rows.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return file.errorString();
        return std::nullopt;
    }
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        return QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder.path()));
    // The X's are replaced to make a unique name; the destructor deletes the file.
    QTemporaryFile probe(folder.filePath(QStringLiteral(".talvo-log-check-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    return std::nullopt;
}

} // namespace talvo
