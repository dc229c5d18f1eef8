#pragma once
// Whose program is at the other end of a local socket: the one operating-system-specific part of
// the "Open with" hand-over.

#include <QtGlobal>

namespace talvo {

// True when the process at the other end of the connected local socket descriptor runs as this
// process's user (Linux: the peer's credentials). Where the system gives no such record the
// socket's private folder is the guard and the answer is true for any open descriptor.
bool Peer_Is_This_User(qintptr descriptor);

} // namespace talvo
