#include "EditorTestSupport.h"

#include "LetterButton.h"
#include "LexiphonProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace editortest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

struct NoteEvent
{
    bool on;
    int channel;
    int note;
    int velocity;

    bool operator== (const NoteEvent& other) const
    {
        return on == other.on && channel == other.channel && note == other.note && velocity == other.velocity;
    }
};

void PrintTo (const NoteEvent& e, std::ostream* os)
{
    *os << (e.on ? "on" : "off") << " ch " << e.channel << " note " << e.note << " vel " << e.velocity;
}

class LetterButtonTest : public ::testing::Test
{
protected:
    // The notes the buttons queued since the last call, as the next audio block would see them.
    std::vector<NoteEvent> queuedNotes()
    {
        juce::MidiBuffer buffer;
        processor.keyboardState.processNextMidiBuffer (buffer, 0, 256, true);
        std::vector<NoteEvent> events;
        for (const auto metadata : buffer)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOnOrOff())
                events.push_back ({m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity()});
        }
        return events;
    }

    std::unique_ptr<LetterButton> makeButton (int letterIndex)
    {
        auto button = std::make_unique<LetterButton> (letterIndex, processor);
        button->setBounds (0, 0, 58, 38);
        button->setVisible (true);
        button->onClick = [this, letterIndex] { clicked.push_back (letterIndex); };
        return button;
    }

    LexiphonProcessor processor;
    std::vector<int> clicked;
};
} // namespace

TEST_F (LetterButtonTest, TakesItsLetterAsNameAndText)
{
    for (int i : {0, 2, 7, 25})
    {
        LetterButton button (i, processor);
        const auto letter = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + i));
        EXPECT_EQ (button.getButtonText(), letter);
        EXPECT_EQ (button.getName(), letter);
        EXPECT_EQ (button.letterIndex, i);
    }
}

TEST_F (LetterButtonTest, PressQueuesNoteOnAndReleaseQueuesNoteOffForItsKey)
{
    const int notes[26] = {
        60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96, 98, 100, 101, 103};

    for (int i = 0; i < 26; ++i)
    {
        auto button = makeButton (i);
        const juce::Point<float> centre (29.0f, 19.0f);

        button->mouseDown (mouseEvent (*button, centre, leftButton));
        EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{true, 1, notes[i], 102}})) << "letter " << i;
        EXPECT_TRUE (button->isDown());

        button->mouseUp (mouseEvent (*button, centre, leftButton));
        EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{false, 1, notes[i], 0}})) << "letter " << i;
        EXPECT_FALSE (button->isDown());
    }
    EXPECT_EQ (clicked.size(), 26u);
}

TEST_F (LetterButtonTest, RightButtonOrCtrlPressIsSilentButStillClicks)
{
    const juce::ModifierKeys silentPresses[] = {
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier),
        juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier),
    };

    for (const auto mods : silentPresses)
    {
        clicked.clear();
        auto button = makeButton (2);
        button->mouseDown (mouseEvent (*button, {29.0f, 19.0f}, mods));
        EXPECT_TRUE (queuedNotes().empty()) << "modifiers " << mods.getRawFlags();
        EXPECT_TRUE (button->isDown()) << "the pressed look still shows";

        button->mouseUp (mouseEvent (*button, {29.0f, 19.0f}, mods));
        EXPECT_TRUE (queuedNotes().empty()) << "no note is on, so the note-off is dropped";
        EXPECT_EQ (clicked, std::vector<int>{2});
    }

    // Shift, alt and the middle button still play.
    auto button = makeButton (7);
    button->mouseDown (mouseEvent (*button, {29.0f, 19.0f},
        juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier | juce::ModifierKeys::shiftModifier |
                            juce::ModifierKeys::altModifier)));
    EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{true, 1, 72, 102}}));
    button->mouseUp (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
}

TEST_F (LetterButtonTest, PressDraggedOffStillSendsNoteOffButDoesNotClick)
{
    auto button = makeButton (25);
    button->mouseDown (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
    static_cast<juce::Component&> (*button).mouseDrag (mouseEvent (*button, {120.0f, 90.0f}, leftButton, true));
    button->mouseUp (mouseEvent (*button, {120.0f, 90.0f}, leftButton, true));

    EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{true, 1, 103, 102}, {false, 1, 103, 0}}));
    EXPECT_TRUE (clicked.empty());
}

