#include "controller/Controller.h"

#include <chrono>
#include <utility>

#include "link/Command_Codes.h"

namespace talvo {

Controller::Controller(Controller_Options options)
    : Settings(options.Settings_Path, std::move(options.Desktop), std::move(options.Read_Settings)),
      Controller_Link(options.Timing) {
    Decoder.Health = &Health;
    Tools_Fetch.Attach(Decoder);
    Controller_Session.Events = &Events;
    Controller_Session.Health = &Health;
    Controller_Session.Attach(&Output, &Timers);

    Events.Subscribe([this](const Machine_Event& machine) {
        Controller_Event event;
        event.Kind = Controller_Event_Kind::Machine;
        event.Machine = machine;
        ++Machine_Events_Told;
        Emit(event);
        End_Verbs(event);
    });
    Output.On_Message = [this](const QString& text) {
        Controller_Event event;
        event.Kind = Controller_Event_Kind::Message;
        event.Message = text;
        Emit(event);
        End_Verbs(event);
    };
    Output.On_Tool_List_From_Top = [this] {
        const Controller_Event event{Controller_Event_Kind::Tools_Read, {}, {}, {}, {}};
        Emit(event);
        End_Verbs(event);
    };

    Decoder.Deliver_To(&Mailbox);
    Decoder.On_Applied = [this](const Controller_Reply& reply) {
        if (Replies.Applied(reply))
            Status_News = true;
        if (reply.Type != Reply_Status)
            return;
        // Each status is a step of the machine events, so an alarm that came and went between
        // two ticks is raised and cleared like one the window showed; the state those events
        // explain is told right after them, from the same status.
        const uint64_t told_before = Machine_Events_Told;
        Monitor.Take_New_Status();
        if (Machine_Events_Told != told_before) {
            Status_News = true;
            Replies_Applied();
        }
    };

    QObject::connect(&Timers.Poll, &QTimer::timeout, [this] { Poll_Timer_Tick(); });
    QObject::connect(&Timers.Watchdog, &QTimer::timeout, [this] { Watchdog_Tick(); });
    QObject::connect(&Timers.Blink, &QTimer::timeout, [this] { Blink_Tick(); });
    QObject::connect(&Timers.File_Time, &QTimer::timeout, [this] { File_Sent_Tick(); });
}

Controller::~Controller() {
    Listeners->Clear();
    Verbs = {};
    // The send worker and the receive thread use the link, the record, the decoder and the tool
    // table: both end before any member goes.
    Transfers.Stop_Transfer();
    Controller_Session.Stop_Link();
    Controller_Session.Attach(nullptr, nullptr);
}

void Controller::Aim_At(const std::array<uint8_t, 4>& octets) {
    Settings.Settings.Set_My_TALVO_Network(false);
    Settings.Settings.Set_IP_Address(octets);
}

Controller_Subscription Controller::Subscribe(Listener listener) {
    return {Listeners, Listeners->Add(std::move(listener))};
}

void Controller::Start() {
    Address_Claim.Take(Address());
    Controller_Session.Start_Link();
    Tell_Picture();
    Check_State();
}

void Controller::Stop() {
    Stop_Verbs(Verb_Failure::Stopped);
    Address_Claim.Release();
    Controller_Session.Stop_Link();
    Check_State();
}

void Controller::Begin_Stop() {
    Timers.Poll.stop();
    Timers.Watchdog.stop();
    Controller_Link.Request_Server_Stop();
}

void Controller::Stop_If_Running() {
    if (Controller_Link.Server_Thread_Running || Controller_Link.Has_Server_Thread())
        Stop();
}

void Controller::Replies_Applied() {
    // A new status is told when it arrives, not at the next poll tick: readers (the dashboard,
    // MQTT, the logs) see a change up to one tick sooner. The window still draws at the tick.
    // The tool-change alert is the tick's to show: until it has, the state would name something
    // the window never showed.
    if (std::exchange(Status_News, false) &&
        Controller_Status.Tool_Change_Pending == Monitor.Tool_Change_Shown())
        Check_State();
}

void Controller::Poll_Timer_Tick() {
    // The tick acts on every reply received before it.
    Mailbox.Drain();
    Monitor.tmr_Get_TALVO_InfoTimer();
    Transfers.Show_File_Size();
    Tell_Picture();
    Check_State();
    Step_Verbs();
    Emit({Controller_Event_Kind::Polled, {}, {}, {}, {}});
}

void Controller::Watchdog_Tick() {
    // A reply received before the watchdog looks keeps the link up.
    Mailbox.Drain();
    const bool connected = Connected();
    Controller_Session.tmr_Connection_TimeoutTimer();
    Tell_Picture();
    if (connected != Connected())
        Check_State();
}

void Controller::Blink_Tick() {
    Monitor.tmr_Messgae_BlinkTimer();
    Tell_Picture();
}

void Controller::File_Sent_Tick() {
    Transfers.tmr_File_Sent_TimeTimer();
    Tell_Picture();
}

void Controller::Drop_Files(const QStringList& paths) {
    Transfers.FormDropFiles(paths);
    Tell_Picture(true);
}

void Controller::Press_Send() {
    Transfers.Img_Send_File_ConnectClick();
    Tell_Picture(true);
}

void Controller::Press_Reset() {
    Monitor.Img_Button_Parts_ResetClick();
}

void Controller::Press_Get_Tools() {
    Tools_Fetch.Img_Get_Tools_DataClick();
    Tell_Picture(true);
}

Settings_Io_Result Controller::Set_Folder_Text(const QString& text) {
    return Transfers.Edit_TALVO_FolderChange(text);
}

void Controller::Tell_Picture(bool always) {
    if (!always && Output.Picture == Told_Picture)
        return;
    Told_Picture = Output.Picture;
    Controller_Event event;
    event.Kind = Controller_Event_Kind::Picture;
    event.Picture = Told_Picture;
    Emit(event);
}

Controller_State Controller::Bare_State() const {
    Controller_State_Source source;
    source.Address = Address();
    source.Watching = Events.Watching();
    source.Connected = Connected();
    source.Status_Drawn = Monitor.Status_Shown();
    source.Tool_Change_Shown = Monitor.Tool_Change_Shown();
    source.Answered = Events.Last_Status().has_value();
    return Make_Controller_State(Controller_Status, source);
}

Controller_State Controller::State() const {
    Controller_State state = Bare_State();
    state.Link = Health.Figures(std::chrono::steady_clock::now());
    return state;
}

void Controller::Check_State() {
    // Checked at every tick and reply: the link figures are worked out only for a state that is told.
    Controller_State now = Bare_State();
    const bool same = Told_Any && Same_State(now, Told) && now.Watching == Told.Watching &&
                      now.Connected == Told.Connected && now.Answered == Told.Answered &&
                      now.Machining == Told.Machining;
    if (same)
        return;
    now.Link = Health.Figures(std::chrono::steady_clock::now());
    Told = now;
    Told_Any = true;
    Controller_Event event;
    event.Kind = Controller_Event_Kind::State_Changed;
    event.State = std::move(now);
    Emit(event);
}

void Controller::Emit(const Controller_Event& event) {
    Listeners->Emit(event);
}

} // namespace talvo
