/*
 * Lays out the letter keys on a fixed-size face and paints everything around them. A click on a
 * key stores its index in selectedLetter and repaints; paint then reads that index twice, for the
 * seven-segment readout and for the outline around the chosen key. The readout turns a character
 * into a letter index, builds seven bar shapes for the given area and looks up in segmentDarkMasks
 * which of them stay dark. Sound takes another path, from the buttons straight to the processor.
 */
#include "LexiphonEditor.h"

#include "LexiphonProcessor.h"

namespace
{
// Traces a six-sided bar 4 px thick whose pointed ends lie 2 px below y. Below a length of 4 the
// slanted ends would cross.
juce::Path horizontalBar (float x, float y, float length)
{
    juce::Path bar;
    bar.startNewSubPath (x, y + 2.0f);
    bar.lineTo (x + 2.0f, y);
    bar.lineTo (x + length - 2.0f, y);
    bar.lineTo (x + length, y + 2.0f);
    bar.lineTo (x + length - 2.0f, y + 4.0f);
    bar.lineTo (x + 2.0f, y + 4.0f);
    bar.closeSubPath();
    return bar;
}

juce::Path verticalBar (float x, float y, float length)
{
    juce::Path bar;
    bar.startNewSubPath (x + 2.0f, y);
    bar.lineTo (x + 4.0f, y + 2.0f);
    bar.lineTo (x + 4.0f, y + length - 2.0f);
    bar.lineTo (x + 2.0f, y + length);
    bar.lineTo (x, y + length - 2.0f);
    bar.lineTo (x, y + 2.0f);
    bar.closeSubPath();
    return bar;
}

// Replaces the current fill, which outlines use as well, and stays in force until the next colour
// or gradient, so it belongs right before the shape it is meant for.
void setLinearGradient (
    juce::Graphics& g, juce::uint32 colour1, float x1, float y1, juce::uint32 colour2, float x2, float y2)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (colour1), x1, y1, juce::Colour (colour2), x2, y2, false));
}

void fillRounded (juce::Graphics& g, float x, float y, float w, float h, float corner)
{
    g.fillRoundedRectangle (x, y, w, h, corner);
}

void outlineRounded (juce::Graphics& g, float x, float y, float w, float h, float corner, float thickness)
{
    g.drawRoundedRectangle (x, y, w, h, corner, thickness);
}

juce::Font boldFont (float height)
{
    return juce::Font (juce::FontOptions (height).withStyle ("Bold"));
}

juce::Font plainFont (float height)
{
    return juce::Font (juce::FontOptions (height));
}

void paintScrewHead (juce::Graphics& g, float x0)
{
    g.setColour (juce::Colour (0xffa77627));
    g.fillEllipse (x0, 681.0f, 8.0f, 8.0f);
    g.setColour (juce::Colour (0xffffdfa0));
    g.drawEllipse (x0, 681.0f, 8.0f, 8.0f, 0.7f);
    g.setColour (juce::Colour (0xff725324));
    g.drawLine (x0 + 2.0f, 685.0f, x0 + 6.0f, 685.0f, 1.0f);
}
} // namespace

LexiphonEditor::LexiphonEditor (LexiphonProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    for (int i = 0; i < static_cast<int> (letterButtons.size()); ++i)
    {
        auto& button = letterButtons[static_cast<std::size_t> (i)];
        button = std::make_unique<LetterButton> (i, p);
        addAndMakeVisible (*button, -1);
        // Both the readout and the key's outline depend on the selection, so the whole face is
        // repainted. The editor owns the buttons, so the captured pointer stays valid for as long
        // as a button can call this.
        button->onClick = [this, i]
        {
            selectedLetter = i;
            repaint();
        };
    }

    // Comes last because setSize calls resized at once, and that dereferences every button.
    setSize (width, height);
}

LexiphonEditor::~LexiphonEditor() = default;

