/*
 * Finds the moment a program's window is really visible, by listening on the root window of an X
 * display and looking at the pixels of what gets mapped. The constructor subscribes to the map
 * events, Reset throws away what has come in so far, and Wait_For_Painted_Window collects new
 * windows and tests each one until it shows a picture. Ok must be true before the other two are
 * called, since Root is set only on a working connection.
 */
#include "bench/X11_Window_Watch.h"

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

namespace talvo::bench {

struct X11_Window_Watch::Connection {
    xcb_connection_t* Link = nullptr;
    xcb_window_t Root = 0;
    std::vector<xcb_window_t> Mapped;
};

X11_Window_Watch::X11_Window_Watch(const std::string& display) : X(std::make_unique<Connection>()) {
    int screen_number = 0;
    X->Link = xcb_connect(display.c_str(), &screen_number);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // destructor disconnects that object as well.
    if (xcb_connection_has_error(X->Link) != 0)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(X->Link));
    // The display name can choose a screen: ":1.2" moves on two screens from the first.
    for (int i = 0; i < screen_number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    X->Root = screens.data->root;
    // Map notifications of the root's children: every top-level window that appears.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(X->Link, X->Root, XCB_CW_EVENT_MASK, &mask);
    // Requests wait in a buffer until flushed. Without this, a window could be mapped before the
    // server knows that we listen.
    xcb_flush(X->Link);
}

X11_Window_Watch::~X11_Window_Watch() {
    if (X->Link != nullptr)
        xcb_disconnect(X->Link);
}

bool X11_Window_Watch::Ok() const {
    return X->Link != nullptr && xcb_connection_has_error(X->Link) == 0 && X->Root != 0;
}

void X11_Window_Watch::Reset() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(X->Link))
        std::free(event);
    X->Mapped.clear();
}

namespace {

// Several colours along the window's middle row: something has been drawn into it.
bool Shows_A_Picture(xcb_connection_t* link, xcb_window_t window) {
    // No reply means that the window is gone again, which counts as not painted.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(link, xcb_get_geometry(link, window), nullptr);
    if (geometry == nullptr)
        return false;
    const uint16_t width = geometry->width;
    const int16_t middle = static_cast<int16_t>(geometry->height / 2);
    std::free(geometry);
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        link, xcb_get_image(link, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, middle, width, 1, ~0u), nullptr);
    if (image == nullptr)
        return false;
    const uint8_t* bytes = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    std::set<uint32_t> colours;
    // Reads four bytes per pixel, ignores the fourth and stops at the third colour. Two colours
    // are not enough.
    for (int i = 0; i + 3 < length && colours.size() < 3; i += 4)
        colours.insert(static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                       static_cast<uint32_t>(bytes[i + 2]) << 16);
    std::free(image);
    return colours.size() >= 3;
}

} // namespace

bool X11_Window_Watch::Wait_For_Painted_Window(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(X->Link)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY)
                X->Mapped.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            std::free(event);
        }
        // Windows are tested again in each round, because painting comes some time after mapping.
        for (xcb_window_t window : X->Mapped)
            if (Shows_A_Picture(X->Link, window))
                return true;
        if (xcb_connection_has_error(X->Link) != 0)
            return false;
        // Often enough for a few milliseconds' resolution, rarely enough not to slow the program.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace talvo::bench
