/*
 * Looks for the guide in two places relative to the executable and gives its path as a local file
 * URL.
 */
#include "ui/User_Guide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace talvo {

QString User_Guide_Path() {
    const QDir program(QCoreApplication::applicationDirPath());
    const QStringList candidates{
        program.filePath(QString::fromLatin1(User_Guide_File_Name)),
        program.filePath(QStringLiteral("../share/doc/talvo-link/") +
                         QString::fromLatin1(User_Guide_File_Name)),
    };
    // The first existing candidate wins, with ".." and symbolic links resolved; if neither exists,
    // the path beside the program is returned.
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    return QFileInfo(candidates.first()).absoluteFilePath();
}

QUrl User_Guide_Url() {
    return QUrl::fromLocalFile(User_Guide_Path());
}

} // namespace talvo
