// The one vocabulary for what a machine is doing: each state's words, colour and parse, and the
// words that are none.
#include <gtest/gtest.h>

#include <set>

#include "monitor/Machine_Activity.h"

namespace talvo {
namespace {

TEST(Machine_Activity_Test, EachStateHasItsWordsColourAndParsesBack) {
    struct Case {
        Machine_Activity State;
        const char* Name;
        const char* Log_Name;
        uint32_t Colour;
        const char* Hex;
    };
    const Case cases[] = {
        {Machine_Activity::Machining, "machining", "machining", 0x64E168, "#64E168"},
        {Machine_Activity::Stopped, "stopped", "stopped", 0xDBC2C2, "#DBC2C2"},
        {Machine_Activity::Alarm, "alarm", "alarm", 0xF43D42, "#F43D42"},
        {Machine_Activity::Tool_Change, "tool_change", "tool_change", 0xF5A623, "#F5A623"},
        {Machine_Activity::Offline, "connecting", "offline", 0x9E9E9E, "#9E9E9E"},
    };
    ASSERT_EQ(std::size(cases), All_Activities.size());
    std::set<uint32_t> colours;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(All_Activities[i], c.State); // the report's column order
        EXPECT_EQ(Activity_Name(c.State), QString::fromLatin1(c.Name));
        EXPECT_EQ(Activity_Log_Name(c.State), QString::fromLatin1(c.Log_Name));
        EXPECT_EQ(Activity_Colour(c.State), c.Colour);
        EXPECT_EQ(Colour_Hex(c.Colour), QString::fromLatin1(c.Hex));
        EXPECT_EQ(Parse_Activity_Name(QString::fromLatin1(c.Name)), c.State);
        EXPECT_EQ(Parse_Activity_Log_Name(QByteArrayView(c.Log_Name)), c.State);
        colours.insert(c.Colour);
    }
    EXPECT_EQ(colours.size(), std::size(cases)); // no two states look alike
}

TEST(Machine_Activity_Test, OtherWordsAreNoState) {
    // Each word belongs to its own place: the log never says "connecting", the live state never
    // "offline"; an alarm with its code, a different case or a space is no word.
    for (const char* text : {"offline", "Machining", "alarm 5", "tool change", " stopped", ""})
        EXPECT_EQ(Parse_Activity_Name(QString::fromLatin1(text)), std::nullopt) << text;
    for (const char* text : {"connecting", "Machining", "alarm 5", "tool change", "stopped ", ""})
        EXPECT_EQ(Parse_Activity_Log_Name(QByteArrayView(text)), std::nullopt) << text;
}

} // namespace
} // namespace talvo
