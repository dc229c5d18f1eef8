// Files created in folders others may write to: never through a symbolic link at the path's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "link/Datagram_Recorder.h"
#include "link/Exclusive_File.h"
#include "monitor/Job_Log.h"

using namespace talvo;
namespace fs = std::filesystem;

namespace {

std::string Text_Of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder holding "bait", a link to a file that does not exist (where another user wants us to
// write), and "real", a link to an existing file.
struct Planted_Links : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Root = Dir.path().toStdString();
        Target = Root / "elsewhere.txt";
        Existing = Root / "existing.csv";
        std::ofstream(Existing, std::ios::binary) << "kept\r\n";
        std::error_code ec;
        fs::create_symlink(Target, Root / "bait", ec);
        fs::create_symlink(Existing, Root / "real", ec);
        if (ec)
            GTEST_SKIP() << "no symbolic links here: " << ec.message();
    }
    QTemporaryDir Dir;
    fs::path Root, Target, Existing;
};

TEST_F(Planted_Links, New_Files_Are_Made_Only_Where_Nothing_Is) {
    struct Case {
        const char* Name;
        bool Made;
    };
    for (const Case& c :
         {Case{"bait", false}, Case{"real", false}, Case{"existing.csv", false}, Case{"new.rec", true}}) {
        SCOPED_TRACE(c.Name);
        std::FILE* f = Create_New_File(Root / c.Name);
        EXPECT_EQ(f != nullptr, c.Made);
        if (f)
            std::fclose(f);
    }
    EXPECT_FALSE(fs::exists(Target));
    EXPECT_EQ(Text_Of(Existing), "kept\r\n");
}

TEST_F(Planted_Links, Appends_Go_To_Existing_Files_And_Never_Through_A_Link_To_Nothing) {
    Csv_Log_File bait(QString::fromStdString((Root / "bait").string()), Job_Log_Header());
    EXPECT_FALSE(bait.Append("a,1\r\n"));
    EXPECT_EQ(bait.Error(), "a symbolic link to a missing file; not followed");
    EXPECT_FALSE(fs::exists(Target));
    // An existing file, also through a link to it, is appended to as before; a new one is made.
    EXPECT_TRUE(
        Csv_Log_File(QString::fromStdString((Root / "real").string()), Job_Log_Header()).Append("b,2\r\n"));
    EXPECT_EQ(Text_Of(Existing), "kept\r\nb,2\r\n");
    Csv_Log_File fresh(QString::fromStdString((Root / "new.csv").string()), "H\r\n");
    EXPECT_TRUE(fresh.Append("c,3\r\n"));
    EXPECT_TRUE(fresh.Append("d,4\r\n"));
    EXPECT_EQ(Text_Of(Root / "new.csv"), "H\r\nc,3\r\nd,4\r\n");
}

TEST_F(Planted_Links, A_Recording_Is_Not_Started_Through_A_Link) {
    for (const char* name : {"bait", "real"}) {
        SCOPED_TRACE(name);
        Datagram_Recorder recorder(Root / name, 0);
        EXPECT_FALSE(recorder.Open());
        EXPECT_EQ(recorder.Error(), (Root / name).string() + " exists already; choose another name");
    }
    // A segment's link counts as well: the oldest name is never followed.
    std::error_code ec;
    fs::create_symlink(Target, Root / "seg.rec.1", ec);
    Datagram_Recorder segmented(Root / "seg.rec", 1 << 20);
    EXPECT_FALSE(segmented.Open());
    EXPECT_FALSE(fs::exists(Target));
    EXPECT_EQ(Text_Of(Existing), "kept\r\n");
}

} // namespace
