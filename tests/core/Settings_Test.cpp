/*
 * Checks how the settings record is laid out in its 88 bytes and how it travels between memory and
 * disk. The record tests poke raw bytes and read them through the accessors, while the file tests
 * save with one Settings_File and load with a second, which stands for the next program start.
 * Loading accepts a record only if its length and checksum fit; otherwise defaults are put in
 * memory and written back. A failed read is different: it suspends saving for that object, so the
 * file on disk stays as it was. The desktop size is handed in as a function, which makes the
 * default window position predictable.
 */
#include "settings/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace talvo {
namespace {

constexpr Desktop_Size Full_Hd{1920, 1080};

// Gives each test a fresh folder with no settings file in it, so the first load finds nothing
// unless the test has saved or written something before.
class Settings_Test : public testing::Test {
  protected:
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("TALVO_Link.dat"));

    // The size is captured by value because the returned object keeps the function after this
    // parameter is gone.
    Settings_File Make(Desktop_Size size = Full_Hd) {
        return Settings_File(Path, [size] { return size; });
    }

    QByteArray File_Bytes() const {
        QFile file(Path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void Write_File(const QByteArray& bytes) const {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The raw record including its checksum, so a comparison with the file's bytes also covers
    // reserved bytes and what lies behind the end of a text.
    static QByteArray As_Bytes(const Settings_Structure& settings) {
        return QByteArray(reinterpret_cast<const char*>(settings.Bytes().data()), Settings_Structure::Size);
    }

    // A saved record with something in every field, so that a reset to defaults shows.
    Settings_File Save_Filled() {
        Settings_File file = Make();
        file.Settings.Set_Window_Left(-40);
        file.Settings.Set_Window_Top(2000);
        file.Settings.Set_Machine_Name("Router A");
        file.Settings.Set_Was_Connected(true);
        file.Settings.Set_My_TALVO_Network(true);
        file.Settings.Set_IP_Address({10, 0, 0, 77});
        file.Settings.Set_Folder_Name("JOBS");
        file.Settings.Set_Tools_Window_Open(true);
        EXPECT_TRUE(file.Save_Settings().Ok());
        return file;
    }
};

TEST(Settings_Crc, Is_The_Zlib_Crc32) {
    const char* digits = "123456789";
    // This is the standard check value of CRC-32 for the nine digits. The length is given as 9 so
    // that the terminating zero is left out.
    EXPECT_EQ(Crc_32(reinterpret_cast<const uint8_t*>(digits), 9), 0xCBF43926u);
}

TEST_F(Settings_Test, First_Start_Writes_Centred_Defaults) {
    ASSERT_TRUE(Dir.isValid());
    Settings_File file = Make();
    EXPECT_TRUE(file.Load_Settings().Ok());

    QByteArray expected(Settings_Structure::Size, '\0');
    // Checksum, reserved bytes and window position fill the first 16 bytes. All the rest is zero,
    // which stands for empty texts, false flags and no address.
    const unsigned char head[] = {0xE6, 0x5A, 0x00, 0x29, 0, 0, 0, 0, 0x3A, 0x03, 0, 0, 0x43, 0x01, 0, 0};
    std::memcpy(expected.data(), head, sizeof head);
    EXPECT_EQ(File_Bytes(), expected);
    EXPECT_EQ(As_Bytes(file.Settings), expected);
    EXPECT_EQ(file.Settings.Window_Left(), 826);
    EXPECT_EQ(file.Settings.Window_Top(), 323);
    EXPECT_EQ(file.Status, Settings_Not_Found);
    EXPECT_EQ(file.Status_Message(), QStringLiteral("Settings data file not found.\nResetting to defaults"));

    // The next start finds the file it wrote.
    Settings_File again = Make();
    EXPECT_TRUE(again.Load_Settings().Ok());
    EXPECT_EQ(again.Status, Settings_Loaded);
    EXPECT_TRUE(again.Status_Message().isEmpty());
}

// The expected positions come out as half the desktop less 134 across and less 217 down: 1920 / 2
// - 134 = 826 and 1080 / 2 - 217 = 323. A desktop smaller than that gives negative values, as 200
// / 2 - 134 = -34. If either dimension is not positive, both coordinates become 0, even though a
// height of 900 alone would give 233.
TEST(Settings_Defaults, Centre_On_The_Desktop) {
    struct Case {
        bool Has_Desktop;
        Desktop_Size Size;
        int32_t Left, Top;
    };
    const Case cases[] = {
        {true, {1920, 1080}, 826, 323},
        {true, {1921, 1081}, 826, 323}, // halves are cut, not rounded
        {true, {5760, 1200}, 2746, 383},
        {true, {200, 300}, -34, -67},
        {true, {0, 0}, 0, 0},     // no usable size: top left, always on screen
        {true, {-10, 900}, 0, 0}, // ditto
        {false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // Stays an empty function when the case has no desktop, which must be accepted and treated
        // like an unusable size.
        std::function<Desktop_Size()> desktop;
        if (c.Has_Desktop) {
            desktop = [size = c.Size] { return size; };
        }
        Settings_File file(dir.filePath(QStringLiteral("TALVO_Link.dat")), desktop);
        // Something for the reset to clear; on a fresh record the empty name would prove nothing.
        file.Settings.Set_Machine_Name("old");
        EXPECT_TRUE(file.Default_Settings().Ok());
        EXPECT_EQ(file.Settings.Window_Left(), c.Left) << c.Size.Width;
        EXPECT_EQ(file.Settings.Window_Top(), c.Top) << c.Size.Height;
        EXPECT_EQ(file.Settings.Machine_Name(), "");
    }
}

// Pins the file format: a field that moves would make existing files unreadable or wrongly read.
// Checksum at 0, left at 8, top at 12, name at 16, two flags at 47 and 48, address at 49, folder
// at 53, and the last flag at 84. Each text takes one length byte and 30 bytes of room, so the
// name ends at 46 and the folder at 83.
TEST_F(Settings_Test, Every_Field_Sits_At_Its_Offset_And_Survives_A_Restart) {
    Settings_File saved = Save_Filled();
    saved.Settings.Bytes()[5] = 0xA5; // reserved bytes are carried along
    saved.Settings.Bytes()[86] = 0x5A;
    ASSERT_TRUE(saved.Save_Settings().Ok());

    const QByteArray bytes = File_Bytes();
    ASSERT_EQ(bytes.size(), Settings_Structure::Size);
    // The cast matters where char is signed: a byte of 0x80 or more would turn negative and spoil
    // the bits above it when the checksum is put together.
    const auto at = [&](int i) { return static_cast<uint8_t>(bytes[i]); };
    EXPECT_EQ(at(0) | at(1) << 8 | at(2) << 16 | static_cast<uint32_t>(at(3)) << 24,
              Settings_Checksum(saved.Settings));
    // Integers are stored low byte first in two's complement: -40 is 0xFFFFFFD8, and 2000 on the
    // next line is 0x7D0.
    EXPECT_EQ(bytes.mid(8, 4), QByteArray::fromHex("d8ffffff"));
    EXPECT_EQ(bytes.mid(12, 4), QByteArray::fromHex("d0070000"));
    EXPECT_EQ(bytes.mid(16, 9), QByteArray("\x08Router A", 9));
    EXPECT_EQ(bytes.mid(47, 2), QByteArray::fromHex("0101"));
    EXPECT_EQ(bytes.mid(49, 4), QByteArray::fromHex("0a00004d"));
    EXPECT_EQ(bytes.mid(53, 5), QByteArray("\x04JOBS", 5));
    EXPECT_EQ(at(84), 1);
    EXPECT_EQ(at(5), 0xA5);
    EXPECT_EQ(at(86), 0x5A);

    Settings_File loaded = Make();
    EXPECT_TRUE(loaded.Load_Settings().Ok());
    EXPECT_EQ(loaded.Status, Settings_Loaded);
    // Compares all 88 bytes, so the reserved ones must have come through the load too; the
    // accessors below cannot show that.
    EXPECT_EQ(As_Bytes(loaded.Settings), bytes);
    EXPECT_EQ(loaded.Settings.Window_Left(), -40);
    EXPECT_EQ(loaded.Settings.Window_Top(), 2000);
    EXPECT_EQ(loaded.Settings.Machine_Name(), "Router A");
    EXPECT_TRUE(loaded.Settings.Was_Connected());
    EXPECT_TRUE(loaded.Settings.My_TALVO_Network());
    EXPECT_EQ(loaded.Settings.IP_Address(), (std::array<uint8_t, 4>{10, 0, 0, 77}));
    EXPECT_EQ(loaded.Settings.Folder_Name(), "JOBS");
    EXPECT_TRUE(loaded.Settings.Tools_Window_Open());

    loaded.Settings.Set_Was_Connected(false);
    loaded.Settings.Set_My_TALVO_Network(false);
    loaded.Settings.Set_Tools_Window_Open(false);
    // The three bytes combined give 0 only if each setter has cleared its own byte completely.
    EXPECT_EQ(loaded.Settings.Bytes()[47] | loaded.Settings.Bytes()[48] | loaded.Settings.Bytes()[84], 0);
}

// Reading is lenient, writing is strict: setting a flag that already reads true still turns 0x80,
// 0xFF or 2 into 1.
TEST(Settings_Record, Any_Nonzero_Boolean_Byte_Reads_True_And_Is_Written_As_One) {
    Settings_Structure settings;
    settings.Bytes()[47] = 0x80;
    settings.Bytes()[48] = 0xFF;
    settings.Bytes()[84] = 2;
    EXPECT_TRUE(settings.Was_Connected());
    EXPECT_TRUE(settings.My_TALVO_Network());
    EXPECT_TRUE(settings.Tools_Window_Open());
    settings.Set_Was_Connected(true);
    settings.Set_My_TALVO_Network(true);
    settings.Set_Tools_Window_Open(true);
    EXPECT_EQ(settings.Bytes()[47], 1);
    EXPECT_EQ(settings.Bytes()[48], 1);
    EXPECT_EQ(settings.Bytes()[84], 1);
}

TEST_F(Settings_Test, A_Damaged_Or_Short_File_Is_Replaced_By_Defaults) {
    struct Case {
        const char* What;
        std::function<void(QByteArray&)> Damage;
    };
    // Every byte counts, even where no accessor would show a difference. "Router A" ends at byte
    // 24, so byte 40 is unused room, and a flag of 2 reads true just like 1. The last two cases
    // fail because there are fewer than 88 bytes.
    const std::vector<Case> cases = {
        {"byte 20 inside the machine name", [](QByteArray& b) { b[20] = 'X'; }},
        {"a string byte past the length", [](QByteArray& b) { b[40] = 1; }},
        {"a reserved byte", [](QByteArray& b) { b[86] = 1; }},
        {"the checksum itself", [](QByteArray& b) { b[0] = static_cast<char>(b[0] ^ 1); }},
        {"a boolean from 1 to 2", [](QByteArray& b) { b[47] = 2; }},
        {"one byte short", [](QByteArray& b) { b.chop(1); }},
        {"empty", [](QByteArray& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Needed in every round, because the round before has left the defaults in the file.
        Save_Filled();
        QByteArray bytes = File_Bytes();
        c.Damage(bytes);
        Write_File(bytes);

        Settings_File file = Make();
        EXPECT_TRUE(file.Load_Settings().Ok());
        // This status also requires that no loadable copy lies beside the file; with one, the load
        // would report Settings_Restored_Corrupted and bring back the old values.
        EXPECT_EQ(file.Status, Settings_Corrupted);
        EXPECT_EQ(file.Status_Message(),
                  QStringLiteral("Corrupted settings data file.\nResetting to defaults"));
        EXPECT_EQ(file.Settings.Machine_Name(), "");
        EXPECT_FALSE(file.Settings.Was_Connected());
        EXPECT_EQ(file.Settings.Window_Left(), 826);
        EXPECT_EQ(file.Settings.Window_Top(), 323);

        // The file now holds the defaults and is valid.
        EXPECT_EQ(File_Bytes(), As_Bytes(file.Settings));
        Settings_File again = Make();
        again.Load_Settings();
        EXPECT_EQ(again.Status, Settings_Loaded);
    }
}

TEST_F(Settings_Test, A_Longer_File_Is_Read_From_Its_First_88_Bytes_And_Shortened_By_The_Next_Save) {
    Save_Filled();
    Write_File(File_Bytes() + QByteArray(12, '\x7F'));

    Settings_File file = Make();
    EXPECT_TRUE(file.Load_Settings().Ok());
    EXPECT_EQ(file.Status, Settings_Loaded);
    EXPECT_TRUE(file.Status_Message().isEmpty());
    EXPECT_EQ(file.Settings.Machine_Name(), "Router A");
    // 88 + 12 bytes: a good load writes nothing, so the surplus is still there until the save
    // below.
    EXPECT_EQ(File_Bytes().size(), 100);

    EXPECT_TRUE(file.Save_Settings().Ok());
    EXPECT_EQ(File_Bytes(), As_Bytes(file.Settings));
}

TEST_F(Settings_Test, A_Long_Name_Is_Stored_As_Its_First_30_Bytes) {
    Settings_File file = Make();
    // 35 characters, of which 26 letters and the digits 0 to 3 make up the 30 that fit.
    file.Settings.Set_Machine_Name("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678");
    ASSERT_TRUE(file.Save_Settings().Ok());
    // The length byte stands in a literal of its own, since A to F directly after \x1E would be
    // read as further hex digits.
    EXPECT_EQ(File_Bytes().mid(16, 31), QByteArray("\x1E"
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"));

    Settings_File loaded = Make();
    loaded.Load_Settings();
    // The checksum is formed over the shortened text, so cutting a name does not make the file
    // look damaged.
    EXPECT_EQ(loaded.Status, Settings_Loaded);
    EXPECT_EQ(loaded.Settings.Machine_Name(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

// Setting an empty text only sets the length byte to 0. The old letters stay in bytes 17 to 23,
// are saved and loaded with the record, and count towards the checksum; code that cleared them on
// loading would no longer match the stored value.
TEST_F(Settings_Test, Clearing_A_Name_Keeps_Its_Old_Bytes_Under_The_Checksum) {
    Settings_File file = Make();
    file.Settings.Set_Machine_Name("Lathe 7");
    ASSERT_TRUE(file.Save_Settings().Ok());
    file.Settings.Set_Machine_Name("");
    ASSERT_TRUE(file.Save_Settings().Ok());

    const QByteArray bytes = File_Bytes();
    EXPECT_EQ(bytes[16], '\0');
    EXPECT_EQ(bytes.mid(17, 7), QByteArray("Lathe 7"));

    Settings_File loaded = Make();
    loaded.Load_Settings();
    EXPECT_EQ(loaded.Status, Settings_Loaded);
    EXPECT_EQ(loaded.Settings.Machine_Name(), "");
    EXPECT_EQ(As_Bytes(loaded.Settings).mid(17, 7), QByteArray("Lathe 7"));
}

// The stored length is capped at 30 when read. Without the cap, 31 would draw the flag at byte 47
// into the machine name, and 255 counted from byte 54 would run far beyond the 88 bytes of the
// record.
TEST(Settings_Record, A_Length_Byte_Above_30_Reads_Only_The_Slot) {
    Settings_Structure settings;
    settings.Set_Machine_Name("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    settings.Set_Folder_Name("abcdefghijklmnopqrstuvwxyz0123");
    settings.Bytes()[16] = 31;
    settings.Bytes()[53] = 255;
    EXPECT_EQ(settings.Machine_Name(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(settings.Folder_Name(), "abcdefghijklmnopqrstuvwxyz0123");
}

// The limit is 30 bytes, but a character that would straddle it is dropped whole. With 29 letters
// before it, a two-byte character would take bytes 30 and 31, so only the 29 letters are stored;
// with 28 letters it ends exactly on byte 30 and stays. Bytes that are all continuation bytes have
// no character start to go back to and are simply cut at 30.
TEST(Settings_Record, Texts_Are_Cut_Back_To_A_Whole_Utf8_Character) {
    const std::string a28(28, 'a');
    const std::string a29(29, 'a');
    struct Case {
        std::string Text;
        std::string Stored;
    };
    const Case cases[] = {
        {a29 + "\xC3\xA9", a29},                    // two-byte character over byte 30
        {a28 + "\xC3\xA9" + "b", a28 + "\xC3\xA9"}, // two-byte character ending on byte 30
        {a28 + "\xE2\x82\xAC", a28},                // three-byte character over byte 30
        {a29 + "\xF0\x9F\x94\xA7", a29},            // four-byte character from byte 30 on
        {"\xC3\xA9" + a28 + "\xF0\x9F\x94\xA7", "\xC3\xA9" + a28},
        {std::string(40, '\x80'), std::string(30, '\x80')}, // not UTF-8: a plain cut
        {"Fräse", "Fräse"},
    };
    for (const Case& c : cases) {
        Settings_Structure settings;
        settings.Set_Machine_Name(c.Text);
        settings.Set_Folder_Name(c.Text);
        EXPECT_EQ(settings.Machine_Name(), c.Stored);
        EXPECT_EQ(settings.Folder_Name(), c.Stored);
        // The length byte counts bytes, not characters: 28 letters and one two-byte character are
        // 29 characters but store 30.
        EXPECT_EQ(settings.Bytes()[16], c.Stored.size());
    }
}

TEST_F(Settings_Test, File_Errors_Are_Reported_And_Leave_The_Record_In_Memory) {
    // The folder is never created, so neither reading nor writing can succeed under this path.
    const QString missing_folder = Dir.filePath(QStringLiteral("no such folder/TALVO_Link.dat"));

    Settings_File saver(missing_folder, [] { return Full_Hd; });
    saver.Settings.Set_Machine_Name("Mill");
    const Settings_Io_Result saved = saver.Save_Settings();
    EXPECT_FALSE(saved.Ok());
    // The popup names the file, not a path that would not fit it.
    EXPECT_TRUE(saved.Error.startsWith(QStringLiteral("Cannot save TALVO_Link.dat:\n")))
        << saved.Error.toStdString();
    EXPECT_FALSE(saved.Error.contains(QStringLiteral("no such folder"))) << saved.Error.toStdString();
    EXPECT_EQ(saver.Settings.Machine_Name(), "Mill");

    // Nothing to load and nowhere to write the defaults: run on defaults.
    Settings_File loader(missing_folder, [] { return Full_Hd; });
    // The missing file alone is no error, as the first-start test shows; the load fails here
    // because the defaults cannot be written. They are in memory all the same.
    EXPECT_FALSE(loader.Load_Settings().Ok());
    EXPECT_EQ(loader.Status, Settings_Not_Found);
    EXPECT_EQ(loader.Settings.Window_Left(), 826);

    // A path that exists but cannot be read as a file: defaults in memory, the path left alone.
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("TALVO_Link.dat")));
    // Path now names a directory, so something is there but reading it as a file fails. This must
    // not be treated as a missing file, which would lead to defaults being written over it.
    Settings_File unreadable = Make();
    const Settings_Io_Result loaded = unreadable.Load_Settings();
    EXPECT_FALSE(loaded.Ok());
    EXPECT_TRUE(loaded.Error.startsWith(QStringLiteral("Cannot read TALVO_Link.dat:\n")))
        << loaded.Error.toStdString();
    EXPECT_TRUE(loaded.Error.endsWith(QStringLiteral("\nChanges will not be saved.")))
        << loaded.Error.toStdString();
    // The trouble is reported through the returned error alone; the status message stays empty, so
    // the user is not told twice.
    EXPECT_EQ(unreadable.Status, Settings_Found);
    EXPECT_TRUE(unreadable.Status_Message().isEmpty());
    EXPECT_EQ(unreadable.Settings.Window_Top(), 323);
    EXPECT_TRUE(unreadable.Saving_Suspended());
    EXPECT_TRUE(unreadable.Save_Settings().Ok()) << "told once at start-up, not at every save";
    EXPECT_TRUE(QFileInfo(Path).isDir());
}

TEST_F(Settings_Test, A_File_That_Could_Not_Be_Read_Is_Never_Overwritten) {
    // The operator's file is fine on disk; only this run's read of it failed.
    Save_Filled();
    const QByteArray on_disk = File_Bytes();
    int reads = 0;
    Settings_File file(
        Path, [] { return Full_Hd; },
        [&reads](const QString&) {
            ++reads;
            Settings_Read failed;
            failed.Error = QStringLiteral("Input/output error");
            return failed;
        });
    const Settings_Io_Result loaded = file.Load_Settings();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(loaded.Error,
              QStringLiteral("Cannot read TALVO_Link.dat:\nInput/output error\nChanges will not be saved."));
    EXPECT_EQ(file.Settings.Machine_Name(), "") << "defaults in memory";

    file.Settings.Set_Machine_Name("Other");
    // Both calls report success and write nothing. A caller that needs to know whether its data
    // reached the disk has to ask Saving_Suspended.
    EXPECT_TRUE(file.Save_Settings().Ok());
    EXPECT_TRUE(file.Default_Settings().Ok());
    EXPECT_EQ(File_Bytes(), on_disk);
    // Neither a backup copy nor a temporary file may appear while saving is suspended.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("TALVO_Link.dat")});

    // The same file read without trouble is loaded, and saved again as usual.
    Settings_File healthy = Make();
    ASSERT_TRUE(healthy.Load_Settings().Ok());
    EXPECT_FALSE(healthy.Saving_Suspended());
    healthy.Settings.Set_Machine_Name("Mill 2");
    ASSERT_TRUE(healthy.Save_Settings().Ok());
    EXPECT_NE(File_Bytes(), on_disk);
}

TEST_F(Settings_Test, A_Save_Replaces_The_File_Instead_Of_Rewriting_It_In_Place) {
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs a file system that lets an open file be replaced";
#endif
    // Writing in place would truncate the old record first, so a crash or a full disk halfway
    // through would leave a damaged file. A reader of the old file sees that difference.
    Settings_File file = Save_Filled();
    const QByteArray before = File_Bytes();
    // Opened before the save and not read yet, so nothing is buffered. On Unix an open handle
    // stays with the old file even after another one has taken over its name.
    QFile old_file(Path);
    ASSERT_TRUE(old_file.open(QIODevice::ReadOnly));

    file.Settings.Set_Machine_Name("Changed");
    ASSERT_TRUE(file.Save_Settings().Ok());

    // Reading through the old handle gives the earlier record only if the save put a new file in
    // its place; a rewrite would show the changed bytes here.
    EXPECT_EQ(old_file.readAll(), before);
    EXPECT_EQ(File_Bytes(), As_Bytes(file.Settings));
    // No temporary file is left behind; the copy of the previous record is kept on purpose.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("TALVO_Link.dat"), QStringLiteral("TALVO_Link.dat.bak")}));
}

} // namespace
} // namespace talvo
