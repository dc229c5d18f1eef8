#include "link/Exclusive_File.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace talvo {

namespace {

#ifdef _WIN32
std::FILE* Open(const std::filesystem::path& path, int flags, const char* mode) {
    int fd = -1;
    if (_wsopen_s(&fd, path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, mode);
    if (!file)
        _close(fd);
    return file;
}
constexpr int Create_Flags = _O_WRONLY | _O_CREAT | _O_EXCL; // fails on any entry there, links too
constexpr int Append_Flags = _O_WRONLY | _O_APPEND;
#else
std::FILE* Open(const std::filesystem::path& path, int flags, const char* mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
constexpr int Create_Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
constexpr int Append_Flags = O_WRONLY | O_APPEND;
#endif

} // namespace

std::FILE* Create_New_File(const std::filesystem::path& path) {
    return Open(path, Create_Flags, "wb");
}

std::FILE* Open_For_Append(const std::filesystem::path& path) {
    // An existing file (also through a link to it) as before; a file that is missing is created
    // only where nothing is. Made by another writer between the two: opened again, as it is.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (std::FILE* file = Open(path, Append_Flags, "ab"))
            return file;
        if (errno != ENOENT)
            return nullptr;
        if (std::FILE* file = Open(path, Create_Flags | Append_Flags, "ab"))
            return file;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace talvo
