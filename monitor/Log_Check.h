#pragma once
// Whether a log can be appended to, asked when a program starts so that a log in a folder that
// cannot be written is said then, not at its first row hours later behind a long job.

#include <optional>

#include <QString>

namespace talvo {

// Nothing when rows can be appended to the file at path; else the reason. An existing file is
// opened for appending and left as it was; for a new one the folder must let a file be made
// (tried with a temporary file, so nothing is left behind).
std::optional<QString> Append_Problem(const QString& path);

} // namespace talvo
