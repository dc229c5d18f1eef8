/*
 * Starts an Xvfb process, learns from its output which display it took and connects to it through
 * xcb. Display_Name is set only when all of that has worked, so an empty name tells callers that
 * there is no display. Windows_Of asks the server in blocking round trips, and Close sends a
 * message to a window found that way, so it needs a working connection. The destructor drops the
 * connection before it ends the server.
 */
#include "X_Display.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QStandardPaths>
#include <xcb/xcb.h>

#include "support/Test_Support.h"

namespace talvo::test {

namespace {

// xcb hands out replies allocated with malloc, which the caller must free. A null reply is fine,
// as unique_ptr then skips the deleter.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> Take(T* reply) {
    return Reply<T>(reply, &std::free);
}

} // namespace

X_Display::X_Display() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    End_With_Test_Process(Server);
    // With -displayfd 1 the server picks a free display number itself and writes it to its
    // standard output once it is ready.
    Server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    QByteArray number;
    // The number may come in pieces, so only the newline ends it: "9" could still become "99". The
    // 30 seconds apply to each wait, not to the whole loop.
    while (!number.contains('\n') && Server.waitForReadyRead(30'000))
        number += Server.readAllStandardOutput();
    if (!number.contains('\n'))
        return;
    const QString name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // destructor releases the object in either case.
    Connection = xcb_connect(name.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(Connection) == 0)
        Display_Name = name;
}

X_Display::~X_Display() {
    if (Connection != nullptr)
        xcb_disconnect(Connection);
    if (Server.state() != QProcess::NotRunning) {
        Server.terminate();
        // Ten seconds for an orderly end, then a kill; the last wait collects the killed process.
        if (!Server.waitForFinished(10'000))
            Server.kill();
        Server.waitForFinished(5'000);
    }
}

uint32_t X_Display::Atom(const char* name) {
    // The 0 makes the server create the atom if it does not exist yet.
    const auto reply = Take(xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
}

std::vector<X_Window> X_Display::Windows_Of(qint64 pid) {
    std::vector<X_Window> found;
    if (Display_Name.isEmpty())
        return found;
    const uint32_t pid_atom = Atom("_NET_WM_PID");
    const uint32_t utf8 = Atom("UTF8_STRING");
    const uint32_t name_atom = Atom("_NET_WM_NAME");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
    const auto tree = Take(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, root), nullptr));
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k) {
        const xcb_window_t window = children[k];
        // Lengths are requested in units of four bytes, so 1 means one 32-bit value. A window
        // without the property gives length 0 and is skipped before the value is read.
        const auto owner = Take(xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
            *static_cast<const uint32_t*>(xcb_get_property_value(owner.get())) != static_cast<uint32_t>(pid))
            continue;
        const auto attributes = Take(xcb_get_window_attributes_reply(
            Connection, xcb_get_window_attributes(Connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // A window may vanish between two requests; its size is then reported as 0.
        const auto geometry =
            Take(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, window), nullptr));
        // Reads at most 256 units, or 1024 bytes, of the title.
        const auto title = Take(xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, name_atom, utf8, 0, 256), nullptr));
        X_Window shown;
        shown.Id = window;
        shown.Width = geometry ? geometry->width : 0;
        shown.Height = geometry ? geometry->height : 0;
        if (title)
            shown.Title = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(title.get())),
                                            xcb_get_property_value_length(title.get()));
        found.push_back(shown);
    }
    return found;
}

void X_Display::Close(const X_Window& window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window.Id;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the client that created the window.
    xcb_send_event(Connection, 0, window.Id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // xcb buffers requests and no reply is awaited here, so without the flush the message could
    // stay unsent.
    xcb_flush(Connection);
}

} // namespace talvo::test
