#pragma once
// What feeds the dashboard's model from the monitoring thread: each update handed over as a value
// to the model's own thread, in the order given, so that nothing is shared between the two.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "web/Dashboard_Model.h"

namespace talvo::web {

// Dashboard_Model's inputs, queued to the model's thread in the order given.
class Dashboard_Feed {
  public:
    explicit Dashboard_Feed(Dashboard_Model* model) : Model(model) {}
    void Update(const QString& key, QJsonObject state);
    void Set_Offline(const QString& key);
    void Remove(const QString& key);
    void Add_Job(const QJsonObject& job);
    void Add_Logged_Job(const QJsonObject& job);
    void Add_Interval(const QString& key, const QDateTime& start, const QDateTime& end, const QString& state);

  private:
    Dashboard_Model* Model;
};

} // namespace talvo::web
