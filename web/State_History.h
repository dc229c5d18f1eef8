#pragma once
// The last 24 h of the state log that `talvo watch --state-log` writes, read once at the start so
// that a dashboard started again keeps its timelines. Read with the report's reader: damaged rows
// are skipped, and a missing or unreadable file only means empty timelines.

#include <functional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "web/Dashboard_Feed.h"

namespace talvo::web {

class State_History {
  public:
    // problem: told once about a file that is not a state log or cannot be read, and once about
    // its damaged rows; not about a file that is not there yet.
    State_History(const QString& path, const QDateTime& now,
                  const std::function<void(const QString&)>& problem);

    // Hands the model (under key) the rows of the controller at address, and, once its name is
    // known, the rows of that controller from other addresses or without one. Each row once.
    void Give(Dashboard_Feed& model, const QString& key, const QString& address,
              const QString& controller = {});
    std::size_t Rows() const { return History.size(); }

  private:
    struct Row {
        QDateTime Start;
        QDateTime End;
        QString State;
        QString Controller;
        QString Address;
        bool Given = false;
    };
    std::vector<Row> History;
};

} // namespace talvo::web
