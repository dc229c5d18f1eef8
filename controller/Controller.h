#pragma once
// One controller, whole: its settings record, link, status record, decoder, session, poll tick,
// file transfer, tool fetch, machine events and link health, built and taken down in one order
// that is right for the threads. The window program owns one and its main window draws the
// picture the controller tells; the command-line program owns one per controller and runs them
// headless. Readers subscribe to its events and read its state. GUI thread (the thread of its
// event loop) only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

#include "controller/Controller_Claim.h"
#include "controller/Controller_Event.h"
#include "controller/Controller_State.h"
#include "controller/Controller_Subscription.h"
#include "controller/Controller_Timers.h"
#include "controller/Controller_Verbs.h"
#include "controller/Reply_Watch.h"
#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Reply_Mailbox.h"
#include "monitor/Session.h"
#include "monitor/Window_Picture.h"
#include "settings/Settings.h"
#include "tools/Tool_Fetch.h"
#include "tools/Tool_Report.h"
#include "tools/Tools_Data.h"
#include "transfer/File_Transfer.h"

namespace talvo {

struct Controller_Options {
    // The settings file; empty: a record in memory only, never written.
    QString Settings_Path;
    std::function<Desktop_Size()> Desktop;
    Settings_Reader Read_Settings;
    Link_Timing Timing = {};
};

class Controller {
  public:
    using Listener = std::function<void(const Controller_Event&)>;

    explicit Controller(Controller_Options options = {});
    // A transfer and the receive thread end before anything they use goes.
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Aims the controller at one address outside the controller's own network (the settings
    // record in memory).
    void Aim_At(const std::array<uint8_t, 4>& octets);

    // Readers are called in the order they subscribed, on this object's thread, for as long as
    // the subscription is kept.
    Controller_Subscription Subscribe(Listener listener);

    // Starts the receive thread and the connection procedure, as the Connect button does; takes
    // the claim on the address when Claim().Program names this program.
    void Start();
    // Stops the receive thread (waits up to one receive time-out), the poll and the watchdog, and
    // gives up the claim.
    void Stop();
    // Stop, when a receive thread runs or is left over.
    void Stop_If_Running();
    // The first half of a stop, for ending many controllers together: nothing more is asked and
    // the receive thread is asked to end, without waiting. Stop() then waits at most the rest of
    // one receive time-out.
    void Begin_Stop();

    // The connected view is shown: the watchdog runs only then.
    bool Connected() const { return Timers.Watchdog.isActive(); }
    // Connected, and a status reply of this connection has been drawn.
    bool Online() const { return Connected() && Monitor.Status_Shown(); }
    // The controller's state as the window shows it, with link health.
    Controller_State State() const;
    // The address the settings name.
    std::string Address() const { return Controller_Address(Settings.Settings); }

    // Verbs for a controller whose status is shown (Online()). Each ends once, on this object's
    // thread, with its result; one of the same kind still running ends a new one with Busy.
    // The reset asks again, as the window's button would need clicking again, when a late
    // date/time acknowledgement ends the request before the controller acknowledged it.
    void Reset_Job_Counter(std::function<void(Verb_Failure)> done);
    // Likewise the tool read, when a late acknowledgement abandons it.
    void Read_Tools(std::function<void(const Tool_Table_Read&)> done);
    // Sends the file to the folder the settings name, as a file dropped on the window and the
    // send button would; progress is told at each poll tick while the file goes.
    void Send_File(const QString& path, std::function<void(const Send_Result&)> done,
                   std::function<void(int percent)> progress = {});
    // The same into the drive's folder named by folder_text, as typed into the window's folder
    // box (cleaned the same way; empty: the drive's top).
    void Send_File(const QString& path, const QString& folder_text,
                   std::function<void(const Send_Result&)> done,
                   std::function<void(int percent)> progress = {});

    // The tool report and comparison of the table read last (Read_Tools), for this controller.
    Tool_Report Make_Tool_Report(QString folder, QString kept_tables_folder) const;
    // Every datagram sent and received also goes to tap (a recording); nullptr: none. The tap
    // outlives the receive thread or is taken away before it goes.
    void Record_To(Datagram_Tap* tap) { Controller_Link.Set_Tap(tap); }
    // The link's time limits.
    const Link_Timing& Timing() const { return Controller_Link.Timing(); }

