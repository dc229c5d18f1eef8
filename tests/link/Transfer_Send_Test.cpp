// Sending NC files to the simulated controller's USB drive over loopback UDP.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <thread>

#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "monitor/Session.h"
#include "sim/Controller_Simulator.h"
#include "sim/Usb_Drive.h"
#include "support/Recording_Output.h"
#include "support/Test_Support.h"
#include "transfer/File_Transfer.h"

using namespace talvo;
using talvo::test::Text;
using namespace std::chrono_literals;
using talvo::test::Recording_Output;
using talvo::test::Wait_Until;

namespace {

QByteArray Pattern(qsizetype size, uint32_t seed = 7) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::mt19937 random(seed);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

QByteArray Read_All(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

int32_t Chunk_Number(std::span<const uint8_t> d) {
    return static_cast<int32_t>(d[7] | d[8] << 8 | d[9] << 16 | uint32_t(d[10]) << 24);
}

int32_t Chunk_Number(const sim::Sim_Request& r) {
    return Chunk_Number(r.Data);
}

// When the link put each file chunk out, taken on the sending side: a loaded machine can only
// lengthen the wait between a chunk and its resend there, never shorten it.
class Chunk_Send_Times : public Datagram_Tap {
  public:
    void Tap_Datagram(Tap_Direction direction, std::span<const uint8_t> datagram) override {
        if (direction != Tap_Direction::To_Controller || datagram.size() < 11 || datagram[2] != 11)
            return;
        std::lock_guard lock(Guard);
        Sent.push_back({std::chrono::steady_clock::now(), Chunk_Number(datagram)});
    }
    std::vector<std::pair<std::chrono::steady_clock::time_point, int32_t>> Times() const {
        std::lock_guard lock(Guard);
        return Sent;
    }

  private:
    mutable std::mutex Guard;
    std::vector<std::pair<std::chrono::steady_clock::time_point, int32_t>> Sent;
};

sim::Sim_Faults Silent(bool silent) {
    sim::Sim_Faults faults;
    faults.Silent = silent;
    return faults;
}

// Short waits so that failures end quickly; a test that needs the real timing builds its own.
constexpr Transfer_Timing Quick{2, 10, 250};

class Transfer_Send_Test : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Sim.Start_On_Free_Loopback());
        Drive = std::make_unique<sim::Usb_Drive>(Sim, std::filesystem::path(Drive_Dir.path().toStdString()));
        ASSERT_TRUE(test::Identify_With(Sim, Controller, Decoder, Status));
        Status.Comm_State = Polling;
        Make_Transfer(Quick);
    }
    // The worker uses the link, the receive thread the decoder: both end before the members go.
    void TearDown() override {
        Transfer.reset();
        Controller.Stop_Server_Thread();
        test::Expect_No_Malformed_Requests(Sim);
    }

    // Everything the worker put out before now has reached the simulator once this status
    // request, sent after it through the same endpoint, has been seen and answered. The answer is
    // waited for too, so that it cannot pass for the answer of a later header.
    void Flush_Requests() {
        const std::size_t before = Sim.Requests_Of(Cmd_Status_Request).size();
        Controller.Reply_Received = false;
        Send_Status_Request(Controller, true);
        ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Status_Request, 10s, before + 1));
        ASSERT_TRUE(Wait_Until([&] { return Controller.Reply_Received.load(); }, 10s));
    }

    void Make_Transfer(Transfer_Timing timing) {
        Transfer.reset();
        Transfer = std::make_unique<File_Transfer>(Controller, Status, Settings, View.Output, View, timing);
        Tick = std::make_unique<Poll_Tick>(Current, View.Output, View, Transfer->Transfer,
                                           Transfer->NC_File_To_Send);
    }

    QString Make_File(const QString& name, const QByteArray& bytes) {
        const QString path = Source_Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Drops the file, presses Send and waits for the worker's end.
    void Send(const QString& path, std::chrono::milliseconds limit = 20s) {
        Transfer->FormDropFiles({path});
        ASSERT_TRUE(Transfer->NC_File_To_Send.File_Chosen);
        Transfer->Img_Send_File_ConnectClick();
        ASSERT_TRUE(Wait_Until([&] { return !Transfer->Transfer_Running(); }, limit));
    }

    std::vector<sim::Sim_Request> Chunks() const { return Sim.Requests_Of(11); }

    QTemporaryDir Source_Dir;
    QTemporaryDir Drive_Dir;
    QTemporaryDir Settings_Dir;
    sim::Controller_Simulator Sim;
    std::unique_ptr<sim::Usb_Drive> Drive;
    Link Controller{Link_Timing{1000, 1, 20, 11, test::Test_Link_Timing().First_Port,
                                test::Test_Link_Timing().Last_Port}}; // header wait 220 ms
    TALVO_Status_Structure Status;
    Reply_Decoder Decoder{Status};
    Settings_File Settings{Settings_Dir.filePath("TALVO_Link.dat")};
    Session Current{Settings, Controller, Status, Decoder};
    Recording_Output View;
    std::unique_ptr<File_Transfer> Transfer;
    std::unique_ptr<Poll_Tick> Tick;
};

} // namespace

