#pragma once
// The recent rows of the job log that `talvo watch --job-log` writes, read once at the start so
// that a dashboard started again keeps its machines' last jobs. Bounded: the header and at most
// the file's last Tail_Bytes are read, a record longer than Longest_Record is damaged, and only
// the last rows asked for are kept. Damaged rows are skipped and counted; a missing file is no
// history yet.

#include <cstddef>
#include <vector>

#include <QJsonObject>
#include <QString>

namespace talvo::web {

struct Job_History {
    static constexpr qint64 Tail_Bytes = 4 * 1024 * 1024;
    static constexpr qsizetype Longest_Record = 64 * 1024;

    std::vector<QJsonObject> Jobs; // oldest first, each as a live job row of the API
    int Damaged = 0;               // rows skipped
    QString Problem;               // the file is there but cannot be read or is no job log
};

Job_History Read_Job_History(const QString& path, std::size_t most);

} // namespace talvo::web