TEST_F (LetterButtonTest, NoteOffIsQueuedBeforeTheClickIsReported)
{
    auto button = makeButton (2);
    bool noteWasOffAtClick = false;
    button->onClick = [this, &noteWasOffAtClick] { noteWasOffAtClick = !processor.keyboardState.isNoteOn (1, 64); };

    button->mouseDown (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 64));
    button->mouseUp (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
    EXPECT_TRUE (noteWasOffAtClick);
}

namespace
{
struct Look
{
    const char* name;
    bool highlighted;
    bool down;
    juce::Rectangle<float> face;
    juce::uint32 topColour;
    float rimAlpha;
};

const juce::Colour bottomColour (0xffca601f);
const juce::Colour baseColour (0xff152638);

juce::Image paintLook (LetterButton& button, const Look& look)
{
    auto image = blankImage (58, 38);
    juce::Graphics g (image);
    button.paintButton (g, look.highlighted, look.down);
    return image;
}

juce::Colour faceAt (const Look& look, juce::Point<float> p)
{
    return gradientAt (
        juce::Colour (look.topColour), look.face.getTopLeft(), bottomColour, look.face.getBottomRight(), p);
}
} // namespace

TEST_F (LetterButtonTest, ThreeLooksPlaceAndColourTheFace)
{
    const Look looks[] = {
        {"normal", false, false, {3, 3, 52, 28}, 0xffffac50, 0.5f},
        {"over", true, false, {3, 3, 52, 28}, 0xffffbe68, 0.5f},
        {"down", true, true, {3, 5, 52, 31}, 0xffffbe68, 0.12f},
    };

    auto button = makeButton (0);
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        EXPECT_EQ (LetterButton::faceBounds (58.0f, 38.0f, look.down), look.face);

        const auto image = paintLook (*button, look);

        // Plain face, clear of the rim, the gloss and the letter.
        for (const auto p : {juce::Point<int> (8, 24), juce::Point<int> (48, 27), juce::Point<int> (15, 28)})
            EXPECT_TRUE (pixelNear (image, p.x, p.y, faceAt (look, p.toFloat() + juce::Point<float> (0.5f, 0.5f)), 3));

        // The gloss fades from white at 0.2 at the face's top to nothing halfway down.
        const auto glossAlpha = 0.2f * (1.0f - (9.5f - look.face.getY()) / (look.face.getHeight() * 0.5f));
        EXPECT_TRUE (pixelNear (
            image, 40, 9, faceAt (look, {40.5f, 9.5f}).overlaidWith (juce::Colours::white.withAlpha (glossAlpha)), 3));

        // The inner rim runs along x 4 to 5.
        const auto rim = faceAt (look, {4.5f, 20.5f}).overlaidWith (juce::Colours::white.withAlpha (look.rimAlpha));
        EXPECT_TRUE (pixelNear (image, 4, 20, rim, 3));

        // Above the face is empty; below it the base shows, 7 px of it when up, 2 px when down.
        const int faceTop = static_cast<int> (look.face.getY());
        EXPECT_EQ (image.getPixelAt (29, faceTop - 2).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (29, faceTop).getAlpha(), 255);
        if (look.down)
            EXPECT_TRUE (pixelNear (image, 29, 33, faceAt (look, {29.5f, 33.5f}), 3));
        else
            EXPECT_TRUE (pixelNear (image, 29, 33, baseColour, 0));
        EXPECT_TRUE (pixelNear (image, 29, 37, baseColour, 0));
    }
}

TEST_F (LetterButtonTest, LetterIsDarkWithALightCopyBelow)
{
    const Look normal{"normal", false, false, {3, 3, 52, 28}, 0xffffac50, 0.5f};
    auto button = makeButton (8); // 'I': a single upright stroke at the centre
    const auto image = paintLook (*button, normal);

    int darkRows = 0, lightRowsBelow = 0, lastDark = -1;
    for (int y = 3; y < 31; ++y)
    {
        const auto c = image.getPixelAt (29, y);
        if (colourDistance (c, juce::Colour (0xff472e20)) <= 24)
        {
            ++darkRows;
            lastDark = y;
        }
    }
    for (int y = lastDark + 1; y <= lastDark + 1 && y < 38; ++y)
        if (colourDistance (image.getPixelAt (29, y), juce::Colour (0xffffc27d)) <= 40)
            ++lightRowsBelow;

    EXPECT_GT (darkRows, 6);
    EXPECT_EQ (lightRowsBelow, 1);
}