TEST_F(Transfer_Send_Test, ThreeThousandBytesArriveIdenticalInThreeChunks) {
    Make_Transfer({});
    Settings.Settings.Set_Folder_Name("NC");
    const QByteArray bytes = Pattern(3000);
    // A slow drive, so that every step of the percentage can be watched.
    Drive->Set_Faults({.Ack_Delay_Ms = 40});
    Transfer->FormDropFiles({Make_File("PART1.NC", bytes)});
    Transfer->Img_Send_File_ConnectClick();

    EXPECT_EQ(Text(View.Picture.Machine_State), "Sending File...");
    EXPECT_EQ(View.Picture.Machine_State.Look, Caption_Look::Busy);
    EXPECT_FALSE(View.Timer(Tick_Timer::Blink));
    EXPECT_EQ(View.Picture.Progress, 0);
    // A second click while the transfer runs does nothing.
    Transfer->Img_Send_File_ConnectClick();

    std::vector<int32_t> seen;
    ASSERT_TRUE(Wait_Until([&] {
        const int32_t p = Transfer->Transfer.Transfer_Percent;
        if (seen.empty() || seen.back() != p)
            seen.push_back(p);
        return !Transfer->Transfer_Running();
    }));
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 48, 97, 100}));
    EXPECT_EQ(Status.Comm_State, File_Sent);
    EXPECT_EQ(Transfer->Transfer.Transfers_Ended, 1u); // the tick redraws what the transfer drew over
    EXPECT_EQ(Drive->Headers_Seen(), 1);

    const auto header = Sim.Requests_Of(10).at(0).Data;
    EXPECT_EQ(header.size(), 18u + 2 + 8);
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 7, header.begin() + 11),
              (std::vector<uint8_t>{0xB8, 0x0B, 0, 0}));
    const auto chunks = Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Chunk_Number(chunks[i]), i);
        EXPECT_EQ(chunks[i].Data.size(), i < 2 ? 1460u : 113u);
    }
    const auto file = Drive->Last_File();
    EXPECT_TRUE(file.Complete);
    EXPECT_EQ(file.Path.filename(), "PART1.NC");
    EXPECT_EQ(file.Path.parent_path().filename(), "NC");
    EXPECT_EQ(Read_All(file.Path), bytes);

    // The GUI side: the size text, then the tick that starts the time since sending.
    Transfer->Show_File_Size();
    EXPECT_EQ(Text(View.Picture.File_Time), "File size: 2 KB");
    Tick->tmr_Get_TALVO_InfoTimer();
    EXPECT_TRUE(View.Timer(Tick_Timer::File_Time));
    EXPECT_EQ(Status.Comm_State, Polling);
    EXPECT_TRUE(View.Messages.empty());
    Transfer->tmr_File_Sent_TimeTimer();
    EXPECT_EQ(Text(View.Picture.File_Time), "File sent 1 seconds ago");
}

TEST_F(Transfer_Send_Test, ChunkBoundariesAndTheEmptyFile) {
    const struct {
        int Size;
        std::vector<int> Chunk_Sizes;
    } cases[] = {{1449, {1449}}, {1450, {1449, 1}}, {0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Size);
        Sim.Clear_Requests();
        const QByteArray bytes = Pattern(c.Size, static_cast<uint32_t>(c.Size));
        Send(Make_File(QStringLiteral("b%1.tap").arg(c.Size), bytes));
        EXPECT_EQ(Status.Comm_State, File_Sent);
        const auto file = Drive->Last_File();
        EXPECT_TRUE(file.Complete);
        EXPECT_EQ(file.Chunk_Sizes, c.Chunk_Sizes);
        EXPECT_EQ(Read_All(file.Path), bytes);
        EXPECT_EQ(Chunks().size(), c.Chunk_Sizes.size());
        EXPECT_EQ(Transfer->Transfer.Transfer_Percent, c.Size == 0 ? 0 : 100);
        // An empty folder name sends the file to the drive's root.
        EXPECT_EQ(file.Folder, "\\");
        EXPECT_EQ(file.Path.parent_path(), std::filesystem::path(Drive_Dir.path().toStdString()));
        Status.Comm_State = Polling;
    }
}

