#pragma once
// The user guide that ships with the program, opened by the documentation link.

#include <QString>
#include <QUrl>

namespace talvo {

inline constexpr const char* User_Guide_File_Name = "user-guide.html";

// The guide beside the program; failing that, the installed documentation folder.
QString User_Guide_Path();
QUrl User_Guide_Url();

} // namespace talvo
