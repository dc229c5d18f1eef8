// The tool report: file name, exact bytes, centring, the creation line and writing the file.
#include <gtest/gtest.h>

#include <cctype>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tools/Tool_Report.h"

using namespace talvo;

namespace {

// Checks the tool report from its parts to the finished file: name, centred lines, creation time,
// whole text, and the click that writes and opens it. Tool_Report reads the machine name from the
// settings and the serial number and tool count from the status, and its clock, locale, folder and
// opener are passed in, so the tests can fix the expected bytes and count the openings. The file
// is opened only after it has been written completely. A name or folder that cannot be used leads
// to no file and no opening.
const QLocale British(QLocale::English, QLocale::UnitedKingdom);

// Each line ends in CR LF, the last one included.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

// The marker keeps a file that cannot be opened apart from an empty one.
std::string Read_All(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

} // namespace

TEST(Tool_Report, FileNameNamesControllerAndMachine) {
    EXPECT_EQ(Tool_Report_File_Name(false, 1234, "Mill"), "TALVO Tools - K4-1234 - Mill.txt");
    // An empty machine name takes its separator with it, so no " - " is left before the extension.
    EXPECT_EQ(Tool_Report_File_Name(true, 7000, ""), "TALVO Tools - K5-7000.txt");
    EXPECT_EQ(Tool_Report_File_Name(false, -12, "My Mill?"), "TALVO Tools - K4--12 - My Mill?.txt");
    // Three dots are an ordinary name, unlike "." and "..", and the extension adds the fourth dot.
    EXPECT_EQ(Tool_Report_File_Name(false, 1, "..."), "TALVO Tools - K4-1 - ....txt");
    EXPECT_EQ(Tool_Report_File_Name(false, 1, "a.b"), "TALVO Tools - K4-1 - a.b.txt");
    // Names that could put the file somewhere other than the working folder get none.
    for (const std::string& bad : std::vector<std::string>{"/", "a/b", "../x", "..\\x", "C:\\Reports", ".",
                                                           "..", std::string("a\0b", 3)})
        EXPECT_EQ(Tool_Report_File_Name(false, 1, bad), std::nullopt) << bad;
}

TEST(Tool_Report, CentringRoundsHalvesToEven) {
    // The indent is 34.5 less half the length, rounded to even, plus 2, and at least 1. For "Tools
    // Data for Machine: Mill", 28 characters, that is 34.5 - 14 = 20.5, rounded to 20, so 22
    // spaces.
    const std::pair<std::string, std::size_t> cases[] = {
        {"Tools Data for Machine: Mill", 22},    // 20.5 → 20
        {"Tools Data for Machine: MY Mill", 21}, // 19
        {"TALVO Serial No: K5-7000", 24},        // 22.5 → 22
        {std::string(70, 'x'), 2},               // −0.5 → 0
        {std::string(71, 'x'), 1},               // −1
        {std::string(72, 'x'), 1},               // −1.5 → −2, but never fewer than one space
        {std::string(150, 'x'), 1},
        {"", 36}, // 34.5 → 34
    };
    for (const auto& [text, spaces] : cases)
        EXPECT_EQ(Centred_Report_Line(text), std::string(spaces, ' ') + text) << text.size();
}

TEST(Tool_Report, CreationTimeUsesTheRegionalFormats) {
    EXPECT_EQ(Report_Date_Time_Text({16, 58, 3, 14, 12, 2025}, British), "14/12/2025 16:58:03");
    // At exactly midnight the time is left out; one second later it is there again.
    EXPECT_EQ(Report_Date_Time_Text({0, 0, 0, 1, 1, 2026}, British), "01/01/2026");
    EXPECT_EQ(Report_Date_Time_Text({0, 0, 1, 1, 1, 2026}, British), "01/01/2026 00:00:01");
    // Another region's order and clock, and no time zone.
    const QString us =
        Report_Date_Time_Text({16, 58, 3, 14, 12, 2025}, QLocale(QLocale::English, QLocale::UnitedStates));
    // The pattern leaves the digits of the year and the blank before PM open, since both come from
    // Qt's locale data.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^12/14/(20)?25 4:58:03\\sPM$")).match(us).hasMatch())
        << us.toStdString();
}

TEST(Tool_Report, K4ReportBytes) {
    Tools_Data_Table tools;
    tools.Set_Tool_Name(0, "FLAT 6MM");
    // An empty name means the slot was read and holds nothing, so its line is left out. A slot
    // never read holds "-" and keeps its line.
    tools.Set_Tool_Name(3, "");
    tools.Set_Tool_Name(10, "BALL 4MM");
    tools.Set_Tool_Name(31, std::string("V\0BIT", 5));
    // Index 32 is the first one beyond a count of 32, so this name must not reach the report.
    tools.Set_Tool_Name(32, "NOT A K4 TOOL");
    const Tool_Report_Heading heading{"Mill", false, 1234, 32, "14/12/2025 16:58:03"};

    std::vector<std::string> expected = {
        std::string(76, '-'),
        std::string(22, ' ') + "Tools Data for Machine: Mill",
        std::string(24, ' ') + "TALVO Serial No: K4-1234", // 22.5 → 22, + 2
        std::string(21, ' ') + "Created on: 14/12/2025 16:58:03",
        std::string(76, '-'),
        " ",
        "TOOL NO.     TOOL NAME",
        "========     ==============================",
        "   0         FLAT 6MM",
        "   1         -",
        "   2         -",
        // tool 3 came back empty: no line
        "   4         -",
        "   5         -",
        "   6         -",
        "   7         -",
        "   8         -",
        "   9         -",
        "   10        BALL 4MM",
    };
    // Names start in column 13 whatever the number's width: 3 spaces, 1 digit and 9 spaces, or 3,
    // 2 and 8.
    for (int i = 11; i <= 30; ++i)
        expected.push_back("   " + std::to_string(i) + "        -");
    // 18 is 3 spaces, 2 digits, 8 spaces and the 5 bytes of the name. The report keeps the zero
    // byte, which a literal without a length would lose along with the rest.
    expected.push_back(std::string("   31        V\0BIT", 18));
    expected.insert(expected.end(), {" ", " ", std::string(25, ' ') + "-- MAKE WITH TALVO --"});

    EXPECT_EQ(Tool_Report_Text(heading, tools), Join(expected));
}

TEST(Tool_Report, K5ReportWithoutMachineName) {
    Tools_Data_Table tools;
    for (int i = 0; i < 100; ++i)
        tools.Set_Tool_Name(i, "N" + std::to_string(i));
    const std::string text = Tool_Report_Text({"", true, 7000, 100, "x"}, tools);
    // Without a machine name the first heading is a fixed text instead of "Tools Data for
    // Machine:".
    const std::string head = std::string(76, '-') + "\r\n" + std::string(31, ' ') + "TOOLS DATA\r\n" +
                             std::string(24, ' ') + "TALVO Serial No: K5-7000\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The step from 9 to 10 is where the padding shrinks by one space.
    EXPECT_NE(text.find("\r\n   9         N9\r\n   10        N10\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n   99        N99\r\n \r\n"), std::string::npos);
    // Tool lines: three spaces, then the number.
    std::size_t lines = 0;
    // A match begins at the CR, so at + 5 is the first character after the line break and three
    // spaces. Centred headings match as well, but have another space there and are not counted.
    for (std::size_t at = text.find("\r\n   "); at != std::string::npos; at = text.find("\r\n   ", at + 1))
        lines += std::isdigit(static_cast<unsigned char>(text[at + 5])) ? 1 : 0;
    EXPECT_EQ(lines, 100u);
}

TEST(Tool_Report, WrittenOverTheOldReportAndOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings_File settings(dir.filePath("TALVO_Link.dat"));
    settings.Settings.Set_Machine_Name("Mill");
    TALVO_Status_Structure status;
    status.Serial_Number = 1234;
    status.Tool_Count = 32;
    Tools_Data_Table tools;
    std::vector<QString> opened;
    // The clock is a fixed time, so the creation line is known in advance.
    Tool_Report report(
        settings, status, tools, [&](const QString& path) { opened.push_back(path); },
        [] { return Local_Date_Time{16, 58, 3, 14, 12, 2025}; }, British, dir.path());

    const QString path = QDir(dir.path()).filePath(QStringLiteral("TALVO Tools - K4-1234 - Mill.txt"));
    {
        // The inner block closes the old file before the report is written over it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the new report, so old bytes would remain at the end if the file were not
        // cut.
        old.write(QByteArray(5000, 'z'));
    }
    report.Img_Generate_Text_FileClick();
    const std::string written = Read_All(path);
    EXPECT_EQ(written, Tool_Report_Text({"Mill", false, 1234, 32, "14/12/2025 16:58:03"}, tools));
    EXPECT_NE(written.find("\r\n" + std::string(21, ' ') + "Created on: 14/12/2025 16:58:03\r\n"),
              std::string::npos);
    ASSERT_EQ(opened.size(), 1u);
    // The opener gets the absolute path, and the click calls it once.
    EXPECT_EQ(opened[0], QFileInfo(path).absoluteFilePath());
}

TEST(Tool_Report, NoFileAndNothingOpenedWhenTheNameOrFolderIsUnusable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The reports go one level below the temporary folder, so a name that climbs out with ".."
    // would leave its file where the test still looks.
    const QString inner = QDir(dir.path()).filePath(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(inner));
    Settings_File settings(dir.filePath("TALVO_Link.dat"));
    TALVO_Status_Structure status;
    Tools_Data_Table tools;
    int opened = 0;
    auto open = [&](const QString&) { ++opened; };

    for (const char* name : {"../escape", "..", "a\\..\\..\\b"}) {
        settings.Settings.Set_Machine_Name(name);
        Tool_Report report(settings, status, tools, open, System_Local_Date_Time, British, inner);
        // An empty path is how a refused name shows; the click after it then does nothing.
        EXPECT_TRUE(report.Report_Path().isEmpty()) << name;
        report.Img_Generate_Text_FileClick();
    }
    EXPECT_TRUE(QDir(inner).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    // The settings live in memory here: their file would be found by this check if it had been
    // written.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());

    // A folder that does not exist: creation fails, silently.
    settings.Settings.Set_Machine_Name("Mill");
    // The folder "gone" is not created for the report.
    Tool_Report missing(settings, status, tools, open, System_Local_Date_Time, British,
                        QDir(dir.path()).filePath(QStringLiteral("gone")));
    missing.Img_Generate_Text_FileClick();
    EXPECT_EQ(opened, 0);
}

TEST(Tool_Report, OneThatCannotBeWrittenWholeIsNotOpenedAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Settings_File settings(dir.filePath("TALVO_Link.dat"));
    TALVO_Status_Structure status;
    status.Serial_Number = 1234;
    status.Tool_Count = 32;
    Tools_Data_Table tools;
    int opened = 0;
    Tool_Report report(
        settings, status, tools, [&](const QString&) { ++opened; }, System_Local_Date_Time, British,
        dir.path());
    // No machine name is set, so the file is "TALVO Tools - K4-1234.txt".
    const QString path = report.Report_Path();

    // A folder in the report's place.
    ASSERT_TRUE(QDir().mkpath(path));
    // The report can't be opened for writing where a folder stands. The error starts with the bare
    // file name, followed by the reason.
    Tool_Report_Result written = report.Write_Report(report.Compare());
    EXPECT_FALSE(written.Ok());
    EXPECT_TRUE(written.Error.startsWith(QStringLiteral("TALVO Tools - K4-1234.txt: ")))
        << written.Error.toStdString();
    report.Img_Generate_Text_FileClick();
    // The click fails the same way and leaves the folder in place.
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Frees the path for the link below.
    ASSERT_TRUE(QDir(path).removeRecursively());

#ifdef Q_OS_UNIX
    // A full disk: the link's device is written to, never replaced by a file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    // On Linux /dev/full can be opened but refuses the data, so the failure comes while writing,
    // not on opening.
    written = report.Write_Report(report.Compare());
    EXPECT_TRUE(written.Error.endsWith(QStringLiteral("No space left on device")))
        << written.Error.toStdString();
    report.Img_Generate_Text_FileClick();
    // Still a link: the report is written through it, not put in its place under the same name.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // The file of changes must not appear beside a report that failed.
    EXPECT_FALSE(QFile::exists(Tool_Changes_Path(path)));
#endif
    // Covers both clicks, the one on the folder and the one on the full device.
    EXPECT_EQ(opened, 0);
}