TEST_F(Transfer_Send_Test, EachFailureEndsWithItsCodeAndMessage) {
    const struct {
        const char* Name;
        sim::Usb_Drive_Faults Faults;
        bool Controller_Silent;
        int32_t Code;
        std::size_t Chunks_Sent; // at least this many
    } cases[] = {
        {"no answer to the header", {}, true, 1, 0},
        {"silent after the first chunk", {.Silent_From_Chunk = 1}, false, 1, 2},
        {"no USB drive", {.No_Drive = true}, false, 2, 0},
        {"other header error", {.Header_Status = 7}, false, 3, 0},
        {"header answer too short", {.Short_Header_Reply = true}, false, 3, 0},
        {"cancelled on the controller", {.Cancel_At_Chunk = 1}, false, 4, 2},
        {"cannot write", {.Write_Fail_At_Chunk = 0}, false, 5, 1},
    };
    const QString path = Make_File("fail.nc", Pattern(5000));
    uint32_t ended = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sim.Clear_Requests();
        Drive->Set_Faults(c.Faults);
        Sim.Set_Faults(Silent(c.Controller_Silent));
        View.Messages.clear();
        Send(path);
        EXPECT_EQ(Status.Comm_State, Polling);
        EXPECT_EQ(Status.Transfer_Error, c.Code);
        EXPECT_EQ(Transfer->Transfer.Transfers_Ended, ++ended);
        Sim.Set_Faults({});
        Flush_Requests();
        EXPECT_GE(Chunks().size(), c.Chunks_Sent);
        if (c.Code == 2 || c.Code == 3) {
            EXPECT_EQ(Chunks().size(), 0u);
        }
        if (c.Code == 4 || c.Code == 5) {
            // Nothing goes out after the controller's refusal.
            EXPECT_EQ(Chunk_Number(Chunks().back()), static_cast<int32_t>(c.Chunks_Sent) - 1);
        }
        // The message shows in any state; state 0 keeps the tick from polling status, whose late
        // replies would otherwise be taken for the next header's answer.
        Status.Comm_State = Not_Started;
        Tick->tmr_Get_TALVO_InfoTimer();
        Status.Comm_State = Polling;
        ASSERT_EQ(View.Messages.size(), 1u);
        EXPECT_EQ(View.Messages.front(), Transfer_Error_Message(c.Code));
        EXPECT_EQ(Status.Transfer_Error, 0);
        EXPECT_TRUE(View.Picture.File_Time.Shown);
    }
}

TEST_F(Transfer_Send_Test, ALostAcknowledgementBringsTheChunkAgainAfterAbout200ms) {
    Make_Transfer({});
    Chunk_Send_Times sent;
    Controller.Set_Tap(&sent);
    const QByteArray bytes = Pattern(3000);
    Drive->Set_Faults({.Lose_Next_Acks = 1});
    Send(Make_File("lost.nc", bytes));
    Controller.Set_Tap(nullptr);
    EXPECT_EQ(Status.Comm_State, File_Sent);
    EXPECT_EQ(Read_All(Drive->Last_File().Path), bytes);
    const auto chunks = Chunks();
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(Chunk_Number(chunks[0]), 0);
    EXPECT_EQ(Chunk_Number(chunks[1]), 0);
    EXPECT_EQ(chunks[0].Data, chunks[1].Data);
    // The resend waits 100 polls kept on a schedule of one per 2 ms from the first put-out.
    const auto times = sent.Times();
    ASSERT_EQ(times.size(), 4u);
    ASSERT_EQ(times[1].second, 0);
    EXPECT_GE(times[1].first - times[0].first, 190ms);
}

TEST_F(Transfer_Send_Test, DuplicatedAndDelayedAcknowledgementsStillGiveTheSameFile) {
    const QByteArray bytes = Pattern(20000, 3);
    Drive->Set_Faults({.Duplicate_Acks = true, .Ack_Delay_Ms = 3});
    Send(Make_File("dup.cnc", bytes));
    EXPECT_EQ(Status.Comm_State, File_Sent);
    EXPECT_EQ(Read_All(Drive->Last_File().Path), bytes);
}

