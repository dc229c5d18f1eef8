// The job log's CSV text and its file: quoting, rows, header once, appends only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "monitor/Job_Log.h"

using namespace talvo;

namespace {

// The times and Job_Time agree: 14:00:00 to 14:07:09 is 7 * 60 + 9 = 429 s. Result keeps its
// default, which the rows show as "done". The expected rows of several tests spell these values
// out, so a change here must be made there too.
Machine_Event Finished_Job() {
    Machine_Event e;
    e.Kind = Event_Kind::Job_Finished;
    e.Job_Start = QDateTime(QDate(2026, 3, 5), QTime(14, 0, 0), Qt::OffsetFromUTC, 3600);
    e.Time = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3600);
    e.Controller = QStringLiteral("K4-1234");
    e.File_Name = QStringLiteral("BRACKET.NC");
    e.Job_Time = 429;
    e.Job_Count = 13;
    return e;
}

// A file that cannot be opened reads as "<missing>", so a comparison shows it apart from a file
// that is there but empty.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Linux/POSIX only: a file size limit on this process for its life, so that a write past it is
// cut short as on a full disk (EFBIG instead of the signal).
class File_Size_Limit {
  public:
    // The signal is ignored before the limit drops, because its default action would end the test
    // process. The limit holds for every file this process writes, a redirected test output
    // included, so keep the object's scope short.
    explicit File_Size_Limit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Before);
        Old_Handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Before;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, but could not raise a lowered hard limit back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the old limit returns first, so that the old signal handling is never in
    // force together with the small limit.
    ~File_Size_Limit() {
        setrlimit(RLIMIT_FSIZE, &Before);
        std::signal(SIGXFSZ, Old_Handler);
    }

  private:
    rlimit Before{};
    void (*Old_Handler)(int) = nullptr;
};

} // namespace

// A comma, a double quote, a line feed or a carriage return calls for quotes, and a quote inside
// is doubled. Spaces at the ends, letters outside ASCII and an empty text do not.
TEST(Job_Log_Test, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const std::vector<std::pair<QString, QString>> cases{
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {QString::fromUtf8("Fräse 2"), QString::fromUtf8("Fräse 2")},
        {" spaced ", " spaced "},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Csv_Field(in), out) << in.toStdString();
}

