#include "X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Xlib's default handler ends the process on any protocol error, from any connection in it:
// ours, the host's and the plug-in's. A console program installs no other, and the X errors
// seen in practice (atoms a desktop without a window manager lacks) are harmless.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// The windows inside a window, in stacking order from the bottom; empty on failure.
std::vector<Window> childrenOf (Display* display, Window window, Window* parentFound = nullptr)
{
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return result;

    result.assign (children, children + count);

    if (children != nullptr)
        XFree (children);

    if (parentFound != nullptr)
        *parentFound = parent;

    return result;
}

void exposeAll (Display* display, Window window)
{
    XClearArea (display, window, 0, 0, 0, 0, True);

    for (auto child : childrenOf (display, window))
        exposeAll (display, child);
}
} // namespace

struct X11Screen::Connection
{
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    bool composite = false;
    Window kept = None; // the window whose contents the server keeps for us
};

X11Screen::X11Screen() = default;

X11Screen::~X11Screen()
{
    if (connection != nullptr)
    {
        XCloseDisplay (connection->display);
        delete connection;
    }
}

bool X11Screen::open (std::string& error)
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == '\0')
    {
        error = "no X display (DISPLAY is not set); run under a desktop or xvfb-run -a";
        return false;
    }

    XSetErrorHandler (ignoreXError);
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = std::string ("cannot open the X display ") + name + "; run under a desktop or xvfb-run -a";
        return false;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        error = std::string ("the X display ") + name + " lacks the XTEST extension needed to click the editor";
        return false;
    }

    // Version 0.2 names a window's contents as a pixmap.
    const auto composite = XCompositeQueryExtension (display, &eventBase, &errorBase) != False &&
                           XCompositeQueryVersion (display, &major, &minor) != 0 && (major > 0 || minor >= 2);

    connection =
        new Connection{display, DefaultScreen (display), RootWindow (display, DefaultScreen (display)), composite};
    return true;
}

bool X11Screen::canKeepContents() const noexcept
{
    return connection != nullptr && connection->composite;
}

bool X11Screen::keepContents (unsigned long window)
{
    if (!canKeepContents() || window == 0)
        return false;

    // Automatic: the server still shows the window on the screen itself. The redirection ends with this connection.
    XCompositeRedirectWindow (connection->display, static_cast<Window> (window), CompositeRedirectAutomatic);
    XSync (connection->display, False);
    connection->kept = static_cast<Window> (window);
    return true;
}

void X11Screen::clearForRepaint (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return;

    auto* display = connection->display;
    XWindowAttributes attributes{};

    if (XGetWindowAttributes (display, static_cast<Window> (window), &attributes) == 0)
        return;

    XGCValues values{};
    values.foreground = BlackPixel (display, connection->screen);
    // Through the windows inside it as well.
    values.subwindow_mode = IncludeInferiors;
    auto gc = XCreateGC (display, static_cast<Window> (window), GCForeground | GCSubwindowMode, &values);
    XFillRectangle (display, static_cast<Window> (window), gc, 0, 0, static_cast<unsigned> (attributes.width),
        static_cast<unsigned> (attributes.height));
    XFreeGC (display, gc);
    exposeAll (display, static_cast<Window> (window));
    XSync (display, False);
}

int X11Screen::getWidth() const noexcept
{
    return connection != nullptr ? DisplayWidth (connection->display, connection->screen) : 0;
}

int X11Screen::getHeight() const noexcept
{
    return connection != nullptr ? DisplayHeight (connection->display, connection->screen) : 0;
}

bool X11Screen::isViewable (unsigned long window, bool withChild) const
{
    if (connection == nullptr || window == 0)
        return false;

    auto* display = connection->display;
    XWindowAttributes attributes{};

    // IsViewable means mapped with every ancestor mapped too; a mapped window inside a hidden one
    // is IsUnviewable.
    if (XGetWindowAttributes (display, static_cast<Window> (window), &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;

    if (!withChild)
        return true;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, static_cast<Window> (window), &root, &parent, &children, &count) == 0)
        return false;

    bool found = false;

    // Passing false ends the recursion after one level: direct children count, deeper ones do not.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = isViewable (children[i], false);

    if (children != nullptr)
        XFree (children);

    return found;
}

bool X11Screen::findWindowOrigin (unsigned long window, int& x, int& y) const
{
    if (connection == nullptr || window == 0)
        return false;

    Window child = 0;
    XSync (connection->display, False);
    // Translates the window's own (0, 0) into root coordinates. The result is 0 when the window is
    // on another screen; child has to be passed but is not used.
    return XTranslateCoordinates (
               connection->display, static_cast<Window> (window), connection->root, 0, 0, &x, &y, &child) != 0;
}

