#pragma once
// Counts what a command waits for (reset acknowledgements) and tells which status
// replies bring news, as replies are applied. The controller's thread only.

#include <optional>

#include "monitor/Controller_Reply.h"

namespace talvo {

class Reply_Watch {
  public:
    // Counts the reply; true for a status reply that differs from the one before it.
    bool Applied(const Controller_Reply& reply);

    int Reset_Acknowledgements() const { return Reset_Count; }

  private:
    int Reset_Count = 0;
    std::optional<Status_Reply> Last_Status;
};

} // namespace talvo
