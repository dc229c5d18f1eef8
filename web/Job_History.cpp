#include "web/Job_History.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include <QFile>
#include <QJsonValue>

#include "monitor/Job_Log.h"
#include "monitor/Log_Csv.h"
#include "monitor/Log_Reader.h"

namespace talvo::web {

namespace {

enum class Record { Whole, Damaged, End };

// The CSV record at pos (quotes doubled inside quoted fields; a line end outside quotes ends it),
// and pos moved past it. The writer ends every row, so one cut off at the end is damaged; so is
// one longer than the longest, which is skipped to its next line end.
Record Next_Record(const QByteArray& data, qsizetype& pos, std::vector<QByteArray>& fields) {
    fields.clear();
    if (pos >= data.size())
        return Record::End;
    const qsizetype start = pos;
    QByteArray field;
    bool quoted = false;
    while (pos < data.size()) {
        if (pos - start > Job_History::Longest_Record) {
            const qsizetype end = data.indexOf('\n', pos);
            pos = end < 0 ? data.size() : end + 1;
            return Record::Damaged;
        }
        const char c = data[pos++];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (pos < data.size() && data[pos] == '"')
                field += data[pos++];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::exchange(field, {}));
        } else if (c == '\n') {
            if (field.endsWith('\r'))
                field.chop(1);
            fields.push_back(std::move(field));
            return Record::Whole;
        } else {
            field += c;
        }
    }
    return Record::Damaged;
}

// A row as the API gives a job that ended while the process watched; nothing for a damaged one.
std::optional<QJsonObject> Job_Of(std::vector<QByteArray>& f, bool with_address) {
    if (f.size() != Job_Log_Columns.size() + (with_address ? 1 : 0))
        return std::nullopt;
    for (QByteArray& field : f)
        Csv_Cell_Decode(field);
    const auto text = [&f](std::size_t i) { return QString::fromUtf8(f[i]); };
    logs::Epoch time = 0;
    if (!logs::Parse_Iso_Time(text(1), time) || (!f[0].isEmpty() && !logs::Parse_Iso_Time(text(0), time)) ||
        f[3].isEmpty() || f[6].isEmpty())
        return std::nullopt;
    bool ok = true;
    QJsonValue job_time(QJsonValue::Null);
    if (!f[5].isEmpty()) {
        const qint64 seconds = f[5].toLongLong(&ok);
        if (!ok || seconds < 0 || seconds > logs::Longest_Job_Seconds)
            return std::nullopt;
        job_time = seconds;
    }
    const qint64 jobs_after = f[7].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    QJsonObject o;
    o.insert(QStringLiteral("start"), f[0].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text(0)));
    o.insert(QStringLiteral("end"), text(1));
    o.insert(QStringLiteral("controller"), text(3));
    o.insert(QStringLiteral("address"), with_address ? text(8) : QString());
    if (!f[2].isEmpty())
        o.insert(QStringLiteral("machine"), text(2));
    o.insert(QStringLiteral("program"), f[4].isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text(4)));
    o.insert(QStringLiteral("job_time"), job_time);
    o.insert(QStringLiteral("result"), text(6));
    o.insert(QStringLiteral("jobs_after"), jobs_after);
    return o;
}

} // namespace

Job_History Read_Job_History(const QString& path, std::size_t most) {
    Job_History out;
    QFile file(path);
    if (!file.exists())
        return out; // the job log begins with this run
    if (!file.open(QIODevice::ReadOnly)) {
        out.Problem = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return out;
    }
    const QByteArray head = file.readLine(1024);
    const bool plain = head == Job_Log_Header().toUtf8();
    const bool with_address =
        head == Csv_Row_With_Field(Job_Log_Header(), QString::fromLatin1(Address_Column)).toUtf8();
    if (!plain && !with_address) {
        out.Problem = QStringLiteral("is not a job log");
        return out;
    }
    const qint64 size = file.size();
    const qint64 from = std::max<qint64>(file.pos(), size - Job_History::Tail_Bytes);
    if (!file.seek(from)) {
        out.Problem = QStringLiteral("cannot be read (%1)").arg(file.errorString());
        return out;
    }
    const QByteArray data = file.read(size - from);
    qsizetype pos = 0;
    // Begun inside a row: the rows from the next line end on.
    if (from > head.size()) {
        const qsizetype end = data.indexOf('\n');
        pos = end < 0 ? data.size() : end + 1;
    }
    std::deque<QJsonObject> kept;
    std::vector<QByteArray> fields;
    for (Record r; (r = Next_Record(data, pos, fields)) != Record::End;) {
        std::optional<QJsonObject> job = r == Record::Whole ? Job_Of(fields, with_address) : std::nullopt;
        if (!job) {
            ++out.Damaged;
            continue;
        }
        kept.push_back(std::move(*job));
        if (kept.size() > most)
            kept.pop_front();
    }
    out.Jobs.assign(kept.begin(), kept.end());
    return out;
}

} // namespace talvo::web
