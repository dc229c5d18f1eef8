#pragma once
// What every one-controller command does first: connect as the window does (identity with the
// receive port, date and time, the first status drawn), within two reply waits, and then hand
// over to the command, running the event loop until the command finishes.

#include <functional>

#include <QTimer>

#include "controller/Controller.h"

namespace talvo::cli {

class Command_Run {
  public:
    // controller: headless and aimed at the command's address.
    explicit Command_Run(Controller& controller);

    // Runs until Finish; returns its code. Connected runs once, after the first status is drawn;
    // After_Tick after every later poll tick.
    int Exec(const std::function<void()>& connected);
    void Finish(int code);

    std::function<void()> After_Tick;

  private:
    Controller& Core;
    Controller_Subscription Told;
    QTimer Deadline;
    bool Is_Connected = false;
    bool Finished = false;
};

// The connection limit: the reply wait (2.2 s with the link's timing), twice.
int Connect_Limit_Ms(const Link_Timing& timing);

// Messages of the program, one line each, on standard error and standard output.
void Print_Error(const QString& text);
void Print_Out(const QString& text);
// Bytes that are already UTF-8, as they are (a report of any size, without a copy).
void Print_Bytes(const QByteArray& bytes);
// JSON on standard output, with the controller's texts unable to steer a terminal.
void Print_Json(const QByteArray& json);

} // namespace talvo::cli