// Z, index 25, gets column 4 and row 3: x = 80 + 268 = 348 and y = 396 + 147 = 543. noteForLetter
// divides by seven as well, so each row starts on a C.
void LexiphonEditor::resized()
{
    for (int i = 0; i < static_cast<int> (letterButtons.size()); ++i)
        letterButtons[static_cast<std::size_t> (i)]->setBounds (letterButtonBounds (i));
}

void LexiphonEditor::paintPanelGrain (juce::Graphics& g)
{
    // Restores the clip region on return; without it, whatever paint draws next would stay cut to
    // the panel.
    juce::Graphics::ScopedSaveState saved (g);

    juce::Path clip;
    clip.addRoundedRectangle (50.0f, 130.0f, 520.0f, 578.0f, 17.0f, 17.0f);
    g.reduceClipRegion (clip, juce::AffineTransform());

    // Reseeded on every paint so the specks form a fixed texture.
    juce::Random random (1978);
    const auto darkSpeck = juce::Colour (0xff724d17).withAlpha (0.025f);
    const auto lightSpeck = juce::Colours::white.withAlpha (0.025f);

    for (int i = 0; i < 9000; ++i)
    {
        g.setColour (i % 2 == 0 ? darkSpeck : lightSpeck);
        const int x = 50 + random.nextInt (520);
        const int y = 130 + random.nextInt (578);
        g.fillRect (x, y, 1, 1);
    }
}

