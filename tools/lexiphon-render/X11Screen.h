#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A connection of our own to the X server, for what a plug-in's embedded window needs from
// outside: its pixels, and synthetic mouse clicks (XTest).
// Kept free of JUCE so that Xlib's macros stay in one source file.
class X11Screen
{
public:
    X11Screen();
    ~X11Screen();

    X11Screen (const X11Screen&) = delete;
    X11Screen& operator= (const X11Screen&) = delete;

    // Connects to $DISPLAY; on failure the message says why.
    bool open (std::string& error);

    int getWidth() const noexcept;
    int getHeight() const noexcept;

    // Whether a window is mapped and shown (with its parents), and with withChild, whether a
    // window embedded in it (another client's, a plug-in's) is shown too.
    bool isViewable (unsigned long window, bool withChild) const;

    // Where a window's top-left corner is on the screen, in pixels.
    bool findWindowOrigin (unsigned long window, int& x, int& y) const;

    // Whether the display has the Composite extension, through which a window's own pixels can be
    // read where another window covers it on the screen.
    bool canKeepContents() const noexcept;

    // Has the server keep the window's contents, its embedded windows' included, off the screen as
    // well (Composite's automatic redirection: the screen shows it as before). Done before the
    // window is mapped, so that no contents are copied into it from the screen.
    bool keepContents (unsigned long window);

    // Paints the window, and every window inside it, one colour, and asks their owners to paint
    // them again: contents the server took from the screen (other windows' pixels among them)
    // would otherwise look like a painted picture.
    void clearForRepaint (unsigned long window) const;

    // The window's pixels from its top-left corner as 0xAARRGGBB, row by row: its own contents when
    // kept, else the screen's at the window's place, (x, y). Empty on failure.
    std::vector<std::uint32_t> grab (unsigned long window, int x, int y, int width, int height) const;

    // Whether another window above this one's top-level window overlaps the rectangle of the
    // screen: there the screen shows that window's pixels, not this one's.
    bool isCovered (unsigned long window, int x, int y, int width, int height) const;

    // Whether the window under the pointer, the one a click there would reach, is this window or
    // one inside it: without a window manager to raise ours, another may cover it.
    bool isPointerOver (unsigned long window) const;

    // Moves the pointer there and presses and releases the left button; between the
    // steps the caller pumps its event loop so that the window sees each one.
    void movePointer (int x, int y) const;
    void pressButton (bool down) const;

private:
    struct Connection;
    Connection* connection = nullptr;
};
