#pragma once
// The job log of `talvo watch`: the rows of the window's job log with the controller's address
// as one more column, appended to the file named by --job-log.

#include <optional>
#include <string>

#include <QString>

#include "monitor/Job_Log.h"

namespace talvo::cli {

QString Watch_Job_Log_Header();
// The window's row for a finished job or a reset, then the address; nothing for other events.
std::optional<QString> Watch_Job_Log_Row(const Machine_Event& event, const std::string& address);

class Watch_Job_Log {
  public:
    explicit Watch_Job_Log(QString path) : File_Path(std::move(path)) {}
    // Appends the row whole, with the header first when the file is new or empty. False when it
    // could not be written whole; Error() says why.
    bool Append(const QString& row);
    const QString& Error() const { return Last_Error; }
    const QString& Path() const { return File_Path; }

  private:
    QString File_Path;
    QString Last_Error;
};

} // namespace talvo::cli
