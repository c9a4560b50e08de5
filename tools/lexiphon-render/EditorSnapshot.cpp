#include "EditorSnapshot.h"

#include "X11Screen.h"

// The face is known from the plug-in's header alone; none of its code is linked.
#include "LexiphonEditor.h"

namespace
{
// Short enough that waiting for an event costs little more than the event itself.
constexpr int pumpStepMs = 5;
// Bounds on waits for what a working display does within a few frames.
constexpr double windowTimeoutMs = 5000.0;
constexpr double paintTimeoutMs = 10000.0;
constexpr double clickTimeoutMs = 1000.0;

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the event loop until the condition holds or the time is up; says whether it held.
template <typename Condition>
bool pumpUntil (Condition&& condition, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        pumpMessages (pumpStepMs);
    }

    return true;
}

bool isUniform (const std::vector<std::uint32_t>& pixels)
{
    return pixels.empty() || std::all_of (pixels.begin(), pixels.end(), [&] (auto p) { return p == pixels.front(); });
}

juce::Image toImage (const std::vector<std::uint32_t>& pixels, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false);

    {
        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.setPixelColour (x, y, juce::Colour (pixels[static_cast<size_t> (y * width + x)]));
    }

    return image;
}

// Holds the editor on the desktop at the screen's top-left corner, where no window manager moves it.
// It is on the desktop once made, and shown by setVisible.
class EditorWindow : public juce::Component
{
public:
    explicit EditorWindow (juce::AudioProcessorEditor& editorToShow)
        : editor (editorToShow)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (0, 0, editor.getWidth(), editor.getHeight());
        editor.setTopLeftPosition (0, 0);
        // Not shown yet: the caller may have the server keep its contents first.
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }

    ~EditorWindow() override
    {
        removeChildComponent (&editor);
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    juce::AudioProcessorEditor& editor;
};
} // namespace

juce::Result EditorSnapshot::checkDisplay()
{
    X11Screen screen;
    std::string error;

    if (!screen.open (error))
        return juce::Result::fail ("--editor needs an X display: " + juce::String (error));

    if (screen.getWidth() < LexiphonEditor::width || screen.getHeight() < LexiphonEditor::height)
        return juce::Result::fail ("--editor needs a screen of at least " + juce::String (LexiphonEditor::width) +
                                   " x " + juce::String (LexiphonEditor::height) + " pixels; this one is " +
                                   juce::String (screen.getWidth()) + " x " + juce::String (screen.getHeight()));

    return juce::Result::ok();
}

juce::Result EditorSnapshot::capture (juce::AudioPluginInstance& plugin, int letterToSelect, juce::Image& result)
{
    X11Screen screen;
    std::string error;

    if (!screen.open (error))
        return juce::Result::fail ("--editor needs an X display: " + juce::String (error));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail (plugin.getName() + " did not open an editor");

    auto outcome = juce::Result::ok();

    {
        // A pointer left over the editor would light a key under it: the picture would depend on where it was.
        screen.movePointer (screen.getWidth() - 1, screen.getHeight() - 1);
        EditorWindow window (*editor);

        auto* peer = window.getPeer();
        const auto nativeWindow = peer != nullptr ? reinterpret_cast<unsigned long> (peer->getNativeHandle()) : 0ul;
        int originX = 0, originY = 0;
        // The editor's own pixels, whatever window is over it; without Composite, only the screen's.
        const auto ownPixels = screen.keepContents (nativeWindow);
        window.setVisible (true);

        // The plug-in's own window is embedded in ours; both must be on screen before a grab shows them.
        if (peer == nullptr || !pumpUntil ([&] { return screen.isViewable (nativeWindow, true); }, windowTimeoutMs) ||
            !screen.findWindowOrigin (nativeWindow, originX, originY))
        {
            outcome = juce::Result::fail ("could not place the editor's window on the X display");
        }
        else
        {
            const auto scale = peer->getPlatformScaleFactor();
            const auto width = juce::roundToInt (editor->getWidth() * scale);
            const auto height = juce::roundToInt (editor->getHeight() * scale);

            if (originX < 0 || originY < 0 || originX + width > screen.getWidth() ||
                originY + height > screen.getHeight())
            {
                outcome = juce::Result::fail ("the editor (" + juce::String (width) + " x " + juce::String (height) +
                                              " pixels) does not fit on the screen");
            }
            else
            {
                // Other programs may share the display (a test suite's other windows): stay on top.
                window.toFront (false);

                // What the server put in the kept contents when it mapped the windows is the screen's, other
                // windows' pixels among them: one colour instead, until the plug-in paints again.
                if (ownPixels)
                    screen.clearForRepaint (nativeWindow);

                // The screen shows another window's pixels where one covers the editor.
                bool covered = false;
                auto grab = [&]
                {
                    covered =
                        covered || (!ownPixels && screen.isCovered (nativeWindow, originX, originY, width, height));
                    auto latest = screen.grab (nativeWindow, originX, originY, width, height);
                    covered =
                        covered || (!ownPixels && screen.isCovered (nativeWindow, originX, originY, width, height));
                    return latest;
                };

                // The plug-in paints on its own schedule: its picture is done once a grab shows a painted
                // face and the next one, a few frames later, shows the same.
                std::vector<std::uint32_t> pixels;
                auto settled = [&]
                {
                    auto latest = grab();
                    const auto same = !isUniform (latest) && latest == pixels;
                    pixels = std::move (latest);
                    return same || covered;
                };

                pumpUntil (settled, paintTimeoutMs);

                if (isLetterIndex (letterToSelect) && !isUniform (pixels) && !covered)
                {
                    const auto before = pixels;
                    const auto key = LexiphonEditor::letterButtonBounds (letterToSelect).getCentre().toDouble() * scale;
                    screen.movePointer (originX + juce::roundToInt (key.x), originY + juce::roundToInt (key.y));
                    // A click is real: where no window manager raised ours, it would land in whatever is there.
                    const auto keyCovered = !screen.isPointerOver (nativeWindow);

                    if (!keyCovered)
                    {
                        screen.pressButton (true);
                        // The editor must see the press before the release, or it reads neither as a click.
                        pumpUntil ([&] { return grab() != before; }, clickTimeoutMs);
                        screen.pressButton (false);
                    }

                    // Out of the way, so no hover highlight lingers in the picture.
                    screen.movePointer (screen.getWidth() - 1, screen.getHeight() - 1);

                    if (keyCovered)
                    {
                        outcome = juce::Result::fail (
                            "another window covers the editor's key " +
                            juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letterToSelect)) +
                            " on the X display: nothing clicked");
                    }
                    else
                    {
                        pixels.clear();
                        pumpUntil (settled, paintTimeoutMs);
                    }
                }

                if (outcome.wasOk())
                {
                    if (covered)
                        outcome = juce::Result::fail (
                            "another window covers part of the editor on the X display, which lacks the Composite "
                            "extension that would read the editor's own pixels: no picture taken");
                    else if (pixels.empty())
                        outcome = juce::Result::fail ("could not read the editor's pixels from the X display");
                    else if (isUniform (pixels))
                        outcome = juce::Result::fail ("the editor's window stayed blank");
                    else
                        result = toImage (pixels, width, height);
                }
            }
        }
    }

    editor.reset();
    // Lets the plug-in's window go before the program ends.
    pumpMessages (pumpStepMs);
    return outcome;
}
