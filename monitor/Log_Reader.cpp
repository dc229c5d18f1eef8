/*
 * Turns CSV log files into typed rows. Read pulls records from a QFile through Record_Reader,
 * splits them with Split_Record, checks the fields and appends a State_Row or Job_Row to Set.
 * Machines and addresses are stored once and rows refer to them by index, which Seen looks up.
 * Rows then renumbers machines, sorts, drops duplicates and settles open intervals, but only if
 * rows were added since it last did so. Reading and asking may alternate, because renumbering also
 * updates the map that later reads use.
 */
#include "monitor/Log_Reader.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>
#include <tuple>
#include <unordered_map>

#include <QFile>

#include "monitor/Job_Log.h"
#include "monitor/State_Log.h"

namespace talvo::logs {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t Days_From_Civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. 1970-01-01 becomes year 1969 with era 4, yoe 369 and doy 306; doe is then
    // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down by 399 first to keep yoe
    // within 0 to 399. January of year 0 arrives here as -1 and gives era -1, yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads count characters without an end check, so the caller must know they are there. A sign
// fails too, unlike in Parse_Int. On failure out may hold the digits read so far.
bool Digits(const char* p, int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        out = out * 10 + (p[i] - '0');
    }
    return true;
}

// Sets a field to bytes, keeping the room it already has: a row's fields are reused for the next.
void Set_Field(QByteArray& field, const char* p, qsizetype n) {
    field.resize(n);
    if (n > 0)
        std::memcpy(field.data(), p, static_cast<std::size_t>(n));
}

// One CSV record's fields, split from raw bytes (RFC 4180: quotes doubled inside quoted fields).
bool Split_Record(const QByteArray& record, std::vector<QByteArray>& fields) {
    std::size_t count = 0;
    // Hands out the next slot and grows the vector only when it runs out. Growing can move the
    // elements, so a reference from an earlier call must not be used after the next one.
    auto next = [&]() -> QByteArray& {
        if (fields.size() <= count)
            fields.emplace_back();
        return fields[count++];
    };
    const char* p = record.constData();
    const qsizetype n = record.size();
    if (!std::memchr(p, '"', static_cast<std::size_t>(n))) {
        // The common row: no quotes, fields between commas.
        qsizetype from = 0;
        for (;;) {
            const void* comma = std::memchr(p + from, ',', static_cast<std::size_t>(n - from));
            // Without another comma the field runs to the end of the record: "a,,b" gives three
            // fields, the middle one empty, and an empty record gives one empty field.
            const qsizetype to = comma ? static_cast<const char*>(comma) - p : n;
            Set_Field(next(), p + from, to - from);
            if (!comma)
                break;
            from = to + 1;
        }
        // Cuts off slots left from a longer record before this one, since callers compare the
        // number of fields with the header's.
        fields.resize(count);
        return true;
    }
    QByteArray* field = &next();
    field->resize(0);
    bool quoted = false;
    // Remembers that this field had a quoted part, which must then be the whole field: text before
    // the opening quote or after the closing one fails the record.
    bool was_quoted = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (quoted) {
            if (c == '"') {
                // The second quote of a pair is stepped over here, or it would be taken for the
                // closing one: "a""b" becomes a"b.
                if (i + 1 < n && p[i + 1] == '"') {
                    *field += '"';
                    ++i;
                } else {
                    quoted = false;
                    // Cells a spreadsheet would run are written quoted with an apostrophe.
                    Csv_Cell_Decode(*field);
                }
            } else {
                *field += c;
            }
        } else if (c == '"') {
            if (!field->isEmpty() || was_quoted)
                return false;
            quoted = was_quoted = true;
        } else if (c == ',') {
            field = &next();
            field->resize(0);
            was_quoted = false;
        } else {
            if (was_quoted)
                return false;
            *field += c;
        }
    }
    fields.resize(count);
    // A quote still open here means that the record ended inside a field, as when the file stops
    // in the middle of a row.
    return !quoted;
}

// Reads records (which may hold quoted line breaks) one at a time, with the line each starts on.
class Record_Reader {
  public:
    Record_Reader(QFile& file, int64_t max_bytes) : File(file), Max(max_bytes) {}

    enum Result { Record, Too_Long, End };