// What a CSV reader gives for one field: quotes taken away, then our apostrophe.
QString Read_Back(const QString& field) {
    QString text = field;
    if (text.startsWith(QLatin1Char('"'))) {
        // The outer quotes go before the doubled ones are halved. The other way round, a field of
        // four quotes, which stands for a single quote, would shrink to two and then to nothing.
        text = text.mid(1, text.size() - 2);
        text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    QByteArray bytes = text.toUtf8();
    Csv_Cell_Decode(bytes);
    return QString::fromUtf8(bytes);
}

// Each text is checked both as written and as read back. For example =a,b is written as "'=a,b" in
// quotes; Read_Back strips the quotes, then the apostrophe, and has =a,b again. A sign alone is
// not enough to tell: -5 is a number and stays bare, while -2+3 is marked.
TEST(Job_Log_Test, TextsASpreadsheetWouldRunGetAnApostropheAndReadBackAsThemselves) {
    const std::vector<std::pair<QString, QString>> cases{
        {"=HYPERLINK(\"http://e/\",\"x\")", "\"'=HYPERLINK(\"\"http://e/\"\",\"\"x\"\")\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"+1+2", "\"'+1+2\""},
        {"-2+3", "\"'-2+3\""},
        {"\tTAB", "\"'\tTAB\""},
        {"\rCR", "\"'\rCR\""},
        {"=a,b", "\"'=a,b\""},
        {"-", "\"'-\""},
        // Apostrophes already before a sign get one more, so that reading takes exactly one away.
        {"'=x", "\"''=x\""},
        {"''-5", "\"'''-5\""},
        {"'-5", "\"''-5\""},
        // Our own figures, and texts that begin otherwise, stay as they are.
        {"-5", "-5"},
        {"-12.250", "-12.250"},
        {"-1e+20", "-1e+20"},
        {"'quoted'", "'quoted'"},
        {"'", "'"},
        {"a=b", "a=b"},
        {"2026-03-05T14:00:00+01:00", "2026-03-05T14:00:00+01:00"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(Csv_Field(in), out);
        EXPECT_EQ(Read_Back(Csv_Field(in)), in);
    }
    // A job whose file and machine names are formulas.
    Machine_Event job = Finished_Job();
    job.File_Name = QStringLiteral("=cmd|' /C calc'!A0");
    EXPECT_EQ(*Job_Log_Row(job, "@Mill"), "2026-03-05T14:00:00+01:00,2026-03-05T14:07:09+01:00,\"'@Mill\","
                                          "K4-1234,\"'=cmd|' /C calc'!A0\",429,done,13\r\n");
}

TEST(Job_Log_Test, RowsForEachResultAndTheReset) {
    Machine_Event job = Finished_Job();
    const QString tail = QStringLiteral(",K4-1234,BRACKET.NC,429,");
    EXPECT_EQ(*Job_Log_Row(job, "Mill 3"),
              "2026-03-05T14:00:00+01:00,2026-03-05T14:07:09+01:00,Mill 3" + tail + "done,13\r\n");
    job.Result = Job_Result::Stopped;
    // The line feed in the machine name stays inside the quotes, so this one row covers two lines
    // of the file.
    EXPECT_EQ(*Job_Log_Row(job, "Mill, \"big\"\nhall"),
              "2026-03-05T14:00:00+01:00,2026-03-05T14:07:09+01:00,\"Mill, \"\"big\"\"\nhall\"" + tail +
                  "stopped,13\r\n");
    job.Result = Job_Result::Alarm;
    job.Alarm_Code = 9;
    job.Alarm_Text = QStringLiteral("Z HARD LIMIT ALARM");
    EXPECT_TRUE(Job_Log_Row(job, "M")->endsWith(",alarm 9 Z HARD LIMIT ALARM,13\r\n"));
    // Without a text the result ends right after the code, with no space left behind.
    job.Alarm_Code = 6;
    job.Alarm_Text.clear();
    EXPECT_TRUE(Job_Log_Row(job, "M")->endsWith(",alarm 6,13\r\n"));

    Machine_Event reset;
    reset.Kind = Event_Kind::Job_Count_Reset;
    // The offset is -16200 s, which must come out as -04:30: the sign covers the half hour as
    // well.
    reset.Time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -(4 * 3600 + 30 * 60));
    reset.Controller = QStringLiteral("K5-7000");
    reset.Job_Count = 0;
    // A reset has no job start, so its own time fills both time columns, while program and job
    // time stay empty.
    EXPECT_EQ(*Job_Log_Row(reset, "M"),
              "2026-01-02T03:04:05-04:30,2026-01-02T03:04:05-04:30,M,K5-7000,,,reset,0\r\n");

    Machine_Event alarm;
    alarm.Kind = Event_Kind::Alarm_Raised;
    EXPECT_FALSE(Job_Log_Row(alarm, "M"));
}

TEST(Job_Log_Test, HeaderOnceThenAppendsOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Job_Log_File_Name);
    Csv_Log_File log(path, Job_Log_Header());
    ASSERT_TRUE(log.Append("a,1\r\n"));
    ASSERT_TRUE(Csv_Log_File(path, Job_Log_Header()).Append("b,2\r\n")); // a second writer, e.g. the next run
    EXPECT_EQ(Read(path),
              "Start,End,Machine,Controller,Program,Job Time (s),Result,Jobs After\r\na,1\r\nb,2\r\n");

    // A file that exists with content is never rewritten, even one without our header.
    const QString other = dir.filePath("kept.csv");
    {
        // The inner block closes the file, so its bytes are written out before Append looks at it.
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    ASSERT_TRUE(Csv_Log_File(other, Job_Log_Header()).Append("c,3\r\n"));
    EXPECT_EQ(Read(other), "earlier\r\nc,3\r\n");
}

TEST(Job_Log_Test, UnwritableFileFailsAndLeavesNothing) {
    QTemporaryDir dir;
    Csv_Log_File log(dir.filePath("no-such-folder/TALVO_Jobs.csv"), Job_Log_Header());
    EXPECT_FALSE(log.Append("a\r\n"));
    EXPECT_FALSE(log.Error().isEmpty());
}

TEST(Job_Log_Test, WriterReportsTheFirstFailureOnly) {
    QTemporaryDir dir;
    std::vector<QString> failures;
    Job_Log_Writer writer(
        dir.filePath("missing/TALVO_Jobs.csv"), [] { return QStringLiteral("Mill"); },
        [&](const QString& error) { failures.push_back(error); });
    Machine_Event alarm;
    alarm.Kind = Event_Kind::Alarm_Raised;
    EXPECT_TRUE(writer.Write(alarm)); // no row, nothing to fail
    // Both writes fail and return false, but the callback runs for the first alone, hence one
    // entry in failures.
    EXPECT_FALSE(writer.Write(Finished_Job()));
    EXPECT_FALSE(writer.Write(Finished_Job()));
    EXPECT_EQ(failures.size(), 1u);

    Job_Log_Writer good(dir.filePath(Job_Log_File_Name), [] { return QStringLiteral("Mill"); });
    EXPECT_TRUE(good.Write(Finished_Job()));
    EXPECT_TRUE(Read(good.File().Path()).endsWith(",Mill,K4-1234,BRACKET.NC,429,done,13\r\n"));
}

TEST(Job_Log_Test, AShortWriteIsCutBackAndItsRowWaitsForTheNext) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Job_Log_File_Name);
    Csv_Log_File log(path, "H\r\n");
    ASSERT_TRUE(log.Append("a,1\r\n"));
    {
        // The file holds 3 + 5 = 8 bytes, so the limit is 11. The next row has 9 bytes: 3 fit, the
        // write falls short, and the file must be back at 8 bytes afterwards.
        const File_Size_Limit full(static_cast<rlim_t>(Read(path).size()) +
                                   3); // room for 3 bytes of the next row
        EXPECT_FALSE(log.Append("b,22222\r\n"));
        EXPECT_EQ(log.Error(), "File too large"); // the reason, not "Unknown error"
        EXPECT_EQ(Read(path), "H\r\na,1\r\n");
        EXPECT_FALSE(log.Append("c,3\r\n"));
        EXPECT_EQ(Read(path), "H\r\na,1\r\n");
    }
    // The limit ended with the block. The two waiting rows go in ahead of the new one, which
    // Recovery does not count.
    ASSERT_TRUE(log.Append("d,4\r\n"));
    EXPECT_EQ(Read(path), "H\r\na,1\r\nb,22222\r\nc,3\r\nd,4\r\n");
    EXPECT_EQ(log.Recovery(), "2 rows that waited written");
    // Recovery speaks of the latest Append only, so it is empty again once nothing had waited.
    ASSERT_TRUE(log.Append("e,5\r\n"));
    EXPECT_EQ(log.Recovery(), "");
}

