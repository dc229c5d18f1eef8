#include "monitor/Log_Csv.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QRegularExpression>

#include "link/Exclusive_File.h"

namespace talvo {

namespace {

// The signs that make a spreadsheet read a cell as a formula.
bool Formula_Sign(char16_t c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

char16_t Code(QChar c) {
    return c.unicode();
}
char16_t Code(char c) {
    return static_cast<unsigned char>(c);
}

// How many apostrophes a cell begins with, when a formula sign follows them; -1 otherwise.
template <typename Text> qsizetype Apostrophes_Before_Sign(const Text& text) {
    qsizetype i = 0;
    while (i < text.size() && Code(text[i]) == u'\'')
        ++i;
    return i < text.size() && Formula_Sign(Code(text[i])) ? i : -1;
}

// What QString::number writes: our own figures stay numbers even when negative.
bool Plain_Number(const QString& value) {
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    return number.match(value).hasMatch();
}

} // namespace

QString Csv_Field(const QString& value) {
    static const QString special = QStringLiteral(",\"\r\n");
    const qsizetype apostrophes = Apostrophes_Before_Sign(value);
    const bool guard = apostrophes > 0 || (apostrophes == 0 && !Plain_Number(value));
    bool quote = guard;
    for (const QChar c : value)
        quote = quote || special.contains(c);
    if (!quote)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (guard ? QStringLiteral("\"'") : QStringLiteral("\"")) + out + QLatin1Char('"');
}

void Csv_Cell_Decode(QByteArray& field) {
    if (Apostrophes_Before_Sign(field) > 0)
        field.remove(0, 1);
}

QString Csv_Row(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted.append(Csv_Field(field));
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QString Csv_Row_With_Field(const QString& row, const QString& field) {
    QString out = row;
    if (out.endsWith(QStringLiteral("\r\n")))
        out.chop(2);
    return out + QLatin1Char(',') + Csv_Field(field) + QStringLiteral("\r\n");
}

QString Iso_Local_Time(const QDateTime& time) {
    if (!time.isValid())
        return {};
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

Csv_Log_File::Csv_Log_File(QString path, QString header, std::size_t max_waiting)
    : File_Path(std::move(path)), Header(std::move(header)),
      Max_Waiting(std::max<std::size_t>(max_waiting, 1)) {}

bool Csv_Log_File::Append(const QString& row) {
    if (Waiting.size() >= Max_Waiting) {
        Waiting.pop_front();
        ++Dropped;
    }
    Waiting.push_back(row.toUtf8());
    ++Waited;
    if (!Write_Waiting())
        return false;
    Last_Error.clear();
    Last_Recovery.clear();
    if (Waited > 1 || Dropped > 0) {
        Last_Recovery = QStringLiteral("%1 rows that waited written").arg(Waited - 1 - Dropped);
        if (Dropped > 0)
            Last_Recovery +=
                QStringLiteral(", %1 older ones lost (more than %2 waited)").arg(Dropped).arg(Max_Waiting);
    }
    Waited = 0;
    Dropped = 0;
    return true;
}

bool Csv_Log_File::Write_Waiting() {
    // Append never truncates what was there; a failed open leaves the file as it was. A new file
    // is created only where nothing is: a dangling link left in a shared folder is not followed.
    const std::filesystem::path path = File_Path.toStdU16String();
    std::FILE* file = Open_For_Append(path);
    if (!file) {
        const int error = errno;
        std::error_code ec;
        Last_Error = std::filesystem::is_symlink(path, ec)
                         ? QStringLiteral("a symbolic link to a missing file; not followed")
                         : QString::fromStdString(std::generic_category().message(error));
        return false;
    }
    // Unbuffered: each row goes out in one write, so another writer appending to the same file
    // never lands inside it.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool written = std::fseek(file, 0, SEEK_END) == 0;
    long size = written ? std::ftell(file) : -1;
    written = written && size >= 0;
    while (written && !Waiting.empty()) {
        QByteArray bytes = Waiting.front();
        if (size == 0)
            bytes.prepend(Header.toUtf8());
        errno = 0;
        const std::size_t count = static_cast<std::size_t>(bytes.size());
        const std::size_t done = std::fwrite(bytes.constData(), 1, count, file);
        written = done == count && std::fflush(file) == 0;
        if (!written) {
            const int error = errno;
            Last_Error = error != 0 ? QString::fromStdString(std::generic_category().message(error))
                                    : QStringLiteral("only %1 of %2 bytes written").arg(done).arg(count);
            // A torn row would glue the next one onto it: the file goes back to its last whole row.
            std::error_code ec;
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size), ec);
            break;
        }
        size += static_cast<long>(count);
        Waiting.pop_front();
    }
    const int error = errno;
    if (std::fclose(file) != 0 && written) {
        Last_Error = QString::fromStdString(std::generic_category().message(errno != 0 ? errno : error));
        written = false;
    }
    return written;
}

bool Append_Said_Once(Csv_Log_File& log, const QString& row, bool& failure_reported,
                      const std::function<void(const QString&)>& on_failure,
                      const std::function<void(const QString&)>& on_recovery) {
    if (log.Append(row)) {
        if (on_recovery && failure_reported) {
            failure_reported = false;
            on_recovery(log.Recovery());
        }
        return true;
    }
    if (!failure_reported && on_failure) {
        failure_reported = true;
        on_failure(log.Error());
    }
    return false;
}

} // namespace talvo