bool X11Screen::isPointerOver (unsigned long window) const
{
    if (connection == nullptr || window == 0)
        return false;

    auto* display = connection->display;
    // The pointer moved by XTest is where the server puts it only once our requests are processed.
    XSync (display, False);

    // Down the chain of children holding the pointer, to the deepest: the window its events go to.
    Window under = None, current = connection->root;

    // Each round asks which child of current holds the pointer. Over the bare root the first round
    // finds none, under stays None, the climb below is skipped and the answer is false.
    for (;;)
    {
        Window root = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;

        if (XQueryPointer (display, current, &root, &child, &rootX, &rootY, &x, &y, &buttons) == False || child == None)
            break;

        under = current = child;
    }

    // Then up from it: ours, or a window inside ours (the plug-in's), or another program's.
    for (auto candidate = under; candidate != None && candidate != connection->root;)
    {
        if (candidate == static_cast<Window> (window))
            return true;

        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, candidate, &root, &parent, &children, &count) == 0)
            return false;

        // The list of children comes along with the parent and has to be freed at each step,
        // though it is not used.
        if (children != nullptr)
            XFree (children);

        candidate = parent;
    }

    return false;
}

bool X11Screen::isCovered (unsigned long window, int x, int y, int width, int height) const
{
    if (connection == nullptr || window == 0)
        return true;

    auto* display = connection->display;
    XSync (display, False);

    // The window's top-level ancestor, the one stacked among the root's children (a window manager's frame).
    auto topLevel = static_cast<Window> (window);

    for (;;)
    {
        Window parent = None;
        childrenOf (display, topLevel, &parent);

        if (parent == None)
            return true;

        if (parent == connection->root)
            break;

        topLevel = parent;
    }

    const auto stack = childrenOf (display, connection->root);
    auto above = std::find (stack.begin(), stack.end(), topLevel);

    if (above == stack.end())
        return true;

    for (++above; above != stack.end(); ++above)
    {
        XWindowAttributes attributes{};

        if (XGetWindowAttributes (display, *above, &attributes) == 0 || attributes.map_state != IsViewable ||
            attributes.c_class == InputOnly)
            continue;

        const auto right = attributes.x + attributes.width + 2 * attributes.border_width;
        const auto bottom = attributes.y + attributes.height + 2 * attributes.border_width;

        if (attributes.x < x + width && x < right && attributes.y < y + height && y < bottom)
            return true;
    }

    return false;
}

std::vector<std::uint32_t> X11Screen::grab (unsigned long window, int x, int y, int width, int height) const
{
    std::vector<std::uint32_t> pixels;

    if (connection == nullptr || width <= 0 || height <= 0)
        return pixels;

    auto* display = connection->display;
    XSync (display, False);
    XImage* image = nullptr;

    if (window != 0 && static_cast<Window> (window) == connection->kept)
    {
        // The kept contents, embedded windows of other clients included, whatever covers them on the screen.
        // The pixmap begins at the outer edge of the border; a fresh one follows any resize.
        XWindowAttributes attributes{};

        if (XGetWindowAttributes (display, connection->kept, &attributes) == 0 || attributes.map_state != IsViewable)
            return pixels;

        const auto contents = XCompositeNameWindowPixmap (display, connection->kept);
        image = XGetImage (display, contents, attributes.border_width, attributes.border_width,
            static_cast<unsigned> (width), static_cast<unsigned> (height), AllPlanes, ZPixmap);
        XFreePixmap (display, contents);

        // A pixmap has no visual: its image comes without the colour masks, which are the window's.
        if (image != nullptr && attributes.visual != nullptr)
        {
            image->red_mask = attributes.visual->red_mask;
            image->green_mask = attributes.visual->green_mask;
            image->blue_mask = attributes.visual->blue_mask;
        }
    }
    else
    {
        // Grabbing from the root gives what the server shows, embedded windows of other clients included.
        image = XGetImage (display, connection->root, x, y, static_cast<unsigned> (width),
            static_cast<unsigned> (height), AllPlanes, ZPixmap);
    }

    if (image == nullptr)
        return pixels;

    const auto channel = [] (unsigned long pixel, unsigned long mask) -> std::uint32_t
    {
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1u) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        return static_cast<std::uint32_t> (((pixel & mask) >> shift) * 255u / maximum);
    };

    pixels.reserve (static_cast<size_t> (width) * static_cast<size_t> (height));

    // The usual 24-bit TrueColor layout is already 0x00RRGGBB per pixel: copy it row by row.
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
        image->green_mask == 0xff00 && image->blue_mask == 0xff)
    {
        for (int row = 0; row < height; ++row)
        {
            const auto* line = reinterpret_cast<const std::uint32_t*> (image->data + row * image->bytes_per_line);

            for (int column = 0; column < width; ++column)
                pixels.push_back (0xff000000u | line[column]);
        }
    }
    else
    {
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                pixels.push_back (0xff000000u | (channel (pixel, image->red_mask) << 16) |
                                  (channel (pixel, image->green_mask) << 8) | channel (pixel, image->blue_mask));
            }
    }

    XDestroyImage (image);
    return pixels;
}

void X11Screen::movePointer (int x, int y) const
{
    if (connection == nullptr)
        return;

    // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is 0, so the
    // event is sent at once.
    XTestFakeMotionEvent (connection->display, connection->screen, x, y, CurrentTime);
    XFlush (connection->display);
}

void X11Screen::pressButton (bool down) const
{
    if (connection == nullptr)
        return;

    // Button 1 stays down until a second call with down false, so each press needs its release.
    XTestFakeButtonEvent (connection->display, 1, down ? True : False, CurrentTime);
    XFlush (connection->display);
}
