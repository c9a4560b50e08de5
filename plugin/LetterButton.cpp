/*
 * Turns mouse presses on one letter key into note events and paints the key. A press goes through
 * the base button and then puts a note-on in the processor's keyboard state, which processBlock
 * later merges into the block's MIDI; the release sends the matching note-off. Painting takes the
 * face rectangle from faceBounds and derives rim, gloss and lettering from it.
 */
#include "LetterButton.h"

#include "Letters.h"
#include "LexiphonProcessor.h"

namespace
{
constexpr int midiChannel = 1;

// Insets can exceed a tiny button's size: a width of 4 less 6 gives -2, which becomes 0 here, an
// empty rectangle.
juce::Rectangle<float> clampedRect (float x, float y, float width, float height) noexcept
{
    return {x, y, juce::jmax (0.0f, width), juce::jmax (0.0f, height)};
}
} // namespace

// The index is not checked, so callers pass 0 to 25. The processor is held by reference and must
// outlive the button.
LetterButton::LetterButton (int letterIndex_, LexiphonProcessor& processor_)
    : juce::TextButton (juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letterIndex_)))
    , letterIndex (letterIndex_)
    , processor (processor_)
{
}

LetterButton::~LetterButton() = default;

void LetterButton::mouseDown (const juce::MouseEvent& event)
{
    juce::Button::mouseDown (event);

    // Right button or ctrl is the pop-up-menu gesture: it may select the letter but stays silent.
    const int silentMask = juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier;
    if ((event.mods.getRawFlags() & silentMask) != 0)
        return;

    processor.keyboardState.noteOn (midiChannel, noteForLetter (letterIndex), 0.8f);
}

// Runs after a silent press too; the keyboard state ignores a note-off for a note that is not
// held.
void LetterButton::mouseUp (const juce::MouseEvent& event)
{
    // Queued before the base reports the click, so the editor's handler always runs after the note-off.
    processor.keyboardState.noteOff (midiChannel, noteForLetter (letterIndex), 0.0f);
    juce::Button::mouseUp (event);
}

// On a 58 x 38 key the raised face spans y 3 to 31 and the pressed one 5 to 36, so less of the
// base, which ends at 38, shows below it.
juce::Rectangle<float> LetterButton::faceBounds (float width, float height, bool down) noexcept
{
    return down ? clampedRect (3.0f, 5.0f, width - 6.0f, height - 7.0f)
                : clampedRect (3.0f, 3.0f, width - 6.0f, height - 10.0f);
}

void LetterButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto face = faceBounds (w, h, shouldDrawButtonAsDown);

    g.setColour (juce::Colour (0xff152638));
    g.fillRoundedRectangle (clampedRect (2.0f, 4.0f, w - 4.0f, h - 4.0f), 7.0f);

    const auto faceTop = juce::Colour (shouldDrawButtonAsHighlighted ? 0xffffbe68 : 0xffffac50);
    g.setGradientFill (juce::ColourGradient (
        faceTop, face.getX(), face.getY(), juce::Colour (0xffca601f), face.getRight(), face.getBottom(), false));
    g.fillRoundedRectangle (face, 6.0f);

    g.setColour (juce::Colour (0xff7c3517));
    g.drawRoundedRectangle (face, 6.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsDown ? 0.12f : 0.5f));
    g.drawRoundedRectangle (
        clampedRect (face.getX() + 1.5f, face.getY() + 1.5f, face.getWidth() - 3.0f, face.getHeight() - 3.0f), 4.5f,
        1.0f);

    // The gloss fades out at half the face's height, just above where the filled strip ends, so
    // the strip shows no hard lower edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.2f), face.getX(), face.getY(),
        juce::Colours::transparentWhite, face.getX(), face.getY() + face.getHeight() * 0.5f, false));
    g.fillRoundedRectangle (
        clampedRect (face.getX() + 3.0f, face.getY() + 3.0f, face.getWidth() - 6.0f, face.getHeight() * 0.42f), 4.0f);

    g.setFont (juce::Font (juce::FontOptions (17.0f).withStyle ("Bold")));

    // A light copy 1 px lower makes the dark letter look pressed into the key.
    g.setColour (juce::Colour (0xffffc27d));
    g.drawText (getButtonText(), face.translated (0.0f, 1.0f), juce::Justification::centred, true);

    g.setColour (juce::Colour (0xff472e20));
    g.drawText (getButtonText(), face, juce::Justification::centred, true);
}