    // What the window shows now; a Picture event tells each change.
    const Window_Picture& Picture() const { return Output.Picture; }

    // The window's own commands, as its controls give them. Each tells the picture it leaves.
    // Files dropped on the window (only the first counts); a file opened from outside likewise.
    void Drop_Files(const QStringList& paths);
    // The send button: the chosen file to the folder the settings name.
    void Press_Send();
    // The job counter's reset button.
    void Press_Reset();
    // The button that reads the tool table.
    void Press_Get_Tools();
    // Every change of the folder box's text; says whether saving the settings failed.
    Settings_Io_Result Set_Folder_Text(const QString& text);
    // The tool names read last.
    const Tools_Data_Table& Tools() const { return Tools_Data; }

    // The timers' handlers; tests call them directly.
    void Poll_Timer_Tick();
    void Watchdog_Tick();
    void Blink_Tick();
    void File_Sent_Tick();
    // The timers, for the window's names of them; only the controller starts and stops them.
    QTimer& Timer(Tick_Timer timer) { return Timers.Timer(timer); }

    // Which other program on this computer follows the address: off until its Program is set,
    // which names this program to others and asks to be told of them.
    Controller_Claim& Claim() { return Address_Claim; }
    // The settings record the controller runs by: the window program's windows edit and save it.
    Settings_File& Settings_Record() { return Settings; }

    // The parts themselves, for the window program's owner (its tool report and the end of a
    // transfer at program end) and for tests that look inside. Readers use the door above.
    struct Parts {
        Settings_File& Settings;
        Link& Controller_Link;
        TALVO_Status_Structure& Controller_Status;
        Session& Controller_Session;
        Tools_Data_Table& Tools_Data;
        Machine_Events& Events;
        Link_Health& Health;
        File_Transfer& Transfers;
        Reply_Mailbox& Mailbox;
    };
    Parts Inside() {
        return {Settings,  Controller_Link, Controller_Status, Controller_Session, Tools_Data, Events, Health,
                Transfers, Mailbox};
    }

  private:
    Settings_File Settings;
    Link Controller_Link;
    TALVO_Status_Structure Controller_Status;
    Link_Health Health;
    Machine_Events Events;
    Reply_Decoder Decoder{Controller_Status};
    Reply_Watch Replies;
    // Replies reach this object's thread through it; it goes after the receive thread has ended.
    Reply_Mailbox Mailbox{[this](const Controller_Reply& reply) { Decoder.Apply(reply); },
                          [this] { Replies_Applied(); }};
    Session Controller_Session{Settings, Controller_Link, Controller_Status, Decoder};
    Controller_Timers Timers;
    Window_Output Output;
    Tools_Data_Table Tools_Data;
    // Declared before the poll tick, which reads its shared values, so it goes after it.
    File_Transfer Transfers{Controller_Link, Controller_Status, Settings, Output, Timers};
    Poll_Tick Monitor{Controller_Session, Output, Timers, Transfers.Transfer, Transfers.NC_File_To_Send};
    Tool_Fetch Tools_Fetch{Controller_Link, Controller_Status, Tools_Data, Output.Picture, Timers};
    Controller_Claim Address_Claim;

    void Emit(const Controller_Event& event);
    // The verbs' next step after a poll tick, and their end on a machine event or a message.
    void Step_Verbs();
    void End_Verbs(const Controller_Event& event);
    void Stop_Verbs(Verb_Failure failure);
    // After a batch of replies: a status with news is told once, with the batch's last values.
    void Replies_Applied();
    // Tells the readers when the state has changed since it was last told.
    void Check_State();
    // Tells the readers when what the window shows has changed since it was last told; after a
    // command of the window's, always, so that its answer is drawn whole.
    void Tell_Picture(bool always = false);
    // The state without the link figures, which no comparison looks at.
    Controller_State Bare_State() const;

    const std::shared_ptr<Controller_Listeners> Listeners = std::make_shared<Controller_Listeners>();
    Pending_Verbs Verbs;
    bool Status_News = false;
    uint64_t Machine_Events_Told = 0;
    Controller_State Told;
    bool Told_Any = false;
    Window_Picture Told_Picture;
};

} // namespace talvo
