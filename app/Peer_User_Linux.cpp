// Linux: the kernel's record of the peer's credentials, taken when the connection was made.
#include "app/Peer_User.h"

#include <sys/socket.h>
#include <unistd.h>

namespace talvo {

bool Peer_Is_This_User(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 ||
        getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}

} // namespace talvo
