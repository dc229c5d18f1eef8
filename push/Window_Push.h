#pragma once
// The window's push: the [Push] section of TALVO_Link.ini read at the start, a message per event
// its switches let through, and the tray menu's word on it. A problem with the settings or a
// target that stops taking messages is shown in a popup once per run; every later line goes to
// the program's log (standard error).

#include <functional>
#include <memory>

#include <QJsonObject>
#include <QString>

#include "monitor/Machine_Events.h"
#include "push/Push_Service.h"

namespace talvo {

class Window_Push {
  public:
    Window_Push(const QString& ini_path, std::function<void(const QString&)> show_message);
    ~Window_Push();

    void Post(const Machine_Event& event, const QString& machine, const QString& address,
              const QJsonObject& state);

    bool On() const { return Service != nullptr; }
    // The tray menu's entry: "Push: on (2 targets)", "Push: off", or "Push: off (settings wrong)".
    QString Menu_Text() const;

  private:
    void Say(const QString& line);

    std::function<void(const QString&)> Show_Message;
    std::unique_ptr<push::Push_Service> Service;
    bool Popup_Shown = false;
    bool Settings_Wrong = false;
};

} // namespace talvo