    // give_up_when_too_long: a record past the limit ends the reading (a file's first line).
    Result Next(QByteArray& record, int64_t& line, bool give_up_when_too_long = false) {
        // A record can span several buffers, so its bytes are gathered in the caller's array, and
        // the quote state lives outside the loop.
        record.resize(0);
        line = Line;
        bool quoted = false;
        bool too_long = false;
        for (;;) {
            if (Pos >= Buffer.size()) {
                Buffer = File.read(1 << 20);
                Pos = 0;
                // An empty read is the end of the file or an error; Read tells them apart
                // afterwards with file.error(). A last line without a line break still comes back
                // as a record, and End follows on the next call.
                if (Buffer.isEmpty()) {
                    if (record.isEmpty() && !too_long && !Partial)
                        return End;
                    Partial = false;
                    return too_long ? Too_Long : Record;
                }
            }
            Partial = true;
            // Up to the next line break in the buffer at once; quotes decide whether it ends the record.
            const char* begin = Buffer.constData() + Pos;
            const qsizetype left = Buffer.size() - Pos;
            const void* found = std::memchr(begin, '\n', static_cast<std::size_t>(left));
            const qsizetype n = found ? static_cast<const char*>(found) - begin : left;
            // Only whether the number of quotes is odd matters. A doubled quote flips the flag
            // twice and changes nothing, so this needs no look at neighbouring bytes, even when a
            // pair is split between two buffers.
            for (const char* q = begin;
                 (q = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(begin + n - q))));
                 ++q)
                quoted = !quoted;
            Pos += n + (found ? 1 : 0);
            if (!too_long) {
                // Tested before appending, so a long stretch without line breaks is not gathered
                // in memory. With a limit of 65536, a record of 60000 bytes that meets 10000 more
                // is dropped.
                if (record.size() + n > Max) {
                    // Saves going through a whole foreign file in search of a line break. The
                    // position is then in the middle of a line, so the reader must not be asked
                    // for more.
                    if (give_up_when_too_long)
                        return Too_Long;
                    // Beyond any row a log writes: skipped up to the next line break.
                    too_long = true;
                    record.resize(0);
                } else {
                    record.append(begin, n);
                }
            }
            if (!found)
                continue;
            ++Line;
            // Quotes no longer count once a record is too long; otherwise a stray quote could
            // swallow the good rows after it.
            if (!quoted || too_long) {
                Partial = false;
                if (!record.isEmpty() && record.back() == '\r')
                    record.chop(1);
                return too_long ? Too_Long : Record;
            }
            if (!too_long)
                record += '\n';
        }
    }

  private:
    QFile& File;
    int64_t Max;
    QByteArray Buffer;
    qsizetype Pos = 0;
    int64_t Line = 1;
    bool Partial = false;
};

// The writers' columns, with the address that `talvo watch` adds or without.
bool Is_Header(const std::vector<QByteArray>& fields, std::span<const char* const> header) {
    const std::size_t n = header.size();
    // The extra column is accepted only in last place. Read then holds every row to the field
    // count of the form that matched.
    if (fields.size() != n && !(fields.size() == n + 1 && fields.back() == Address_Column))
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (fields[i] != header[i])
            return false;
    return true;
}

bool Parse_Int(QByteArrayView text, int64_t& out) {
    bool ok = false;
    out = text.toLongLong(&ok);
    return ok;
}

// "12" or "12.345" seconds, in milliseconds.
bool Parse_Seconds(QByteArrayView text, int64_t& ms) {
    const qsizetype dot = text.indexOf('.');
    int64_t whole = 0, fraction = 0;
    if (!Parse_Int(dot < 0 ? text : text.first(dot), whole) || whole < 0)
        return false;
    if (dot >= 0) {
        const QByteArrayView digits = text.sliced(dot + 1);
        // Parse_Int takes a sign, so the minus has to be refused here, or "1.-5" would pass with a
        // fraction below zero.
        if (digits.isEmpty() || digits.size() > 3 || !Parse_Int(digits, fraction) || digits.startsWith('-'))
            return false;
        // Scales the digits to thousandths: "12.5" multiplies 5 by ten twice, giving 12 * 1000 +
        // 500 = 12500.
        for (qsizetype i = digits.size(); i < 3; ++i)
            fraction *= 10;
    }
    ms = whole * 1000 + fraction;
    return true;
}

} // namespace

