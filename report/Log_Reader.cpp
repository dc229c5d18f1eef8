/*
 * Collects rows from state and job logs into one set that grows with each call of Read. Bytes are
 * cut into records, records into fields, and the first record must be the header of the kind of
 * log asked for. Each later record is then parsed and checked, and a damaged one is reported and
 * skipped without ending the file. The rows seen and the machine numbers are kept across calls, so
 * files that overlap add a row once and a controller keeps its index.
 */
#include "report/Log_Reader.h"

#include <unordered_map>
#include <unordered_set>

#include <QFile>

namespace talvo::report {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t Days_From_Civil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so that a leap day is the last day of its year; January and
    // February belong to the year before. 1970-01-01 becomes year 1969, era 4, year 369 of the era
    // and day 306, which add up to 719468 and give 0 after the subtraction.
    y -= m <= 2;
    // Taking off 399 first makes the division round down for negative years; January of year 0
    // gets here as -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads count bytes without knowing where the text ends, so the caller must have checked the
// length. out is only meaningful when the result is true.
bool Digits(const char* p, int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        out = out * 10 + (p[i] - '0');
    }
    return true;
}

// One CSV record's fields, split from raw bytes (RFC 4180: quotes doubled inside quoted fields).
bool Split_Record(const QByteArray& record, std::vector<QByteArray>& fields) {
    fields.clear();
    QByteArray field;
    bool quoted = false;
    // Remembers that the field had quotes after they are closed: only a comma or the end may
    // follow them.
    bool was_quoted = false;
    for (qsizetype i = 0; i < record.size(); ++i) {
        const char c = record[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote stands for one: "a""b",c gives the fields a"b and
                // c.
                if (i + 1 < record.size() && record[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote may open a field only at its very start; ab"c" is refused.
            if (!field.isEmpty() || was_quoted)
                return false;
            quoted = was_quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
            was_quoted = false;
        } else {
            if (was_quoted)
                return false;
            field += c;
        }
    }
    // The record ended inside quotes.
    if (quoted)
        return false;
    // The last field has no comma after it, so it is added here; an empty record gives one empty
    // field.
    fields.push_back(field);
    return true;
}

// Reads records (which may hold quoted line breaks) one at a time, with the line each starts on.
class Record_Reader {
  public:
    // Keeps a reference, so the file must stay open and alive as long as the reader is used.
    Record_Reader(QFile& file, int64_t max_bytes) : File(file), Max(max_bytes) {}

    enum Result { Record, Too_Long, End };

    // give_up_when_too_long: a record past the limit ends the reading (a file's first line).
    Result Next(QByteArray& record, int64_t& line, bool give_up_when_too_long = false) {
        record.clear();
        // A record with quoted line breaks is reported by the line it starts on, while Line goes
        // on counting.
        line = Line;
        bool quoted = false;
        bool too_long = false;
        for (;;) {
            if (Pos >= Buffer.size()) {
                // Reads in pieces of 1 MiB. record and the flags live outside the buffer, so a
                // record may run across two pieces.
                Buffer = File.read(1 << 20);
                Pos = 0;
                // An empty read means the end or a read error; the caller tells them apart by the
                // file's error state. A last record without a line break is still handed out.
                if (Buffer.isEmpty()) {
                    if (record.isEmpty() && !too_long && !Partial)
                        return End;
                    Partial = false;
                    return too_long ? Too_Long : Record;
                }
            }
            Partial = true;
            const char c = Buffer[Pos++];
            if (c == '\n') {
                ++Line;
                // A line break inside quotes belongs to the record. Once the record is too long
                // the quotes no longer count, so a quote that is never closed costs the rows up to
                // the limit and not the rest of the file.
                if (!quoted || too_long) {
                    Partial = false;
                    if (!record.isEmpty() && record.back() == '\r')
                        record.chop(1);
                    return too_long ? Too_Long : Record;
                }
            }
            // A doubled quote flips this twice and changes nothing, which is enough to find the
            // record's end; Split_Record judges whether the quotes are well placed.
            if (c == '"')
                quoted = !quoted;
            if (too_long)
                continue;
            // Limits the memory a single record can take.
            if (record.size() >= Max) {
                // Leaves in the middle of the record, so the reader is not to be used after this.
                if (give_up_when_too_long)
                    return Too_Long;
                // Beyond any row a log writes: skipped up to the next line break.
                too_long = true;
                record.clear();
                continue;
            }
            record += c;
        }
    }

  private:
    QFile& File;
    int64_t Max;
    QByteArray Buffer;
    qsizetype Pos = 0;
    int64_t Line = 1;
    // True while bytes have been taken from a record that is not finished yet.
    bool Partial = false;
};

// Read takes fields by their position in these two lists, so a change of order here must be made
// there too.
const QList<QByteArray> State_Header = {"Start", "End",     "Machine", "Controller",
                                        "State", "Seconds", "Program"};
const QList<QByteArray> Job_Header = {"Start",   "End",          "Machine", "Controller",
                                      "Program", "Job Time (s)", "Result",  "Jobs After"};

// Accepts one extra last column, Address, and no other departure in names or order.
bool Is_Header(const std::vector<QByteArray>& fields, const QList<QByteArray>& header) {
    const std::size_t n = static_cast<std::size_t>(header.size());
    if (fields.size() != n && !(fields.size() == n + 1 && fields.back() == "Address"))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (fields[i] != header[static_cast<qsizetype>(i)])
            return false;
    return true;
}

// Identifies a row by machine, start, end and one number made of its remaining values.
struct Key {
    int64_t A, B, C, D;
    bool operator==(const Key&) const = default;
};
struct Key_Hash {
    std::size_t operator()(const Key& k) const {
        // Mixes the values in one after another, so their order matters; rows with the same hash
        // are told apart by the comparison above.
        uint64_t h = 1469598103934665603ull;
        for (int64_t v : {k.A, k.B, k.C, k.D})
            h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

bool Parse_Int(const QByteArray& text, int64_t& out) {
    bool ok = false;
    out = text.toLongLong(&ok);
    return ok;
}

// "12" or "12.345" seconds, in milliseconds.
bool Parse_Seconds(const QByteArray& text, int64_t& ms) {
    // Parses both sides of the point as whole numbers, which avoids rounding: 12.5 is 12 and 5,
    // the 5 is filled up to 500, and the result is 12500. More than three decimals are refused
    // rather than cut.
    const qsizetype dot = text.indexOf('.');
    int64_t whole = 0, fraction = 0;
    if (!Parse_Int(dot < 0 ? text : text.left(dot), whole) || whole < 0)
        return false;
    if (dot >= 0) {
        const QByteArray digits = text.mid(dot + 1);
        if (digits.isEmpty() || digits.size() > 3 || !Parse_Int(digits, fraction) || digits.startsWith('-'))
            return false;
        for (qsizetype i = digits.size(); i < 3; ++i)
            fraction *= 10;
    }
    ms = whole * 1000 + fraction;
    return true;
}

} // namespace

// The length is tested first: 19 characters up to the seconds and at least one for the zone, so
// the fixed positions read below lie inside the text.
bool Parse_Iso_Time(const char* p, const char* end, Epoch& out) {
    // yyyy-MM-ddTHH:mm:ss[.fff](Z|±HH:MM)
    if (end - p < 20 || p[4] != '-' || p[7] != '-' || (p[10] != 'T' && p[10] != ' ') || p[13] != ':' ||
        p[16] != ':')
        return false;
    int y, mo, d, h, mi, s;
    if (!Digits(p, 4, y) || !Digits(p + 5, 2, mo) || !Digits(p + 8, 2, d) || !Digits(p + 11, 2, h) ||
        !Digits(p + 14, 2, mi) || !Digits(p + 17, 2, s))
        return false;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return false;
    const char* q = p + 19;
    int64_t ms = 0;
    if (q < end && *q == '.') {
        ++q;
        // The first digit is worth 100 ms, so .5 gives 500. After the third digit the scale is 0
        // and further digits are read but add nothing.
        int64_t scale = 100;
        while (q < end && *q >= '0' && *q <= '9') {
            ms += (*q - '0') * scale;
            scale /= 10;
            ++q;
        }
    }
    int offset = 0;
    if (q < end && *q == 'Z') {
        ++q;
    } else {
        // A time without a zone is refused, as it would not name one moment.
        if (end - q != 6 || (q[0] != '+' && q[0] != '-') || q[3] != ':')
            return false;
        int oh, om;
        if (!Digits(q + 1, 2, oh) || !Digits(q + 4, 2, om) || oh > 23 || om > 59)
            return false;
        // Seconds ahead of UTC, taken off below: 10:00+02:00 has an offset of 7200 and becomes
        // 08:00 UTC.
        offset = (oh * 60 + om) * 60 * (q[0] == '-' ? -1 : 1);
        q += 6;
    }
    if (q != end)
        return false;
    const int64_t seconds = Days_From_Civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                            h * 3600 + mi * 60 + s;
    out = (seconds - offset) * 1000 + ms;
    return true;
}

bool Parse_Iso_Time(const QString& text, Epoch& out) {
    const QByteArray bytes = text.toLatin1();
    return Parse_Iso_Time(bytes.constData(), bytes.constData() + bytes.size(), out);
}

// What the collector remembers between files: the keys of the rows taken and, per controller, its
// index in Set.Machines.
struct Log_Collector::Seen {
    std::unordered_set<Key, Key_Hash> States;
    std::unordered_set<Key, Key_Hash> Jobs;
    std::unordered_map<QString, int> Machines;
};

Log_Collector::Log_Collector(Read_Options options) : Options(options), Rows_Seen(std::make_unique<Seen>()) {}

Log_Collector::~Log_Collector() = default;

// A machine is known by its controller, not its name. A later row with another name renames the
// entry and keeps the index, so rows already stored stay right; an empty name changes nothing.
int Log_Collector::Machine_Index(const QString& controller, const QString& name) {
    auto [it, added] = Rows_Seen->Machines.emplace(controller, static_cast<int>(Set.Machines.size()));
    if (added)
        Set.Machines.push_back({controller, name});
    else if (!name.isEmpty())
        Set.Machines[static_cast<std::size_t>(it->second)].Name = name;
    return it->second;
}

bool Log_Collector::Read(const QString& path, Log_Kind kind,
                         const std::function<void(const Log_Problem&)>& report) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The last member is true for a problem that ends the reading of the file and false for a
        // single skipped row.
        report({path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()), true});
        return false;
    }
    const bool states = kind == Log_Kind::States;
    const QString what = states ? QStringLiteral("state log") : QStringLiteral("job log");
    Record_Reader reader(file, Options.Max_Record_Bytes);
    QByteArray record;
    int64_t line = 0;
    std::vector<QByteArray> f;
    auto result = reader.Next(record, line, true);
    if (result == Record_Reader::End)
        return true; // an empty log holds nothing
    if (result != Record_Reader::Record || record.contains('\0') || !Split_Record(record, f) ||
        !Is_Header(f, states ? State_Header : Job_Header)) {
        report({path, 1,
                QStringLiteral("is not a TALVO Link %1 (its first line is not the log's header)").arg(what),
                true});
        return false;
    }
    // Taken from this file's header, so with an Address column each row must have it too.
    const std::size_t columns = f.size();
    // Captures line by reference and so reports the record being read at the time of the call.
    auto damaged = [&](const QString& why) { report({path, line, why, false}); };
    while ((result = reader.Next(record, line)) != Record_Reader::End) {
        if (result == Record_Reader::Too_Long) {
            damaged(QStringLiteral("damaged row (longer than any row of a log), skipped"));
            continue;
        }
        if (record.isEmpty())
            continue;
        if (record.contains('\0') || !Split_Record(record, f) || f.size() != columns) {
            damaged(QStringLiteral("damaged row (not %1 fields), skipped").arg(columns));
            continue;
        }
        Epoch start = 0, end = 0;
        if (!Parse_Iso_Time(f[0].constData(), f[0].constData() + f[0].size(), start) ||
            !Parse_Iso_Time(f[1].constData(), f[1].constData() + f[1].size(), end) || end < start) {
            damaged(QStringLiteral(
                "damaged row (start or end is not a time, or ends before it starts), skipped"));
            continue;
        }
        // Allows one minute, 60000 ms, past Now before a row counts as from the future.
        if (end > Options.Now + 60000) {
            damaged(QStringLiteral("row from the future (ends %1), skipped").arg(QString::fromLatin1(f[1])));
            continue;
        }
        const QString controller = QString::fromUtf8(f[3]);
        if (controller.isEmpty()) {
            damaged(QStringLiteral("damaged row (no controller), skipped"));
            continue;
        }
        if (states) {
            State_Row row;
            const QByteArray& s = f[4];
            int64_t ms = 0;
            // The length is in the row twice, and both must agree to the millisecond: a row from
            // 10:00:00 to 10:01:30.500 needs 90.5 or 90.500 here.
            if (!Parse_Seconds(f[5], ms) || ms != end - start) {
                damaged(
                    QStringLiteral("damaged row (seconds %1 do not match start and end, %2 s apart), skipped")
                        .arg(QString::fromLatin1(f[5]))
                        .arg(static_cast<double>(end - start) / 1000.0, 0, 'f', 3));
                continue;
            }
            if (s == "machining")
                row.State = State_Row::Machining;
            else if (s == "stopped")
                row.State = State_Row::Stopped;
            else if (s == "tool_change")
                row.State = State_Row::Tool_Change;
            else if (s == "offline")
                row.State = State_Row::Offline;
            else if (int64_t code = 0;
                     s.startsWith("alarm ") && Parse_Int(s.mid(6), code) && code >= 0 && code < 255) {
                row.State = State_Row::Alarm;
                row.Alarm_Code = static_cast<int>(code);
            } else {
                damaged(
                    QStringLiteral("damaged row (unknown state '%1'), skipped").arg(QString::fromUtf8(s)));
                continue;
            }
            // Done only after all checks, so that a damaged row can't add or rename a machine.
            row.Machine = Machine_Index(controller, QString::fromUtf8(f[2]));
            row.Start = start;
            row.End = end;
            // State and alarm code share one number; codes stay below 255, so the factor of 1000
            // keeps them apart. insert tells whether the key is new, and a repeated row is dropped
            // without a report.
            if (Rows_Seen->States.insert({row.Machine, start, end, row.State * 1000 + row.Alarm_Code}).second)
                Set.States.push_back(row);
        } else {
            const QByteArray& r = f[6];
            // Left out without a report and before the job's numbers are checked.
            if (r == "reset")
                continue;
            Job_Row row;
            int64_t jobs_after = 0;
            // The count of jobs must be a number for the row to be accepted, but it is not kept.
            if (!Parse_Int(f[5], row.Job_Time) || row.Job_Time < 0 || !Parse_Int(f[7], jobs_after)) {
                damaged(QStringLiteral("damaged row (job time or jobs is not a number), skipped"));
                continue;
            }
            if (r == "done")
                row.Outcome = Job_Row::Done;
            else if (r == "stopped")
                row.Outcome = Job_Row::Stopped;
            else if (r.startsWith("alarm "))
                row.Outcome = Job_Row::Alarm;
            else {
                damaged(
                    QStringLiteral("damaged row (unknown result '%1'), skipped").arg(QString::fromUtf8(r)));
                continue;
            }
            if (row.Outcome == Job_Row::Alarm) {
                // "alarm 5 SPINDLE ALARM": the text of the code, for the report's alarm lines.
                const QList<QByteArray> parts = r.split(' ');
                int64_t code = 0;
                // Needs a text after the code; without one the row still counts as an alarm.
                if (parts.size() > 2 && Parse_Int(parts[1], code)) {
                    // Skips the six characters of "alarm ", the code and the space after it: with
                    // code 5 the text starts at 7 + 1 = 8.
                    const QString text = QString::fromUtf8(r.mid(7 + parts[1].size()));
                    bool known = false;
                    for (const auto& [c, t] : Set.Alarm_Texts)
                        known = known || c == code;
                    // The first text found for a code is kept, whichever machine or file it came
                    // from.
                    if (!known)
                        Set.Alarm_Texts.emplace_back(static_cast<int>(code), text);
                }
            }
            row.Machine = Machine_Index(controller, QString::fromUtf8(f[2]));
            row.End = end;
            // The start is used only here, to tell rows apart; the stored row has the end and the
            // job time. The factor of 4 leaves room for the outcome beside the time.
            if (Rows_Seen->Jobs.insert({row.Machine, start, end, row.Job_Time * 4 + row.Outcome}).second)
                Set.Jobs.push_back(row);
        }
    }
    // The reader ends in the same way on a read error as at the end of the file, so this is where
    // an error shows. Rows taken before it stay in the set.
    if (file.error() != QFileDevice::NoError) {
        report({path, line, QStringLiteral("read failed: %1").arg(file.errorString()), true});
        return false;
    }
    return true;
}

} // namespace talvo::report
