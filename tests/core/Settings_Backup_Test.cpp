// The copy of the last good settings record beside the file, and saving in a folder that does
// not let a temporary file be made.
#include "settings/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvo {
namespace {

constexpr Desktop_Size Desktop_1080p{1920, 1080};

// Builds a file image that loads without complaint. The checksum goes in last because it has to
// match the name and the position set before it; a field set afterwards would make the record
// count as corrupted.
QByteArray Record(const std::string& machine_name) {
    Settings_Structure settings;
    settings.Set_Machine_Name(machine_name);
    settings.Set_Window_Left(100);
    settings.Set_CRC(Settings_Checksum(settings));
    return QByteArray(reinterpret_cast<const char*>(settings.Bytes().data()), Settings_Structure::Size);
}

// Flips bits in one byte of the machine name's slot. XOR with a nonzero value changes the byte
// whatever it held, so the stored checksum no longer fits while the length stays right.
QByteArray Damaged(QByteArray bytes) {
    bytes[20] = static_cast<char>(bytes[20] ^ 0x55);
    return bytes;
}

// Gives each test its own temporary folder. The members are initialised in the order they are
// declared, and Path needs Dir just as Copy needs Path, so they must not be reordered.
class Settings_Backup_Test : public testing::Test {
  protected:
    QTemporaryDir Dir;
    QString Path = Dir.filePath(QStringLiteral("TALVO_Link.dat"));
    QString Copy = Path + QStringLiteral(".bak");

    // Null functions leave the real disk access in place; a test passes its own reader or writer
    // only to make one of them fail. The fixed desktop size keeps the default window position the
    // same on every machine.
    Settings_File Make(Settings_Reader read = nullptr, Settings_Writer write = nullptr) {
        return Settings_File(
            Path, [] { return Desktop_1080p; }, std::move(read), std::move(write));
    }