// Needs at least 20 bytes, 19 for date and time and one for the zone, which keeps the fixed
// positions below within the text. out is written only on success.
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
        // The first digit is worth 100 ms, so ".25" gives 200 + 50. From the fourth digit on the
        // scale is 0, and further digits are read but add nothing.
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
        // The offset must be exactly the last six characters, which also makes the reads up to
        // q[5] valid.
        if (end - q != 6 || (q[0] != '+' && q[0] != '-') || q[3] != ':')
            return false;
        int oh, om;
        if (!Digits(q + 1, 2, oh) || !Digits(q + 4, 2, om) || oh > 23 || om > 59)
            return false;
        offset = (oh * 60 + om) * 60 * (q[0] == '-' ? -1 : 1);
        q += 6;
    }
    if (q != end)
        return false;
    const int64_t seconds = Days_From_Civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                            h * 3600 + mi * 60 + s;
    // The written clock is ahead of UTC by the offset, so the offset is taken away: 14:07:09+01:00
    // is 13:07:09 UTC.
    out = (seconds - offset) * 1000 + ms;
    return true;
}

bool Parse_Iso_Time(const QString& text, Epoch& out) {
    // Kept in a named variable because the parser works on pointers into these bytes.
    const QByteArray bytes = text.toLatin1();
    return Parse_Iso_Time(bytes.constData(), bytes.constData() + bytes.size(), out);
}

// What the collector remembers between rows and files: the maps lead from a controller or address
// to its index in Set, and the last values spare most rows the conversion to QString and the
// lookup.
struct Log_Collector::Seen {
    std::unordered_map<QString, int> Machines;
    // The last row's controller and name bytes and their machine: a file is mostly one machine.
    QByteArray Last_Controller, Last_Name;
    int Last_Machine = -1;
    // The same for the addresses of `talvo watch`'s state logs.
    std::unordered_map<QString, int> Addresses;
    QByteArray Last_Address;
    int Last_Address_Index = -1;
    // True while Set is in the order Rows promises. Appending a row clears it; an empty set counts
    // as sorted.
    bool Sorted = true;
};

Log_Collector::Log_Collector(Read_Options options) : Options(options), Rows_Seen(std::make_unique<Seen>()) {}

// Defined here, where Seen is complete: the header only declares it, and unique_ptr needs the full
// type to delete it.
Log_Collector::~Log_Collector() = default;

// The controller alone identifies a machine. The name is compared in the shortcut too, so that a
// changed name takes the long way and is stored; an empty name never replaces a known one.
int Log_Collector::Machine_Index(const QByteArray& controller, const QByteArray& name) {
    Seen& seen = *Rows_Seen;
    if (seen.Last_Machine >= 0 && controller == seen.Last_Controller && name == seen.Last_Name)
        return seen.Last_Machine;
    const QString key = QString::fromUtf8(controller);
    const QString text = QString::fromUtf8(name);
    // The index is the size before the push_back below, so it is right exactly when the machine is
    // new; for a known one emplace leaves the map's value alone.
    auto [it, added] = seen.Machines.emplace(key, static_cast<int>(Set.Machines.size()));
    if (added)
        Set.Machines.push_back({key, text});
    else if (!text.isEmpty())
        Set.Machines[static_cast<std::size_t>(it->second)].Name = text;
    seen.Last_Controller = controller;
    seen.Last_Name = name;
    seen.Last_Machine = it->second;
    return it->second;
}

// Address indices stay fixed once given, as Rows reorders only machines, so the remembered one
// stays valid after it.
int Log_Collector::Address_Index(const QByteArray& address) {
    Seen& seen = *Rows_Seen;
    if (address.isEmpty())
        return -1;
    if (seen.Last_Address_Index >= 0 && address == seen.Last_Address)
        return seen.Last_Address_Index;
    const QString text = QString::fromUtf8(address);
    auto [it, added] = seen.Addresses.emplace(text, static_cast<int>(Set.Addresses.size()));
    if (added)
        Set.Addresses.push_back(text);
    seen.Last_Address = address;
    seen.Last_Address_Index = it->second;
    return it->second;
}

