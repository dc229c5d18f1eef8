// Systems without Linux's peer credentials. On other Unix systems the socket lies in the user's
// private runtime folder, which only this user (and the administrator) can enter. On Windows the
// pipe's name is machine-wide and the server's user is not checked here (it would take
// GetNamedPipeServerProcessId and the process token); this build is not made or tested there.
#include "app/Peer_User.h"

namespace talvo {

bool Peer_Is_This_User(qintptr descriptor) {
    return descriptor >= 0;
}

} // namespace talvo