// While a directory stands in the file's place nothing can be written; the rows of that spell
// come afterwards in order, the oldest dropped past the bound and counted.
TEST(Job_Log_Test, RowsOfAnOutageAreWrittenInOrderWhenWritingWorksAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(Job_Log_File_Name);
    const QString aside = dir.filePath("aside.csv");
    // With bound 10 all of b, c and d survive. With bound 3 the row e counts as well: it makes
    // four, so b is dropped and c and d are the two reported as written.
    for (const std::size_t bound : {std::size_t(10), std::size_t(3)}) {
        SCOPED_TRACE(bound);
        // The file of the round before must go, or this round would append to its content and
        // write no header.
        QFile::remove(path);
        Csv_Log_File log(path, "H\r\n", bound);
        ASSERT_TRUE(log.Append("a\r\n"));
        ASSERT_TRUE(QFile::rename(path, aside));
        ASSERT_TRUE(QDir().mkdir(path));
        for (const char* row : {"b\r\n", "c\r\n", "d\r\n"})
            EXPECT_FALSE(log.Append(row));
        EXPECT_FALSE(log.Error().isEmpty());
        // The directory has to go first, since QFile::rename does not replace something that
        // already has the new name.
        ASSERT_TRUE(QDir().rmdir(path));
        ASSERT_TRUE(QFile::rename(aside, path));
        ASSERT_TRUE(log.Append("e\r\n"));
        if (bound == 10) {
            EXPECT_EQ(Read(path), "H\r\na\r\nb\r\nc\r\nd\r\ne\r\n");
            EXPECT_EQ(log.Recovery(), "3 rows that waited written");
        } else {
            EXPECT_EQ(Read(path), "H\r\na\r\nc\r\nd\r\ne\r\n");
            EXPECT_EQ(log.Recovery(), "2 rows that waited written, 1 older ones lost (more than 3 waited)");
        }
    }
}
