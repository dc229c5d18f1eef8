#include "settings/Whole_File.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace talvo {

namespace {

Whole_File_Result Write_In_Place(const QString& path, QByteArrayView bytes, bool regular) {
    Whole_File_Result result;
    result.In_Place = true;
    QFile file(path);
    // A regular file is not truncated before the new bytes are in: it never gets shorter than
    // they are, and is cut to their length afterwards.
    if (!file.open(regular ? QIODevice::ReadWrite : QIODevice::WriteOnly)) {
        result.Error = file.errorString();
        return result;
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush() ||
        (regular && !file.resize(bytes.size()))) {
        result.Error = file.errorString();
        return result;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        result.Error = file.errorString();
    return result;
}

} // namespace

Whole_File_Result Write_Whole_File(const QString& path, QByteArrayView bytes) {
    const QFileInfo target(path);
    // A device or a pipe in the file's place is written to, never replaced by a file.
    if (target.exists() && !target.isFile() && !target.isDir())
        return Write_In_Place(path, bytes, false);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (target.isFile())
            return Write_In_Place(path, bytes, true);
        return {file.errorString()};
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return {reason};
    }
    if (!file.commit())
        return {file.errorString()};
    return {};
}

} // namespace talvo