void Log_Collector::Order_Machines() {
    std::vector<int> order(Set.Machines.size());
    std::iota(order.begin(), order.end(), 0);
    auto key = [&](int i) -> const QString& {
        const Machine& m = Set.Machines[static_cast<std::size_t>(i)];
        return m.Name.isEmpty() ? m.Controller : m.Name;
    };
    // Controllers are unique, so they settle equal names and the order does not depend on which
    // file was read first.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int by_name = key(a).compare(key(b), Qt::CaseInsensitive);
        if (by_name != 0)
            return by_name < 0;
        return Set.Machines[static_cast<std::size_t>(a)].Controller <
               Set.Machines[static_cast<std::size_t>(b)].Controller;
    });
    std::vector<int> new_index(order.size());
    std::vector<Machine> machines;
    machines.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Inverts the order: for machines named C, A, B, order is {1, 2, 0}, so old index 1
        // becomes 0, 2 becomes 1 and 0 becomes 2.
        new_index[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        machines.push_back(std::move(Set.Machines[static_cast<std::size_t>(order[i])]));
    }
    Set.Machines = std::move(machines);
    auto renumber = [&](int& m) { m = new_index[static_cast<std::size_t>(m)]; };
    for (State_Row& r : Set.States)
        renumber(r.Machine);
    for (Job_Row& r : Set.Jobs)
        renumber(r.Machine);
    // Files read later find their machines under the new numbers.
    for (auto& [controller, index] : Rows_Seen->Machines)
        renumber(index);
    // The remembered index is an old number; without this the next row of the same machine could
    // land on another one.
    Rows_Seen->Last_Machine = -1;
}

// Returns the collector's own set, which a later Read or Rows can change. Machines are numbered
// anew first because the sort keys below begin with the machine index.
const Log_Set& Log_Collector::Rows() {
    if (Rows_Seen->Sorted)
        return Set;
    Order_Machines();
    // A row read twice (a file given twice, or files that overlap) counts once.
    auto state_key = [](const State_Row& r) {
        // The address is left out, so the same interval logged with and without one counts once.
        // Open comes last, putting an ended row before an open one that is otherwise equal.
        return std::tie(r.Machine, r.Start, r.End, r.State, r.Alarm_Code, r.Open);
    };
    std::sort(Set.States.begin(), Set.States.end(),
              [&](const State_Row& a, const State_Row& b) { return state_key(a) < state_key(b); });
    Set.States.erase(
        std::unique(Set.States.begin(), Set.States.end(),
                    [&](const State_Row& a, const State_Row& b) { return state_key(a) == state_key(b); }),
        Set.States.end());
    Settle_Open_Intervals();
    // Jobs After tells apart jobs that ended in the same second with the same job time.
    auto job_key = [](const Job_Row& r) {
        return std::tie(r.Machine, r.End, r.Jobs_After, r.Outcome, r.Start, r.Job_Time, r.Count);
    };
    std::sort(Set.Jobs.begin(), Set.Jobs.end(),
              [&](const Job_Row& a, const Job_Row& b) { return job_key(a) < job_key(b); });
    Set.Jobs.erase(std::unique(Set.Jobs.begin(), Set.Jobs.end(),
                               [&](const Job_Row& a, const Job_Row& b) { return job_key(a) == job_key(b); }),
                   Set.Jobs.end());
    Rows_Seen->Sorted = true;
    return Set;
}

void Log_Collector::Settle_Open_Intervals() {
    // Rows are in (machine, start, end) order. Of one interval's rows (same start and state) a
    // later one replaces an open one, and an open one adds nothing to a row that ended it.
    std::vector<State_Row> kept;
    kept.reserve(Set.States.size());
    for (const State_Row& r : Set.States) {
        State_Row* last = kept.empty() ? nullptr : &kept.back();
        // Open rows 0 to 60 and 0 to 120 followed by an ended row 0 to 150 leave just the last. An
        // ended row 0 to 60 followed by an open one 0 to 90 stays as it is. Two ended rows with
        // different ends are both kept.
        if (last && last->Machine == r.Machine && last->Start == r.Start && last->State == r.State &&
            last->Alarm_Code == r.Alarm_Code && (last->Open || r.Open)) {
            if (last->Open)
                *last = r;
            continue;
        }
        kept.push_back(r);
    }
    Set.States = std::move(kept);
    // Rows can run again after more files, so what an earlier run found is cleared first.
    for (Machine& m : Set.Machines)
        m.Open_State.reset();
    // A machine's last state is open when its latest-ending row is an open one.
    std::vector<Epoch> last_end(Set.Machines.size(), INT64_MIN);
    for (const State_Row& r : Set.States) {
        Machine& m = Set.Machines[static_cast<std::size_t>(r.Machine)];
        Epoch& last = last_end[static_cast<std::size_t>(r.Machine)];
        // On equal ends the later row in the order wins. The other Open_ fields are filled for
        // ended rows too, so Open_State has to be looked at first.
        if (r.End < last)
            continue;
        last = r.End;
        m.Open_State = r.Open ? std::optional(r.State) : std::nullopt;
        m.Open_Alarm_Code = r.Alarm_Code;
        m.Open_Since = r.Start;
        m.Open_Until = r.End;
    }
}

