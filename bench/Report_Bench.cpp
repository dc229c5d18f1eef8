// talvo report over a year of logs for ten machines (about 200 state changes a machine a day, a
// job row for each machining interval), by week: wall time and peak memory of the process
// (Linux). Prints the figures next to the targets (2 s, 200 MB).
// --wide: the HTML report of one day for 5 000, 20 000 and 200 000 machines, and of a job log
// with 100 000 distinct alarm codes: time should grow with the rows, not their square.
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/Bench_Support.h"

using namespace talvo::bench;

namespace {

// Writes one machine's state and job logs for the year; returns the number of state rows.
long Write_Year(const QString& states_path, const QString& jobs_path, int machine) {
    QFile states(states_path), jobs(jobs_path);
    if (!states.open(QIODevice::WriteOnly) || !jobs.open(QIODevice::WriteOnly))
        return 0;
    states.write("Start,End,Machine,Controller,State,Seconds,Program\r\n");
    jobs.write("Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\n");
    QRandomGenerator random(static_cast<quint32>(machine + 1));
    const QByteArray name = "Mill " + QByteArray::number(machine);
    const QByteArray controller = "K4-" + QByteArray::number(1000 + machine);
    const char* kinds[] = {"machining", "stopped",     "machining", "stopped",
                           "alarm 5",   "tool_change", "offline"};
    // The year up to this morning: rows from the future would be skipped.
    QDateTime t(QDate::currentDate().addDays(-365), QTime(0, 0), Qt::LocalTime);
    const QDateTime end = t.addDays(365);
    long rows = 0, count = 0;
    QByteArray out, job_out;
    while (t < end) {
        // 200 changes a day: intervals of 432 s on average.
        const qint64 ms = 100000 + random.bounded(664000);
        const QDateTime next = t.addMSecs(ms);
        const char* kind = kinds[random.bounded(7)];
        const bool machining = kind[0] == 'm';
        const QByteArray a = t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
        const QByteArray b =
            next.toOffsetFromUtc(next.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
        out += a + ',' + b + ',' + name + ',' + controller + ',' + kind + ',' +
               QByteArray::number(ms / 1000) + '.' + QByteArray::number(ms % 1000).rightJustified(3, '0') +
               ',' + (machining ? "P.NC" : "") + "\r\n";
        if (machining)
            job_out += a + ',' + b + ',' + name + ',' + controller + ",P.NC," +
                       QByteArray::number(ms / 1000) + ",done," + QByteArray::number(++count) + "\r\n";
        ++rows;
        t = next;
        if (out.size() > (1 << 20)) {
            states.write(out);
            jobs.write(job_out);
            out.clear();
            job_out.clear();
        }
    }
    states.write(out);
    jobs.write(job_out);
    return rows;
}

struct Run {
    double Seconds = 0;
    double Peak_Mb = 0;
    int Exit = -1;
};

// Runs talvo with args, its output into folder; waited for by hand, to read the child's own
// peak memory.
Run Run_Talvo(const QString& talvo, const QStringList& args, const QDir& dir) {
    Run out;
    const auto start = Steady::now();
    QProcess p;
    p.setStandardOutputFile(dir.filePath(QStringLiteral("out")));
    p.setStandardErrorFile(dir.filePath(QStringLiteral("errors")));
    p.start(talvo, args);
    if (!p.waitForStarted()) {
        std::printf("cannot start %s\n", qPrintable(talvo));
        return out;
    }
    const pid_t pid = static_cast<pid_t>(p.processId());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.Seconds = Seconds_Since(start);
    p.waitForFinished(1000);
    out.Peak_Mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    out.Exit = WEXITSTATUS(status);
    return out;
}

// Opens path for writing with its header; rows then begin with the times of one hour of day.
bool Start_Log(QFile& f, const QByteArray& header, QByteArray& times) {
    const QString day = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    times = (day + QStringLiteral("T08:00:00Z,") + day + QStringLiteral("T09:00:00Z,")).toLatin1();
    return f.open(QIODevice::WriteOnly) && f.write(header) == header.size();
}

int Wide(const QString& talvo, const QDir& dir) {
    QByteArray times;
    for (int machines : {5000, 20000, 200000}) {
        const QString path = dir.filePath(QStringLiteral("wide.csv"));
        QFile f(path);
        if (!Start_Log(f, "Start,End,Machine,Controller,State,Seconds,Program\r\n", times))
            return 1;
        for (int m = 0; m < machines; ++m)
            f.write(times + "Mill " + QByteArray::number(m) + ",K4-" + QByteArray::number(m) +
                    ",machining,3600,\r\n");
        f.close();
        const Run r = Run_Talvo(talvo, {"report", "--states", path, "--format", "html"}, dir);
        std::printf("html, %6d machines: %.2f s, peak %.1f MB, exit %d\n", machines, r.Seconds, r.Peak_Mb,
                    r.Exit);
    }
    const QString jobs = dir.filePath(QStringLiteral("alarms.csv"));
    QFile f(jobs);
    if (!Start_Log(f, "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\n", times))
        return 1;
    for (int code = 0; code < 100000; ++code)
        f.write(times + "Mill,K4-1,A.NC,3600,alarm " + QByteArray::number(1000 + code) + " TEXT " +
                QByteArray::number(code) + ',' + QByteArray::number(code + 1) + "\r\n");
    f.close();
    for (const char* format : {"text", "html"}) {
        const Run r =
            Run_Talvo(talvo, {"report", "--jobs", jobs, "--format", QString::fromLatin1(format)}, dir);
        std::printf("%-4s, 100000 alarm codes: %.2f s, peak %.1f MB, exit %d\n", format, r.Seconds, r.Peak_Mb,
                    r.Exit);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString talvo = QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/talvo");
    const bool wide = argc > 1 && QByteArray(argv[1]) == "--wide";
    // A folder named on the command line keeps the logs (for profiling the report on them).
    QTemporaryDir temporary;
    const QString folder =
        argc > (wide ? 2 : 1) ? QString::fromLocal8Bit(argv[wide ? 2 : 1]) : temporary.path();
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return 1;
    if (wide)
        return Wide(talvo, dir);
    QStringList args = {QStringLiteral("report"), QStringLiteral("--by"), QStringLiteral("week")};
    long rows = 0;
    for (int m = 0; m < 10; ++m) {
        const QString s = dir.filePath(QStringLiteral("states%1.csv").arg(m));
        const QString j = dir.filePath(QStringLiteral("jobs%1.csv").arg(m));
        rows += Write_Year(s, j, m);
        args << QStringLiteral("--states") << s << QStringLiteral("--jobs") << j;
    }
    std::printf("a year of logs for 10 machines: %ld state rows\n", rows);
    for (const char* format : {"text", "html"}) {
        QStringList run = args;
        run << QStringLiteral("--format") << QString::fromLatin1(format);
        for (int i = 0; i < 3; ++i) {
            const Run r = Run_Talvo(talvo, run, dir);
            std::printf("report by week, %-4s: %.2f s, peak %.1f MB (targets 2 s, 200 MB), exit %d\n", format,
                        r.Seconds, r.Peak_Mb, r.Exit);
        }
    }
    return 0;
}
