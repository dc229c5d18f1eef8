// What changed in a tool table: the comparison, the kept file and the texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tools/Tool_Changes.h"

using namespace talvo;

namespace {

// Checks how two reads of a tool table are compared, how a read is kept on disk and how the result
// is put into words. Tool_Table_Memory ties these together: Compare looks up the kept file of the
// controller and Keep stores a read for later comparisons. Compare must come before Keep, or a
// table would be measured against itself. The controller identifies a table; the address only
// serves to notice that another controller now answers there.
const QDateTime Earlier = QDateTime::fromString(QStringLiteral("2026-12-16T08:30:05Z"), Qt::ISODate);

// The position in names is the tool number, and an empty string is a slot without a name.
Kept_Tool_Table Table(const std::string& controller, std::vector<std::string> names,
                      const std::string& address = "127.0.0.5", QDateTime at = Earlier) {
    return {controller, address, at, std::move(names)};
}

std::vector<std::string> Texts(const std::vector<QString>& lines) {
    std::vector<std::string> out;
    for (const QString& line : lines)
        out.push_back(line.toStdString());
    return out;
}

} // namespace

TEST(Tool_Changes, ComparedByToolNumber) {
    using K = Tool_Change_Kind;
    struct Case {
        const char* What;
        std::vector<std::string> Before, Now;
        std::vector<Tool_Change> Changes;
    };
    // Slots are matched by number alone, so a swap is two renames and never a move. A slot beyond
    // the end of the shorter table counts as empty: {"A"} against {"A", "", "C"} adds tool 2 and
    // says nothing of tool 1, which is empty on both sides.
    const Case cases[] = {
        {"same table", {"A", "", "C"}, {"A", "", "C"}, {}},
        {"a name given to an empty slot", {"A", ""}, {"A", "B"}, {{K::Added, 1, "", "B"}}},
        {"a name gone", {"A", "B"}, {"", "B"}, {{K::Removed, 0, "A", ""}}},
        {"a name changed", {"A", "B"}, {"A", "B2"}, {{K::Renamed, 1, "B", "B2"}}},
        {"case and spaces count", {"end mill"}, {"End mill "}, {{K::Renamed, 0, "end mill", "End mill "}}},
        {"two tools swapped", {"A", "B"}, {"B", "A"}, {{K::Renamed, 0, "A", "B"}, {K::Renamed, 1, "B", "A"}}},
        {"a longer table", {"A"}, {"A", "", "C"}, {{K::Added, 2, "", "C"}}},
        {"a shorter table", {"A", "B"}, {"A"}, {{K::Removed, 1, "B", ""}}},
        {"raw bytes",
         {std::string("V\0X", 3)},
         {std::string("V\0Y", 3)},
         {{K::Renamed, 0, std::string("V\0X", 3), std::string("V\0Y", 3)}}},
        {"everything at once",
         {"A", "B", "", "D"},
         {"", "B", "C", "D2"},
         {{K::Removed, 0, "A", ""}, {K::Added, 2, "", "C"}, {K::Renamed, 3, "D", "D2"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare_Tool_Tables(c.Before, c.Now), c.Changes) << c.What;
}

TEST(Tool_Changes, KeptFileKeepsEveryByteAndRefusesWhatIsNotOne) {
    // The third name holds a zero byte, a line break, a percent sequence and a byte that is not
    // valid UTF-8. Its length of 10 is given because a plain literal would end at the zero byte.
    const Kept_Tool_Table table =
        Table("K5-7000", {"FLAT 6MM", "", std::string("a\0b\r\n%20 \xFF", 10), "-"});
    const QByteArray bytes = Kept_Table_Bytes(table);
    const auto back = Parse_Kept_Table(bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Controller, "K5-7000");
    EXPECT_EQ(back->Address, "127.0.0.5");
    EXPECT_EQ(back->Read_At, Earlier);
    EXPECT_EQ(back->Names, table.Names);

    // The file states how many tools it holds. Claiming five over four names has to fail just as a
    // cut file does.
    QByteArray wrong_count = bytes;
    wrong_count.replace("tools 4", "tools 5");
    // Even one missing last byte or one line too many makes the whole file invalid; no part of it
    // is returned.
    for (const QByteArray& bad : {QByteArray(), QByteArray("TALVO Link tool table 2\n"), bytes.chopped(1),
                                  bytes.left(bytes.size() / 2), wrong_count, bytes + "4 extra\n"})
        EXPECT_FALSE(Parse_Kept_Table(bad).has_value()) << bad.toStdString();
}

TEST(Tool_Changes, FirstReadThenChangesThenAnotherControllerAtTheSameAddress) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Tool_Table_Memory memory(dir.filePath(QStringLiteral("kept")));

    const Kept_Tool_Table k5 = Table("K5-7000", {"A", "B", "C"});
    Tool_Comparison first = memory.Compare(k5);
    EXPECT_EQ(first.Kind, Tool_Comparison_Kind::First_Read);
    EXPECT_TRUE(first.Changes.empty());
    EXPECT_EQ(
        Texts(Tool_Comparison_Lines(first)),
        std::vector<std::string>{"Tool table of K5-7000 at 127.0.0.5: first read, nothing to compare."});
    // Keep returns an error text, empty on success. The "kept" folder did not exist before, so
    // Keep also creates it.
    ASSERT_TRUE(memory.Keep(k5).isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("kept/TALVO_Tools_K5-7000.last"))));

    // Against the kept {"A", "B", "C"}, tool 0 is removed, tool 1 is equal and left out, tool 2 is
    // renamed and tool 3 is added.
    const Tool_Comparison changed = memory.Compare(Table("K5-7000", {"", "B", "C2", "D"}));
    EXPECT_EQ(changed.Kind, Tool_Comparison_Kind::Compared);
    ASSERT_TRUE(changed.Before.has_value());
    EXPECT_EQ(changed.Before->Read_At, Earlier);
    // The lines give the time of the earlier read in local time, so the expected text goes through
    // the same conversion.
    const std::string when = Earlier.toLocalTime().toString(Qt::ISODate).toStdString();
    EXPECT_EQ(Texts(Tool_Comparison_Lines(changed)),
              (std::vector<std::string>{
                  "Tool table of K5-7000 at 127.0.0.5, compared with its read of " + when + ":",
                  "  removed    0  A", "  renamed    2  C -> C2", "  added      3  D"}));
    // Compare does not store what it is given. The table with C2 and D left no trace, so k5 still
    // equals the kept one.
    const Tool_Comparison same = memory.Compare(k5);
    EXPECT_EQ(Texts(Tool_Comparison_Lines(same)).back(), "  no changes");

    // A K4 answers at the address of the K5: another controller, not a changed table.
    const Tool_Comparison k4 = memory.Compare(Table("K4-1234", {"A", "B", "C"}));
    // The names equal those kept for the K5, yet no comparison is made, since they belong to
    // another controller.
    EXPECT_EQ(k4.Kind, Tool_Comparison_Kind::Other_Controller);
    EXPECT_TRUE(k4.Changes.empty());
    EXPECT_EQ(Texts(Tool_Comparison_Lines(k4)),
              std::vector<std::string>{
                  "Tool table of K4-1234 at 127.0.0.5: this address was last read from another "
                  "controller, K5-7000, on " +
                  when + "; nothing to compare."});
    // The same K4 elsewhere knows nothing of the K5; the K5 moved elsewhere still has its table.
    EXPECT_EQ(memory.Compare(Table("K4-1234", {"A"}, "127.0.0.9")).Kind, Tool_Comparison_Kind::First_Read);
    EXPECT_EQ(memory.Compare(Table("K5-7000", {"A"}, "127.0.0.9")).Kind, Tool_Comparison_Kind::Compared);

    // A damaged kept file is no table.
    QFile damaged(memory.Path_For("K5-7000"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text stops after the controller line. Compare treats this like a missing file and
    // reports a first read, not an error.
    damaged.write("TALVO Link tool table 1\ncontroller K5-7000\n");
    damaged.close();
    EXPECT_EQ(memory.Compare(k5).Kind, Tool_Comparison_Kind::First_Read);
}

TEST(Tool_Changes, NamesCannotSteerATerminal) {
    Tool_Comparison c;
    c.Kind = Tool_Comparison_Kind::Compared;
    c.Now = Table("K4-1", {});
    c.Before = Table("K4-1", {});
    c.Changes = {{Tool_Change_Kind::Added, 4, "", "EVIL\x1b]0;title\x07\r\nX"},
                 {Tool_Change_Kind::Removed, 12, "CUT\0HIDDEN", ""}};
    // The literal above ended at its zero byte and gave just "CUT". Setting the name with its
    // length of 10 puts the hidden part in.
    c.Changes[1].Old_Name = std::string("CUT\0HIDDEN", 10);
    const std::vector<QString> lines = Tool_Comparison_Lines(c);
    ASSERT_EQ(lines.size(), 3u);
    // Each control byte becomes one replacement character: one for the escape, then three for
    // bell, CR and LF. The printable rest of the sequence stays.
    EXPECT_EQ(lines[1], QStringLiteral("  added      4  EVIL\uFFFD]0;title\uFFFD\uFFFD\uFFFDX"));
    // A name is shown up to its first zero byte, so "HIDDEN" does not appear.
    EXPECT_EQ(lines[2], QStringLiteral("  removed   12  CUT"));
}
