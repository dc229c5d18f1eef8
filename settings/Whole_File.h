#pragma once
// Writing a small file whole: through a temporary file beside it that replaces the old one only
// when complete, so a crash or a full disk part-way leaves the old file as it was. Where no
// temporary file can be made beside it (a folder the user may not write in) but the file itself
// exists, the file is written over in place and flushed.

#include <QByteArrayView>
#include <QString>

namespace talvo {

struct Whole_File_Result {
    QString Error;         // the system's reason; empty on success
    bool In_Place = false; // the old file itself was opened for writing
    bool Ok() const { return Error.isEmpty(); }
};

Whole_File_Result Write_Whole_File(const QString& path, QByteArrayView bytes);

} // namespace talvo