    // A file that cannot be opened gives the text "<missing>", which is far shorter than a record
    // and so cannot be mistaken for one in a comparison.
    static QByteArray Bytes_Of(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // ASSERT macros need a function returning void. A failure here leaves only this helper, and
    // the calling test goes on.
    static void Put(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The length is checked first because the copy below takes Settings_Structure::Size bytes from
    // the buffer. Longer input passes and is judged by its leading record, as a load does it.
    static bool Loadable(const QByteArray& bytes) {
        Settings_Structure record;
        if (bytes.size() < Settings_Structure::Size)
            return false;
        std::memcpy(record.Bytes().data(), bytes.constData(), Settings_Structure::Size);
        return record.CRC() == Settings_Checksum(record);
    }

    // Lets the code under test write its defaults to a separate file, so that Path and Copy stay
    // untouched and the expected bytes need not be spelled out here.
    QByteArray Defaults() {
        Settings_File defaults(Dir.filePath(QStringLiteral("defaults.dat")), [] { return Desktop_1080p; });
        EXPECT_TRUE(defaults.Default_Settings().Ok());
        return Bytes_Of(defaults.Path());
    }
};

// Runs every pairing of a missing or damaged file with the four states of the copy. Only a good
// copy brings back the old values and a "restored" status; in the other three states the outcome
// depends on the file alone, and the copy's trouble is not mentioned in the message.
TEST_F(Settings_Backup_Test, A_Missing_Or_Damaged_File_Is_Restored_From_A_Good_Copy_Else_Defaults) {
    enum class File { Missing, Damaged };
    enum class Copy_State { Good, Damaged, Missing, Unreadable };
    struct Case {
        File Main;
        Copy_State Spare;
        Settings_File_Status Status;
        const char* Message;
    };
    const char* const restored_damaged = "Corrupted settings data file.\nLast good settings restored";
    const char* const restored_missing = "Settings data file not found.\nLast good settings restored";
    const char* const reset_damaged = "Corrupted settings data file.\nResetting to defaults";
    const char* const reset_missing = "Settings data file not found.\nResetting to defaults";
    const Case cases[] = {
        {File::Damaged, Copy_State::Good, Settings_Restored_Corrupted, restored_damaged},
        {File::Missing, Copy_State::Good, Settings_Restored_Not_Found, restored_missing},
        {File::Damaged, Copy_State::Damaged, Settings_Corrupted, reset_damaged},
        {File::Missing, Copy_State::Damaged, Settings_Not_Found, reset_missing},
        {File::Damaged, Copy_State::Missing, Settings_Corrupted, reset_damaged},
        {File::Missing, Copy_State::Missing, Settings_Not_Found, reset_missing},
        {File::Damaged, Copy_State::Unreadable, Settings_Corrupted, reset_damaged},
        {File::Missing, Copy_State::Unreadable, Settings_Not_Found, reset_missing},
    };
    const QByteArray defaults = Defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "file " << static_cast<int>(c.Main) << ", copy " << static_cast<int>(c.Spare));
        // The cases share one folder, and each of them leaves a file behind, so both are cleared
        // first.
        QFile::remove(Path);
        QFile::remove(Copy);
        if (c.Main == File::Damaged)
            Put(Path, Damaged(Record("Current")));
        const QByteArray copy =
            c.Spare == Copy_State::Good ? Record("Last good") : Damaged(Record("Last good"));
        if (c.Spare != Copy_State::Missing)
            Put(Copy, copy);
        // The copy's read fails as a failing disk would; the file's own read works.
        Settings_Reader read = [&, unreadable = c.Spare == Copy_State::Unreadable](const QString& path) {
            if (unreadable && path == Copy) {
                Settings_Read failed;
                failed.Error = QStringLiteral("Input/output error");
                return failed;
            }
            return Read_Settings_File(path);
        };

        Settings_File file = Make(read);
        EXPECT_TRUE(file.Load_Settings().Ok());
        EXPECT_EQ(file.Status, c.Status);
        EXPECT_EQ(file.Status_Message(), QString::fromUtf8(c.Message));
        const bool restored = c.Spare == Copy_State::Good;
        EXPECT_EQ(file.Settings.Machine_Name(), restored ? "Last good" : "");
        // Saved back at once: the next start finds a good file without a word.
        EXPECT_EQ(Bytes_Of(Path), restored ? copy : defaults);
        // A second object with the ordinary reader stands for the next program start.
        Settings_File next = Make();
        EXPECT_TRUE(next.Load_Settings().Ok());
        EXPECT_EQ(next.Status, Settings_Loaded);
        // The copy is left as it was; a bad one is replaced by later saves only, an unreadable one
        // not at all in this run.
        EXPECT_EQ(Bytes_Of(Copy), c.Spare == Copy_State::Missing ? QByteArray("<missing>") : copy);
        // This save moves the record now in the file to the copy. After a restore that is "Last
        // good" again, so the copy looks unchanged; after a reset it is the defaults, which
        // replace a damaged or missing copy.
        file.Settings.Set_Machine_Name("Typed");
        ASSERT_TRUE(file.Save_Settings().Ok());
        if (c.Spare == Copy_State::Unreadable)
            EXPECT_EQ(Bytes_Of(Copy), copy);
        else
            EXPECT_EQ(Bytes_Of(Copy), restored ? copy : defaults);
    }
}

TEST_F(Settings_Backup_Test, Every_Save_Keeps_The_Previous_Good_Record_As_The_Copy) {
    Put(Path, Record("Loaded"));
    Settings_File file = Make();
    ASSERT_TRUE(file.Load_Settings().Ok());
    EXPECT_EQ(Bytes_Of(Copy), "<missing>") << "loading alone writes nothing";

    // From "Loaded" the copy goes to "Loaded", "A", "A" and "AB". The repeated "AB" is the point:
    // copying it would leave file and copy identical and lose the older record.
    const std::vector<std::string> names = {"A", "AB", "AB", "ABC"};
    QByteArray previous = Record("Loaded");
    for (const std::string& name : names) {
        const QByteArray before = Bytes_Of(Path);
        const QByteArray copy_before = Bytes_Of(Copy);
        file.Settings.Set_Machine_Name(name);
        ASSERT_TRUE(file.Save_Settings().Ok());
        EXPECT_EQ(Settings_Structure::Size, Bytes_Of(Path).size());
        EXPECT_EQ(Bytes_Of(Copy), before == Bytes_Of(Path) ? copy_before : before)
            << "an unchanged record keeps the older copy: " << name;
        EXPECT_TRUE(Loadable(Bytes_Of(Copy)));
    }
    // Also proves that no temporary file outlives the saves.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("TALVO_Link.dat"), QStringLiteral("TALVO_Link.dat.bak")}));
}

TEST_F(Settings_Backup_Test, A_Save_Interrupted_Between_Or_During_Its_Writes_Leaves_A_Loadable_Record) {
    // The second write of the save: never made (the program ended between the two), or cut short
    // in the file's place (a write in place that the program did not live to finish).
    for (const bool cut_short : {false, true}) {
        SCOPED_TRACE(cut_short ? "file cut short" : "ended between the writes");
        QFile::remove(Path);
        QFile::remove(Copy);
        int writes = 0;
        bool interrupt = false;
        // Passes writes through until interrupt is set, then fails the one to the main file while
        // the copy still gets through. The returned flag is true just when this function has
        // spoiled the file.
        Settings_Writer write = [&](const QString& path, QByteArrayView bytes) -> Whole_File_Result {
            ++writes;
            if (!interrupt || path == Copy)
                return Write_Whole_File(path, bytes);
            if (cut_short) {
                // ReadWrite does not truncate: the 13 characters overwrite the start of the
                // record, where the checksum lies, and the old bytes stay behind them. The next
                // load therefore sees a checksum that does not match.
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                file.write(QByteArray("half a record"));
            }
            return {QStringLiteral("interrupted"), cut_short};
        };
        Settings_File file = Make(nullptr, write);
        file.Load_Settings();
        // Two saves bring the folder to a known state, with "Current" in the file and "First" in
        // the copy. The copy must then move on to "Current" before the file is touched.
        file.Settings.Set_Machine_Name("First");
        ASSERT_TRUE(file.Save_Settings().Ok());
        file.Settings.Set_Machine_Name("Current");
        ASSERT_TRUE(file.Save_Settings().Ok());
        const QByteArray current = Bytes_Of(Path);

        interrupt = true;
        // Starts the count afresh, so that it covers the interrupted save alone: one write for the
        // copy, one for the file.
        writes = 0;
        file.Settings.Set_Machine_Name("Never saved");
        EXPECT_FALSE(file.Save_Settings().Ok());
        EXPECT_EQ(writes, 2);
        // The copy was written first and holds the last record that was saved whole.
        EXPECT_EQ(Bytes_Of(Copy), current);
        EXPECT_EQ(Bytes_Of(Path) == current, !cut_short);

        // Either way "Current" comes back: from the file itself when it was never touched, from
        // the copy when it was spoiled.
        Settings_File next = Make();
        EXPECT_TRUE(next.Load_Settings().Ok());
        EXPECT_EQ(next.Settings.Machine_Name(), "Current");
        EXPECT_EQ(next.Status, cut_short ? Settings_Restored_Corrupted : Settings_Loaded);
        EXPECT_TRUE(Loadable(Bytes_Of(Path)));
        EXPECT_TRUE(Loadable(Bytes_Of(Copy)));
    }
}

#ifdef Q_OS_UNIX
// Runs step as a user whom file permissions bind: this process when it is not root, else a child
// that gives up root for the "nobody" user. The step's result is its exit code.
int Run_As_Ordinary_User(const std::function<int()>& step) {
    // Root may write whatever the mode bits say, which would make the read-only folder below
    // meaningless.
    if (::geteuid() != 0)
        return step();
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups must go before the user id, since a process that is no longer root may not
        // change them. Exit code 90 keeps a failure here apart from the step's own results, and
        // _exit skips the exit handlers inherited from the test program.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(step());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1, which no caller takes for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

TEST_F(Settings_Backup_Test, A_Folder_Without_Room_For_A_Temporary_File_Is_Saved_In_Place) {
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs POSIX permissions";
#else
    // The file and its copy may be written, their folder may not.
    Put(Path, Record("Before") + QByteArray(12, '\x7F'));
    // The file itself carries 12 bytes beyond its record, so that saving in place has something to
    // cut off.
    Put(Copy, Record("Older"));
    const QString folder = Dir.path();
    ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Copy).constData(), 0666), 0);
    // Without write permission on the folder no entry can be created or renamed in it, but files
    // already there can still be opened for writing. Mode 0555 also lets the other user enter the
    // folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    // Returns 2 when the load goes wrong and 1 when the save does. A child process shares no
    // memory with this one, so the outcome is judged by the exit code and by reading the files
    // again.
    const int saved = Run_As_Ordinary_User([&] {
        Settings_File file = Make();
        if (!file.Load_Settings().Ok() || file.Status != Settings_Loaded)
            return 2;
        file.Settings.Set_Machine_Name("After");
        return file.Save_Settings().Ok() ? 0 : 1;
    });
    // A folder where the file does not exist yet: the save fails as it always did.
    const int unsaved = Run_As_Ordinary_User([&] {
        Settings_File file(QDir(folder).filePath(QStringLiteral("Nowhere.dat")));
        const Settings_Io_Result result = file.Save_Settings();
        return !result.Ok() && result.Error.startsWith(QStringLiteral("Cannot save Nowhere.dat:\n")) ? 0 : 1;
    });
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    EXPECT_EQ(saved, 0);
    EXPECT_EQ(unsaved, 0);
    Settings_File reread = Make();
    ASSERT_TRUE(reread.Load_Settings().Ok());
    EXPECT_EQ(reread.Status, Settings_Loaded);
    EXPECT_EQ(reread.Settings.Machine_Name(), "After");
    EXPECT_EQ(Bytes_Of(Path).size(), Settings_Structure::Size) << "the longer file is cut to the record";
    // The copy holds the previous record only, without the 12 surplus bytes that followed it in
    // the file.
    EXPECT_EQ(Bytes_Of(Copy), Record("Before"));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Nowhere.dat"))));
#endif
}

} // namespace
} // namespace talvo
