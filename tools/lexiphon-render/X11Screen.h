#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A connection of our own to the X server, for what a plug-in's embedded window needs from
// outside: its pixels as the server shows them, and synthetic mouse clicks (XTest).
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

    // The screen's pixels in a rectangle as 0xAARRGGBB, row by row; empty on failure.
    std::vector<std::uint32_t> grab (int x, int y, int width, int height) const;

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