// Draws from back to front in fixed coordinates, so moving a step changes what covers what. The
// letter buttons are child components and are painted after this returns.
void LexiphonEditor::paint (juce::Graphics& g)
{
    setLinearGradient (g, 0xff343534, 0.0f, 0.0f, 0xff171918, 620.0f, 760.0f);
    g.fillAll();

    juce::Path casePath;
    casePath.addRoundedRectangle (22.0f, 14.0f, 576.0f, 725.0f, 40.0f, 40.0f);
    // Drawn before the case is filled, so the fill hides the part of the shadow beneath it.
    juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 18, {0, 9}).drawForPath (g, casePath);

    setLinearGradient (g, 0xfff77546, 45.0f, 24.0f, 0xff8b251b, 575.0f, 729.0f);
    g.fillPath (casePath);

    g.setColour (juce::Colour (0xff77241c));
    outlineRounded (g, 22.0f, 14.0f, 576.0f, 725.0f, 40.0f, 2.0f);

    setLinearGradient (g, 0xffffa06c, 30.0f, 21.0f, 0xff6a1d17, 590.0f, 735.0f);
    outlineRounded (g, 28.0f, 20.0f, 564.0f, 713.0f, 34.0f, 3.0f);

    setLinearGradient (g, 0xffdf4d2e, 42.0f, 38.0f, 0xffac3223, 530.0f, 687.0f);
    fillRounded (g, 32.0f, 24.0f, 556.0f, 705.0f, 30.0f);

    // Top plate with its dark slot.
    g.setColour (juce::Colour (0xff7c2018));
    fillRounded (g, 140.0f, 38.0f, 340.0f, 69.0f, 22.0f);
    g.setColour (juce::Colour (0xffff9870).withAlpha (0.65f));
    outlineRounded (g, 141.0f, 40.0f, 338.0f, 66.0f, 21.0f, 1.5f);
    setLinearGradient (g, 0xff111412, 0.0f, 44.0f, 0xff303331, 0.0f, 98.0f);
    fillRounded (g, 149.0f, 46.0f, 322.0f, 52.0f, 16.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    outlineRounded (g, 150.0f, 47.0f, 320.0f, 50.0f, 16.0f, 3.0f);

    // Yellow panel.
    g.setColour (juce::Colour (0xff80261a));
    fillRounded (g, 42.0f, 122.0f, 536.0f, 599.0f, 23.0f);
    setLinearGradient (g, 0xffffe58c, 50.0f, 126.0f, 0xffc9982c, 566.0f, 713.0f);
    fillRounded (g, 46.0f, 124.0f, 528.0f, 592.0f, 20.0f);
    g.setColour (juce::Colour (0xfffff0b4));
    outlineRounded (g, 49.0f, 127.0f, 522.0f, 584.0f, 18.0f, 1.5f);
    // Must follow the panel's fill, which would cover the specks, and precede the bezel, title and
    // key well, which are laid over them.
    paintPanelGrain (g);

    // Display bezel.
    g.setColour (juce::Colour (0xff8d7028));
    fillRounded (g, 65.0f, 147.0f, 490.0f, 174.0f, 15.0f);
    setLinearGradient (g, 0xff424540, 68.0f, 151.0f, 0xff171b18, 551.0f, 315.0f);
    fillRounded (g, 68.0f, 149.0f, 484.0f, 166.0f, 12.0f);
    g.setColour (juce::Colour (0xff62635a));
    outlineRounded (g, 70.0f, 151.0f, 480.0f, 161.0f, 10.0f, 1.0f);

    // Thirteen slots, 9 px apart, with y from 171 to 279. The dark strip overlaps the top pixel of
    // the light one, leaving 3 px of light as a lower lip.
    for (int k = 0; k < 13; ++k)
    {
        const auto y = static_cast<float> (171 + 9 * k);
        g.setColour (juce::Colour (0xff666960).withAlpha (0.7f));
        fillRounded (g, 83.0f, y + 2.0f, 143.0f, 4.0f, 2.0f);
        g.setColour (juce::Colour (0xff080d0a));
        fillRounded (g, 82.0f, y, 143.0f, 3.0f, 1.5f);
    }

    // Display window.
    g.setColour (juce::Colour (0xff080b09));
    fillRounded (g, 245.0f, 174.0f, 288.0f, 83.0f, 7.0f);
    g.setColour (juce::Colour (0xff656b59));
    outlineRounded (g, 245.0f, 174.0f, 288.0f, 83.0f, 7.0f, 1.0f);
    setLinearGradient (g, 0xff0b2015, 250.0f, 178.0f, 0xff020a06, 525.0f, 250.0f);
    fillRounded (g, 250.0f, 179.0f, 278.0f, 72.0f, 4.0f);

    g.setColour (juce::Colour (0xff83947c));
    g.setFont (boldFont (12.0f));
    g.drawText ("SAMPLE", 266, 184, 100, 17, juce::Justification::left, true);

    drawSegmentLetter (g, static_cast<wchar_t> ('A' + selectedLetter), {378.0f, 191.0f, 27.0f, 45.0f});

    // The gradient is fully transparent from about x = 336 along the top edge, so the glare ends
    // left of the readout at 378 although its shape runs on to 490.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.11f), 251.0f, 180.0f,
        juce::Colours::transparentWhite, 310.0f, 220.0f, false));
    juce::Path glare;
    glare.startNewSubPath (253.0f, 181.0f);
    glare.lineTo (490.0f, 181.0f);
    glare.lineTo (435.0f, 205.0f);
    glare.lineTo (253.0f, 205.0f);
    glare.closeSubPath();
    g.fillPath (glare);

    g.setColour (juce::Colour (0xffe5ca70));
    g.setFont (boldFont (18.0f));
    g.drawText ("KELVARO", 248, 273, 284, 25, juce::Justification::centred, true);

    // The light copy 1 px below the dark title embosses it.
    g.setColour (juce::Colour (0xffffeab0));
    g.setFont (boldFont (27.0f));
    g.drawText ("Lexiphon", 67, 331, 485, 38, juce::Justification::centred, true);
    g.setColour (juce::Colour (0xff704320));
    g.drawText ("Lexiphon", 67, 330, 485, 38, juce::Justification::centred, true);

    // Keyboard well behind the buttons.
    g.setColour (juce::Colour (0xff8c6529));
    fillRounded (g, 63.0f, 379.0f, 494.0f, 228.0f, 12.0f);
    setLinearGradient (g, 0xff365e81, 65.0f, 381.0f, 0xff182f4c, 554.0f, 603.0f);
    fillRounded (g, 65.0f, 381.0f, 490.0f, 222.0f, 10.0f);
    g.setColour (juce::Colour (0xff7393a7));
    outlineRounded (g, 67.0f, 383.0f, 486.0f, 218.0f, 8.0f, 1.0f);

    for (int i = 0; i < static_cast<int> (letterButtons.size()); ++i)
    {
        // An index outside 0 to 25 outlines no key instead of reading past the array.
        if (i != selectedLetter)
            continue;

        // The stroke's centre line lies 1 px outside the button's bounds, so at 1.5 px thick it
        // covers 0.25 to 1.75 px beyond them, and the button painted later does not hide it.
        g.setColour (juce::Colour (0xffffd986).withAlpha (0.8f));
        g.drawRoundedRectangle (
            letterButtons[static_cast<std::size_t> (i)]->getBounds().toFloat().expanded (1.0f), 8.0f, 1.5f);
    }

    g.setColour (juce::Colour (0xff8f602a));
    g.setFont (plainFont (13.0f));
    g.drawText ("26 letters in a 1978 speech-chip voice", 70, 632, 480, 23, juce::Justification::centred, true);
    g.setFont (plainFont (11.0f));
    g.drawText ("C3 - MIDI 60  /  WHITE KEYS ONLY", 70, 683, 480, 19, juce::Justification::centred, true);

    paintScrewHead (g, 61.0f);
    paintScrewHead (g, 551.0f);
}