TEST_F(Transfer_Send_Test, AFiveMegabyteFileSurvivesLossOfChunksAndAcknowledgements) {
    Make_Transfer({1, 3, 25000});
    const QByteArray bytes = Pattern(5 * 1024 * 1024 + 123, 11);
    Drive->Set_Faults({.Lose_Ack_Percent = 20, .Lose_Chunk_Percent = 20});
    Send(Make_File("big.nc", bytes), 120s);
    EXPECT_EQ(Status.Comm_State, File_Sent);
    const auto file = Drive->Last_File();
    EXPECT_TRUE(file.Complete);
    EXPECT_TRUE(Read_All(file.Path) == bytes);
    const std::size_t needed = (static_cast<std::size_t>(bytes.size()) + 1448) / 1449;
    EXPECT_EQ(file.Chunk_Sizes.size(), needed);
    // The losses really happened: many chunks went out more than once.
    EXPECT_GT(static_cast<std::size_t>(Drive->Chunks_Seen()), needed + needed / 4);
}

TEST_F(Transfer_Send_Test, AFileThatCannotBeReadEndsWithCode3) {
    const QString path = Make_File("gone.nc", Pattern(100));
    Transfer->FormDropFiles({path});
    ASSERT_TRUE(QFile::remove(path));
    Transfer->Img_Send_File_ConnectClick();
    ASSERT_TRUE(Wait_Until([&] { return !Transfer->Transfer_Running(); }));
    EXPECT_EQ(Status.Comm_State, Polling);
    EXPECT_EQ(Status.Transfer_Error, 3);
    EXPECT_EQ(Transfer->Transfer.Transfers_Ended, 1u);
    EXPECT_EQ(Drive->Headers_Seen(), 0);
    Tick->tmr_Get_TALVO_InfoTimer();
    EXPECT_EQ(View.Messages, std::vector<QString>{"An error occurred while\ntransfering file"});
}

TEST_F(Transfer_Send_Test, DisconnectDuringATransferEndsItWithCode1) {
    Drive->Set_Faults({.Ack_Delay_Ms = 20});
    Transfer->FormDropFiles({Make_File("cut.nc", Pattern(100000))});
    Transfer->Img_Send_File_ConnectClick();
    ASSERT_TRUE(Sim.Wait_For_Command(11, 5s, 2));
    Controller.Close_Send_Endpoint();
    // Until the worker has ended, another Send is refused, with a word why.
    Status.Comm_State = Polling;
    Transfer->Img_Send_File_ConnectClick();
    EXPECT_EQ(Status.Comm_State, Polling); // an accepted click would have set 7
    EXPECT_EQ(View.Messages, std::vector<QString>{Previous_Transfer_Ending_Message()});
    ASSERT_TRUE(Wait_Until([&] { return !Transfer->Transfer_Running(); }, 60s));
    EXPECT_EQ(Status.Transfer_Error, 1);
    Controller.Open_Send_Endpoint(Sim.Address());
    Flush_Requests();
    EXPECT_EQ(Drive->Headers_Seen(), 1);
}

TEST_F(Transfer_Send_Test, ProgramEndDuringATransferStopsAndJoinsAtOnce) {
    Make_Transfer({});
    for (const bool in_header : {false, true}) {
        SCOPED_TRACE(in_header ? "waiting for the header answer" : "sending chunks");
        Sim.Clear_Requests();
        Make_Transfer({});
        Sim.Set_Faults(Silent(in_header));
        Drive->Set_Faults({.Ack_Delay_Ms = 20});
        Transfer->FormDropFiles({Make_File("end.nc", Pattern(200000))});
        Transfer->Img_Send_File_ConnectClick();
        ASSERT_TRUE(Sim.Wait_For_Command(in_header ? 10 : 11, 5s, in_header ? 1 : 3));
        const auto start = std::chrono::steady_clock::now();
        Transfer.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_NE(Status.Comm_State, Sending_File);
        Sim.Set_Faults({});
        Make_Transfer({});
    }
}

