#include "EditorSnapshot.h"

#include "X11Screen.h"

namespace
{
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool isUniform (const std::vector<std::uint32_t>& pixels)
{
    return pixels.empty() || std::all_of (pixels.begin(), pixels.end(), [&] (auto p) { return p == pixels.front(); });
}

// Holds the editor on the desktop at the screen's top-left corner, where no window manager moves it.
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
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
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

juce::Point<int> EditorSnapshot::keyCentre (int letterIndex)
{
    return { 80 + 67 * (letterIndex % 7) + 29, 396 + 49 * (letterIndex / 7) + 19 };
}

juce::Result EditorSnapshot::checkDisplay()
{
    X11Screen screen;
    std::string error;

    if (! screen.open (error))
        return juce::Result::fail ("--editor needs an X display: " + juce::String (error));

    if (screen.getWidth() < editorWidth || screen.getHeight() < editorHeight)
        return juce::Result::fail ("--editor needs a screen of at least " + juce::String (editorWidth) + " x "
                                   + juce::String (editorHeight) + " pixels; this one is "
                                   + juce::String (screen.getWidth()) + " x " + juce::String (screen.getHeight()));

    return juce::Result::ok();
}

juce::Result EditorSnapshot::capture (juce::AudioPluginInstance& plugin, int letterToSelect, juce::Image& result)
{
    X11Screen screen;
    std::string error;

    if (! screen.open (error))
        return juce::Result::fail ("--editor needs an X display: " + juce::String (error));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
        return juce::Result::fail (plugin.getName() + " did not open an editor");

    auto outcome = juce::Result::ok();

    {
        EditorWindow window (*editor);
        pumpMessages (300);

        auto* peer = window.getPeer();
        int originX = 0, originY = 0;

        if (peer == nullptr || ! screen.findWindowOrigin (reinterpret_cast<unsigned long> (peer->getNativeHandle()),
                                                          originX, originY))
        {
            outcome = juce::Result::fail ("could not place the editor's window on the X display");
        }
        else
        {
            const auto scale = peer->getPlatformScaleFactor();
            const auto width = juce::roundToInt (editor->getWidth() * scale);
            const auto height = juce::roundToInt (editor->getHeight() * scale);

            if (originX < 0 || originY < 0 || originX + width > screen.getWidth()
                || originY + height > screen.getHeight())
            {
                outcome = juce::Result::fail ("the editor (" + juce::String (width) + " x " + juce::String (height)
                                              + " pixels) does not fit on the screen");
            }
            else
            {
                // Other programs may share the display (a test suite's other windows): stay on top.
                window.toFront (false);

                if (juce::isPositiveAndBelow (letterToSelect, 26))
                {
                    const auto key = keyCentre (letterToSelect).toDouble() * scale;
                    screen.movePointer (originX + juce::roundToInt (key.x), originY + juce::roundToInt (key.y));
                    pumpMessages (150);
                    screen.pressButton (true);
                    pumpMessages (150);
                    screen.pressButton (false);
                    pumpMessages (150);
                    // Out of the way, so no hover highlight lingers in the picture.
                    screen.movePointer (screen.getWidth() - 1, screen.getHeight() - 1);
                }

                // The plug-in paints on its own schedule: wait until its picture has settled.
                std::vector<std::uint32_t> pixels;

                for (int attempt = 0; attempt < 40; ++attempt)
                {
                    pumpMessages (attempt == 0 ? 400 : 150);
                    window.toFront (false);
                    auto latest = screen.grab (originX, originY, width, height);

                    if (! isUniform (latest) && latest == pixels)
                        break;

                    pixels = std::move (latest);
                }

                if (pixels.empty())
                    outcome = juce::Result::fail ("could not read the editor's pixels from the X display");
                else if (isUniform (pixels))
                    outcome = juce::Result::fail ("the editor's window stayed blank");
                else
                {
                    juce::Image image (juce::Image::RGB, width, height, false);

                    {
                        juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

                        for (int y = 0; y < height; ++y)
                            for (int x = 0; x < width; ++x)
                                bitmap.setPixelColour (x, y, juce::Colour (pixels[static_cast<size_t> (y * width + x)]));
                    }

                    result = image;
                }
            }
        }
    }

    editor.reset();
    pumpMessages (50);
    return outcome;
}