// Clamps to 0 to 25, which keeps the shift in drawSegmentLetter within its 32-bit masks. Lower
// case is not folded: 'a' is 97, above 'Z' at 90, and gives 25.
int LexiphonEditor::segmentLetterIndex (wchar_t character) noexcept
{
    // wchar_t's signedness and width vary between platforms; the readout treats it as a signed 32-bit value.
    const auto c = static_cast<std::int32_t> (character);
    if (c < 'A')
        return 0;
    if (c > 'Z')
        return 25;
    return c - 'A';
}

std::array<juce::Path, LexiphonEditor::numSegments> LexiphonEditor::segmentPaths (juce::Rectangle<float> area)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    // Each upright gets half the height left after 4 px at the top, a 1 px gap in the middle and 1
    // px at the bottom. For the 45 px readout v is 19.5: the upper bars cover 4 to 23.5 and the
    // lower ones 24.5 to 44.
    const auto v = (h - 6.0f) / 2.0f;

    // The order a to g must match segmentDarkMasks, which is read with the same index.
    return {horizontalBar (x + 3.0f, y, w - 6.0f), verticalBar (x + w - 4.0f, y + 4.0f, v),
        verticalBar (x + w - 4.0f, y + v + 5.0f, v), horizontalBar (x + 3.0f, y + h - 4.0f, w - 6.0f),
        verticalBar (x, y + v + 5.0f, v), verticalBar (x, y + 4.0f, v),
        horizontalBar (x + 3.0f, y + (h - 4.0f) / 2.0f, w - 6.0f)};
}

void LexiphonEditor::drawSegmentLetter (juce::Graphics& g, wchar_t character, juce::Rectangle<float> area)
{
    const auto letterIndex = static_cast<std::uint32_t> (segmentLetterIndex (character));
    const auto paths = segmentPaths (area);

    for (std::size_t s = 0; s < paths.size(); ++s)
    {
        // A set bit means dark, hence the test for zero. L, index 11, lights "def", so bit 11 is
        // set in the masks of a, b, c and g.
        const bool lit = ((segmentDarkMasks[s] >> letterIndex) & 1u) == 0;

        // Each glow goes down just before its own bar, over earlier bars and under later ones.
        if (lit)
            juce::DropShadow (juce::Colour (0xff5bff8f).withAlpha (0.65f), 5, juce::Point<int> (0, 0))
                .drawForPath (g, paths[s]);

        // Dark bars are painted too, in a dim green, so the whole digit stays faintly visible.
        g.setColour (juce::Colour (lit ? 0xff89ffa8 : 0xff173a23));
        g.fillPath (paths[s]);
    }
}