bool Log_Collector::Read(const QString& path, Log_Kind kind,
                         const std::function<void(const Log_Problem&)>& report) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report({path, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()), true});
        return false;
    }
    const bool states = kind == Log_Kind::States;
    const QString what = states ? QStringLiteral("state log") : QStringLiteral("job log");
    Record_Reader reader(file, Options.Max_Record_Bytes);
    QByteArray record;
    int64_t line = 0;
    std::vector<QByteArray> f;
    // The header is read with the giving-up option, so a file of another kind is refused after
    // little reading.
    auto result = reader.Next(record, line, true);
    if (result == Record_Reader::End)
        return true; // an empty log holds nothing
    if (result != Record_Reader::Record || record.contains('\0') || !Split_Record(record, f) ||
        !(states ? Is_Header(f, State_Log_Columns) : Is_Header(f, Job_Log_Columns))) {
        report({path, 1,
                QStringLiteral("is not a TALVO Link %1 (its first line is not the log's header)").arg(what),
                true});
        return false;
    }
    // Tells later whether the file has the address column.
    const std::size_t columns = f.size();
    auto damaged = [&](const QString& why) { report({path, line, why, false}); };
    while ((result = reader.Next(record, line)) != Record_Reader::End) {
        if (result == Record_Reader::Too_Long) {
            damaged(QStringLiteral("damaged row (longer than any row of a log), skipped"));
            continue;
        }
        if (record.isEmpty())
            continue;
        // The field count is checked before any field is used, which makes the fixed indices below
        // valid.
        if (record.contains('\0') || !Split_Record(record, f) || f.size() != columns) {
            damaged(QStringLiteral("damaged row (not %1 fields), skipped").arg(columns));
            continue;
        }
        // Both kinds of log begin with start, end, machine name and controller.
        Epoch start = 0, end = 0;
        // A job that started and ended between two statuses has only its end.
        const bool no_start = !states && f[0].isEmpty();
        // The end is parsed first because a job without a start takes it over as its start.
        if (!Parse_Iso_Time(f[1].constData(), f[1].constData() + f[1].size(), end) ||
            !(no_start ? (start = end, true)
                       : Parse_Iso_Time(f[0].constData(), f[0].constData() + f[0].size(), start)) ||
            end < start) {
            damaged(QStringLiteral(
                "damaged row (start or end is not a time, or ends before it starts), skipped"));
            continue;
        }
        // Allows a minute for clocks that differ a little: a row ending 30 s after Now is kept,
        // one ending 90 s after is not.
        if (end > Options.Now + 60000) {
            damaged(QStringLiteral("row from the future (ends %1), skipped").arg(QString::fromLatin1(f[1])));
            continue;
        }
        if (start < 0) {
            // No controller ran before 1970: a clock that was never set, or a damaged row.
            damaged(QStringLiteral("row dated before 1970 (starts %1), skipped")
                        .arg(QString::fromLatin1(no_start ? f[1] : f[0])));
            continue;
        }
        if (f[3].isEmpty()) {
            damaged(QStringLiteral("damaged row (no controller), skipped"));
            continue;
        }
        if (states) {
            State_Row row;
            // A view, so cutting off the 7 characters of " (open)" leaves f[4] whole for the
            // message below.
            QByteArrayView s = f[4];
            if (s.endsWith(" (open)")) {
                row.Open = true;
                s.chop(7);
            }
            int64_t ms = 0;
            // Must agree to the millisecond: a row from 10:00:00 to 10:00:12.345 needs "12.345".
            if (!Parse_Seconds(f[5], ms) || ms != end - start) {
                damaged(
                    QStringLiteral("damaged row (seconds %1 do not match start and end, %2 s apart), skipped")
                        .arg(QString::fromLatin1(f[5]))
                        .arg(static_cast<double>(end - start) / 1000.0, 0, 'f', 3));
                continue;
            }
            // An alarm's row carries its code.
            if (const auto a = Parse_Activity_Log_Name(s); a && *a != Machine_Activity::Alarm)
                row.State = *a;
            else if (int64_t code = 0;
                     s.startsWith("alarm ") && Parse_Int(s.sliced(6), code) && code >= 0 && code < 255) {
                row.State = Machine_Activity::Alarm;
                row.Alarm_Code = static_cast<int>(code);
            } else {
                damaged(
                    QStringLiteral("damaged row (unknown state '%1'), skipped").arg(QString::fromUtf8(f[4])));
                continue;
            }
            // Looked up only after every check has passed, so a damaged row adds no machine to the
            // set.
            row.Machine = Machine_Index(f[3], f[2]);
            if (columns > State_Log_Columns.size())
                row.Address = Address_Index(f[7]);
            row.Start = start;
            row.End = end;
            Set.States.push_back(row);
            Rows_Seen->Sorted = false;
        } else {
            const QByteArray& r = f[6];
            Job_Row row;
            // An empty job time is allowed and leaves the -1 that stands for none.
            if (!Parse_Int(f[7], row.Jobs_After) ||
                (!f[5].isEmpty() && (!Parse_Int(f[5], row.Job_Time) || row.Job_Time < 0))) {
                damaged(QStringLiteral("damaged row (job time or jobs is not a number), skipped"));
                continue;
            }
            if (row.Job_Time > Longest_Job_Seconds) {
                damaged(QStringLiteral("damaged row (job time %1 s is longer than a year), skipped")
                            .arg(row.Job_Time));
                continue;
            }
            // A reset, or a counter set to a value no run of jobs reaches: no job.
            if (r == "reset" || r == "counter set")
                continue;
            if (r == "done")
                row.Outcome = Job_Row::Done;
            else if (r == "stopped")
                row.Outcome = Job_Row::Stopped;
            else if (r.startsWith("alarm "))
                row.Outcome = Job_Row::Alarm;
            else if (r.startsWith("unobserved ")) {
                // Jobs that ended while nobody watched: done, without job times.
                if (!Parse_Int(r.sliced(11), row.Count) || row.Count < 1 ||
                    row.Count > Most_Unobserved_Jobs) {
                    damaged(QStringLiteral("damaged row (not a number of jobs in '%1'), skipped")
                                .arg(QString::fromUtf8(r)));
                    continue;
                }
                row.Job_Time = -1;
            } else {
                damaged(
                    QStringLiteral("damaged row (unknown result '%1'), skipped").arg(QString::fromUtf8(r)));
                continue;
            }
            if (row.Outcome == Job_Row::Alarm) {
                // "alarm 5 SPINDLE ALARM": the text of the code, for the report's alarm lines.
                const QList<QByteArray> parts = r.split(' ');
                int64_t code = 0;
                // For "alarm 5 SPINDLE ALARM" the text starts at 7 + 1 = 8, past the word, the
                // code and both spaces. A plain "alarm 5" has two parts and adds no text, but its
                // row is still kept.
                if (parts.size() > 2 && Parse_Int(parts[1], code) && code >= INT32_MIN && code <= INT32_MAX)
                    Set.Alarm_Texts.emplace(static_cast<int>(code),
                                            QString::fromUtf8(r.mid(7 + parts[1].size())));
            }
            row.Machine = Machine_Index(f[3], f[2]);
            row.Start = start;
            row.End = end;
            Set.Jobs.push_back(row);
            Rows_Seen->Sorted = false;
        }
    }
    // A failed read looks like the end of the file to the reader, so it is checked here. Rows
    // taken before the failure stay in the set.
    if (file.error() != QFileDevice::NoError) {
        report({path, line, QStringLiteral("read failed: %1").arg(file.errorString()), true});
        return false;
    }
    return true;
}

} // namespace talvo::logs
