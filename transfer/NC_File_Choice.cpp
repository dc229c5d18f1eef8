/*
 * Decides from dropped paths which file may be sent, and prepares file and folder names for
 * display and storage. Choose_NC_File takes the name from the path, checks its extension, then
 * asks the size through a replaceable function. Unreadable_File_Message is a separate check that
 * goes to the disk itself and ignores the extension.
 */
#include "transfer/NC_File_Choice.h"

#include <QFile>
#include <QFileInfo>

#include "settings/Settings.h"

namespace talvo {

QString NC_File_Name_Of(const QString& path) {
    // Here i is the position just after the character tested, so "C:part.nc" gives "part.nc" and a
    // path ending in a separator gives an empty name.
    for (qsizetype i = path.size(); i > 0; --i) {
        const QChar c = path[i - 1];
        if (c == u'\\' || c == u'/' || c == u':')
            return path.mid(i);
    }
    return path;
}

QString NC_File_Extension_Of(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both -1 (no dot) and 0 (only a leading dot). "Part.v2.NC" gives ".nc".
    if (dot <= 0)
        return {};
    QString extension = name.mid(dot);
    // Only A..Z fold; other letters stay as they are.
    for (QChar& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return extension;
}

bool Is_NC_File_Name(const QString& name) {
    const QString extension = NC_File_Extension_Of(name);
    return extension == u".nc" || extension == u".txt" || extension == u".cnc" || extension == u".tap" ||
           extension == u".eia";
}

std::optional<int64_t> Disk_File_Size(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

NC_File_Choice Choose_NC_File(const QStringList& dropped, const File_Size_Function& size_of) {
    if (dropped.isEmpty())
        return {false, Not_A_Gcode_File, {}};
    const QString& path = dropped.front();
    const QString name = NC_File_Name_Of(path);
    if (name.isEmpty() || !Is_NC_File_Name(name))
        return {false, Not_A_Gcode_File, {}};
    if (size_of) {
        const auto size = size_of(path);
        // An unknown size passes. 2147483647 bytes is accepted, one more is refused.
        if (size && *size > Largest_Sendable_File)
            return {false, File_Too_Large, {}};
    }
    return {true, name, path};
}

QString Unreadable_File_Message(const QString& path) {
    // The popup has three short lines: a long name keeps its start and its extension.
    constexpr qsizetype Longest_Shown = 32;
    QString name = NC_File_Name_Of(path);
    // The shortened name is 22 + 1 + 9 = 32 characters, exactly the limit.
    if (name.size() > Longest_Shown)
        name = name.left(Longest_Shown - 10) + QChar(0x2026) + name.right(9);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("File not found:\n%1").arg(name);
    if (info.isDir())
        return QStringLiteral("%1 is a folder,\nnot a file").arg(name);
    if (!info.isFile())
        return QStringLiteral("%1\nis not a file").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read the file\n%1").arg(name);
    return {};
}

std::string Folder_Name_From_Text(const QString& text) {
    // Converted before cutting because the limit counts bytes: 29 ASCII letters followed by a
    // two-byte letter are stored as 29 bytes.
    const QByteArray bytes = text.toUtf8();
    return std::string(Cut_Utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                Folder_Name_Max_Bytes));
}

} // namespace talvo
