/*
 * Starts a controller's verbs, moves them on and ends them through the caller's handler. A handler
 * stored in Verbs is what marks a verb as pending; a refused verb calls its handler at once and
 * stores nothing. Step_Verbs repeats requests and tells progress, End_Verbs turns events into
 * results, and Stop_Verbs ends whatever still waits.
 */
#include "controller/Controller.h"

#include <algorithm>
#include <utility>

#include "transfer/NC_File_Choice.h"

namespace talvo {

namespace {

// Takes the waiting handler out before calling it, so that it may start the next verb.
template <typename Handler, typename... Args> void End(Handler& handler, Args&&... args) {
    // No verb of this kind is waiting, so an event that concerns none passes without effect.
    if (!handler)
        return;
    Handler done = std::move(handler);
    // A moved-from std::function has no specified value, and an empty handler is what lets the
    // next verb past the Busy test.
    handler = nullptr;
    done(std::forward<Args>(args)...);
}

} // namespace

void Controller::Reset_Job_Counter(std::function<void(Verb_Failure)> done) {
    if (Verbs.Reset_Done)
        return done(Verb_Failure::Busy);
    if (!Online())
        return done(Verb_Failure::Not_Online);
    Verbs.Reset_Done = std::move(done);
    // Taken before the click, so that only later acknowledgements count: with 4 at the start,
    // Step_Verbs ends the verb once it reads 5.
    Verbs.Reset_Acknowledged_Before = Replies.Reset_Acknowledgements();
    // The button's click: the poll tick repeats the request until it is acknowledged.
    Monitor.Img_Button_Parts_ResetClick();
}

void Controller::Read_Tools(std::function<void(const Tool_Table_Read&)> done) {
    if (Verbs.Tools_Done)
        return done({Verb_Failure::Busy, {}});
    if (!Online())
        return done({Verb_Failure::Not_Online, {}});
    Verbs.Tools_Done = std::move(done);
    Press_Get_Tools();
}

void Controller::Send_File(const QString& path, std::function<void(const Send_Result&)> done,
                           std::function<void(int)> progress) {
    if (Verbs.Send_Done)
        return done({Verb_Failure::Busy, 0, {}});
    if (!Online())
        return done({Verb_Failure::Not_Online, 0, {}});
    // The window hides its send button while the machine runs a job.
    if (Controller_Status.Machine_State.load() == Machining)
        return done({Verb_Failure::Machine_Running, 0, {}});
    // Stored before the file is dropped and sent, since End_Verbs can hand a popup raised on the
    // way only to a handler already in place.
    Verbs.Send_Done = std::move(done);
    Verbs.Send_Progress = std::move(progress);
    Drop_Files({path});
    Press_Send();
}

void Controller::Send_File(const QString& path, const QString& folder_text,
                           std::function<void(const Send_Result&)> done, std::function<void(int)> progress) {
    // A send still running keeps the folder it was started with.
    if (Verbs.Send_Done)
        return done({Verb_Failure::Busy, 0, {}});
    // Set after the Busy test but before the other refusals, so a send refused as offline has
    // still changed the folder name.
    Settings.Settings.Set_Folder_Name(Folder_Name_From_Text(folder_text));
    Send_File(path, std::move(done), std::move(progress));
}

Tool_Report Controller::Make_Tool_Report(QString folder, QString kept_tables_folder) const {
    // Written where asked and never opened: the window opens its reports itself.
    return Tool_Report(Settings, Controller_Status, Tools_Data, nullptr, System_Local_Date_Time,
                       QLocale::system(), std::move(folder), std::move(kept_tables_folder));
}

void Controller::Step_Verbs() {
    const int32_t state = Controller_Status.Comm_State.load();
    if (Verbs.Reset_Done) {
        // Compared with the count at the start; until it grows, the click is repeated, but only
        // while the link is plainly polling.
        if (Replies.Reset_Acknowledgements() > Verbs.Reset_Acknowledged_Before)
            End(Verbs.Reset_Done, Verb_Failure::None);
        else if (state == Polling)
            Monitor.Img_Button_Parts_ResetClick();
    }
    // Still polling with the handler waiting means no fetch is under way, so the button is pressed
    // again.
    if (Verbs.Tools_Done && state == Polling)
        Press_Get_Tools();
    // Told on each step during the transfer, so the same percentage may come more than once.
    if (Verbs.Send_Done && Verbs.Send_Progress && state == Sending_File)
        Verbs.Send_Progress(Transfers.Transfer.Transfer_Percent.load());
}

void Controller::End_Verbs(const Controller_Event& event) {
    switch (event.Kind) {
    case Controller_Event_Kind::Machine:
        // A lost link ends the reset and the tool read only; a pending send waits for its
        // transfer's end, a popup or Stop_Verbs.
        if (event.Machine.Kind == Event_Kind::Link_Lost) {
            End(Verbs.Reset_Done, Verb_Failure::Link_Lost);
            End(Verbs.Tools_Done, Tool_Table_Read{Verb_Failure::Link_Lost, {}});
        } else if (event.Machine.Kind == Event_Kind::Transfer_Ended) {
            // Cleared before the handler runs: the handler may start another send, whose progress
            // function would otherwise be lost.
            Verbs.Send_Progress = nullptr;
            End(Verbs.Send_Done, Send_Result{Verb_Failure::None, event.Machine.Transfer_Result,
                                             event.Machine.Transfer_Message});
        }
        break;
    case Controller_Event_Kind::Message:
        // A popup before the transfer's end: the transfer could not start.
        Verbs.Send_Progress = nullptr;
        // After a Transfer_Ended the handler is already gone, so a popup that follows it doesn't
        // replace the result.
        End(Verbs.Send_Done, Send_Result{Verb_Failure::None, 3, event.Message});
        break;
    case Controller_Event_Kind::Tools_Read: {
        Tool_Table_Read read;
        // Keeps the index inside the table whatever count was reported: -1 gives no names, a count
        // above Size gives Size names.
        const int count = std::clamp(Controller_Status.Tool_Count.load(), 0, Tools_Data_Table::Size);
        read.Names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            read.Names.push_back(Tools_Data.Tool_Name(i));
        End(Verbs.Tools_Done, read);
        break;
    }
    default:
        break;
    }
}

// Ends the pending verbs with the given failure. The send's code is 0 here as for a sent file, so
// a handler must look at Failure first.
void Controller::Stop_Verbs(Verb_Failure failure) {
    Verbs.Send_Progress = nullptr;
    End(Verbs.Reset_Done, failure);
    End(Verbs.Tools_Done, Tool_Table_Read{failure, {}});
    End(Verbs.Send_Done, Send_Result{failure, 0, {}});
}

} // namespace talvo
