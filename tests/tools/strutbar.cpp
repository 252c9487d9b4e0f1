// A bar along one edge of the X screen, as task bars and docks are: a dock window that
// reserves its strip with _NET_WM_STRUT_PARTIAL (and _NET_WM_STRUT), so that the window
// manager leaves it out of the work area. For the end-to-end tests:
//   strutbar EDGE DEPTH   EDGE: left, right, top or bottom; DEPTH in pixels
// It runs until it is ended.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

int usage()
{
    std::fprintf(stderr, "usage: strutbar left|right|top|bottom DEPTH\n");
    return 2;
}
}

int main(int argc, char *argv[])
{
    if (argc != 3)
        return usage();
    const char *edge = argv[1];
    const int depth = std::atoi(argv[2]);
    if (depth <= 0)
        return usage();
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "strutbar: no X display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;

    // _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the start and end of each strip
    // along its edge.
    uint32_t strut[12] = {};
    int x = 0, y = 0, w = width, h = height;
    if (!std::strcmp(edge, "left")) {
        w = depth;
        strut[0] = uint32_t(depth), strut[4] = 0, strut[5] = uint32_t(height - 1);
    } else if (!std::strcmp(edge, "right")) {
        x = width - depth, w = depth;
        strut[1] = uint32_t(depth), strut[6] = 0, strut[7] = uint32_t(height - 1);
    } else if (!std::strcmp(edge, "top")) {
        h = depth;
        strut[2] = uint32_t(depth), strut[8] = 0, strut[9] = uint32_t(width - 1);
    } else if (!std::strcmp(edge, "bottom")) {
        y = height - depth, h = depth;
        strut[3] = uint32_t(depth), strut[10] = 0, strut[11] = uint32_t(width - 1);
    } else {
        return usage();
    }

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), int16_t(y),
                      uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut);
    // WM_NORMAL_HINTS with its place and size given (USPosition, USSize, PPosition, PSize), so
    // that the manager leaves the bar on its edge.
    const uint32_t placed[18] = {1 | 2 | 4 | 8, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, placed);
    const char name[] = "strutbar";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(name)), name);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    while (xcb_generic_event_t *event = xcb_wait_for_event(connection))
        std::free(event);
    xcb_disconnect(connection);
    return 0;
}
