#pragma once
// Files we create in folders others may write to (recordings, logs): created only where nothing
// is yet, never through a symbolic link at the end of the path, even one that points to nothing,
// so that a link left there cannot make us create or fill a file elsewhere. The one place that
// knows each platform's way of saying so.

#include <cstdio>
#include <filesystem>

namespace talvo {

// A new file for writing; nullptr (errno set) when anything is at the path already.
std::FILE* Create_New_File(const std::filesystem::path& path);
// An existing file opened for appending as it is; a missing one created as by Create_New_File.
// nullptr (errno set) otherwise: a symbolic link to nothing stays as it is.
std::FILE* Open_For_Append(const std::filesystem::path& path);

} // namespace talvo