TEST_F(Transfer_Send_Test, DuplicatedOrReorderedRepliesKeepTheChunkSendsBounded) {
    // The resend period is shortened to 100 ms; the reordering holds a reply alone for at most
    // 180 ms, which the 220 ms header wait of this fixture outlasts.
    Make_Transfer({2, 50, 25000});
    // A controller that takes a millisecond per chunk answers each copy on its own, so that no
    // two answers arrive as one.
    Drive->Set_Faults({.Ack_Delay_Ms = 1});
    constexpr int Chunk_Count = 100;
    const QByteArray bytes = Pattern(Chunk_Count * 1449 - 300, 5);
    const QString path = Make_File("faults.nc", bytes);
    sim::Sim_Faults duplicated;
    duplicated.Duplicate_Replies = true;
    sim::Sim_Faults reordered;
    reordered.Reorder_Percent = 5;
    reordered.Reorder_Hold_Ms = 180;
    const struct {
        const char* Name;
        sim::Sim_Faults Faults;
    } cases[] = {
        {"every reply duplicated", duplicated},
        {"5 % of replies held back behind the next", reordered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sim.Clear_Requests();
        const int held_before = Sim.Replies_Held();
        Sim.Set_Faults(c.Faults);
        Send(path, 120s);
        Sim.Set_Faults({});
        const int held = Sim.Replies_Held() - held_before;
        EXPECT_EQ(Status.Comm_State, File_Sent);
        EXPECT_EQ(Read_All(Drive->Last_File().Path), bytes);
        Flush_Requests();
        const auto sends = static_cast<int>(Chunks().size());
        if (c.Faults.Duplicate_Replies) {
            // One quick resend for the copy of the previous answer, and the copies it earns are
            // expected: two sends per chunk, however long the file.
            EXPECT_LE(sends, 2 * Chunk_Count);
        } else {
            // A held answer costs the one timed resend that overtakes it; the held answer then
            // comes in as expected and sends nothing.
            EXPECT_GT(held, 0);
            EXPECT_LE(sends, Chunk_Count + held);
            EXPECT_LE(sends, Chunk_Count * 11 / 10);
        }
        Status.Comm_State = Polling;
    }
}

TEST_F(Transfer_Send_Test, AWorkerLeftRunningAcrossAReconnectEndsDespiteStatusReplies) {
    // Gives up after 1500 polls of 2 ms (about 3 s) without an acknowledgement.
    Make_Transfer({2, 10, 1500});
    Drive->Set_Faults({.Silent_From_Chunk = 1});
    Transfer->FormDropFiles({Make_File("left.nc", Pattern(10000))});
    Transfer->Img_Send_File_ConnectClick();
    ASSERT_TRUE(Sim.Wait_For_Command(11, 10s, 2));
    // Disconnect, then connect again: the worker goes on, and the new connection's status replies
    // reach it as replies of another type.
    Controller.Close_Send_Endpoint();
    Controller.Open_Send_Endpoint(Sim.Address());
    Status.Comm_State = Polling;
    std::atomic<bool> stop{false};
    std::thread status_replies([&] {
        while (!stop) {
            Sim.Send_To_Client(sim::Controller_Simulator::Status_Reply(Sim.Machine()));
            std::this_thread::sleep_for(5ms);
        }
    });

    // A click while it ends says why nothing starts.
    ASSERT_TRUE(Transfer->Transfer_Running());
    Transfer->Img_Send_File_ConnectClick();
    EXPECT_EQ(View.Messages,
              std::vector<QString>{"The previous file transfer is still ending.\nPlease try again shortly."});
    EXPECT_EQ(Status.Comm_State, Polling);

    // The replies do not keep it alive: it gives up counting from its last acknowledgement.
    const bool ended = Wait_Until([&] { return !Transfer->Transfer_Running(); }, 60s);
    stop = true;
    status_replies.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(Status.Transfer_Error, 1);
    Flush_Requests();
    EXPECT_EQ(Drive->Headers_Seen(), 1); // the refused click sent nothing
    // Each status reply may bring the chunk again at once, but only once per timed resend.
    const auto copies = static_cast<int>(Sim.Requests_Of(11).size()) - 1;
    EXPECT_LE(copies, 2 * (1500 / 11 + 1));

    // Once it has ended, Send starts the next transfer.
    Drive->Set_Faults({});
    View.Messages.clear();
    Status.Transfer_Error = 0;
    Send(Make_File("next.nc", Pattern(3000)));
    EXPECT_EQ(Status.Comm_State, File_Sent);
    EXPECT_TRUE(View.Messages.empty());
}
