/*
 * Presses, drags and releases letter buttons with made-up mouse events, then reads back the notes
 * that reached the processor's keyboard state and the clicks that were reported. Reading the notes
 * also empties their queue, so each check sees just what happened since the last one. The later
 * tests skip the mouse: they paint a button into an image in a chosen look and compare pixels with
 * one another, mostly by relative brightness, so that exact colours are not fixed here.
 */
#include "EditorTestSupport.h"

#include "LetterButton.h"
#include "Letters.h"
#include "LexiphonProcessor.h"
#include "WhiteKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace editortest;

namespace
{
// Registered during static initialisation, because GoogleTest needs its environments before the
// tests start to run. GoogleTest owns the object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

struct NoteEvent
{
    bool on;
    int channel;
    int note;
    int velocity;

    // Lets EXPECT_EQ compare whole vectors of events, so a missing, extra or reordered note fails
    // as well as a wrong one.
    bool operator== (const NoteEvent& other) const
    {
        return on == other.on && channel == other.channel && note == other.note && velocity == other.velocity;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoteEvent; failures then print readable notes.
void PrintTo (const NoteEvent& e, std::ostream* os)
{
    *os << (e.on ? "on" : "off") << " ch " << e.channel << " note " << e.note << " vel " << e.velocity;
}

// GoogleTest builds a new fixture for each test, so the keyboard state and the list of clicks
// start empty.
class LetterButtonTest : public ::testing::Test
{
protected:
    // The notes the buttons queued since the last call, as the next audio block would see them.
    std::vector<NoteEvent> queuedNotes()
    {
        juce::MidiBuffer buffer;
        // The last argument merges the queued events into the buffer, and the call then clears the
        // queue. As the buffer starts out empty, all it holds afterwards came from that queue.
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

    // The size matters to the tests: their press point (29, 19) is the centre of 58 x 38, and the
    // painting tests use the same size. The click handler refers to the fixture, so a button must
    // not outlive it.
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

TEST_F (LetterButtonTest, PressQueuesNoteOnAndReleaseQueuesNoteOffForItsKey)
{
    const auto notes = whiteKeysFromMiddleC();

    for (int i = 0; i < numLetters; ++i)
    {
        auto button = makeButton (i);
        const juce::Point<float> centre (29.0f, 19.0f);

        button->mouseDown (mouseEvent (*button, centre, leftButton));
        // Reading the queue here empties it, so the check after the release sees the note-off
        // alone.
        EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{true, 1, notes[static_cast<std::size_t> (i)], 102}}))
            << "letter " << i;
        EXPECT_TRUE (button->isDown());

        button->mouseUp (mouseEvent (*button, centre, leftButton));
        EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{false, 1, notes[static_cast<std::size_t> (i)], 0}}))
            << "letter " << i;
        EXPECT_FALSE (button->isDown());
    }
    EXPECT_EQ (clicked.size(), static_cast<size_t> (numLetters));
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
        // The list lasts across the rounds of this loop, so without this the second round would
        // find two clicks.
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
    // Index 7 is seven white keys above middle C, a full octave: 60 + 12 = 72.
    EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{true, 1, 72, 102}}));
    button->mouseUp (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
}

TEST_F (LetterButtonTest, PressDraggedOffStillSendsNoteOffButDoesNotClick)
{
    auto button = makeButton (25);
    button->mouseDown (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
    // Called through Component, where mouseDrag is public; the virtual call still reaches the
    // button's own handler. The point (120, 90) lies outside the 58 x 38 button.
    static_cast<juce::Component&> (*button).mouseDrag (mouseEvent (*button, {120.0f, 90.0f}, leftButton, true));
    button->mouseUp (mouseEvent (*button, {120.0f, 90.0f}, leftButton, true));

    // Index 25 is three octaves of seven keys plus four more: 60 + 36 + 7 = 103. The queue was not
    // read in between, so both events arrive together and in order.
    EXPECT_EQ (queuedNotes(), (std::vector<NoteEvent>{{true, 1, 103, 102}, {false, 1, 103, 0}}));
    EXPECT_TRUE (clicked.empty());
}

TEST_F (LetterButtonTest, NoteOffIsQueuedBeforeTheClickIsReported)
{
    auto button = makeButton (2);
    // Starts as false, so the test also fails if no click is reported at all.
    bool noteWasOffAtClick = false;
    button->onClick = [this, &noteWasOffAtClick] { noteWasOffAtClick = !processor.keyboardState.isNoteOn (1, 64); };

    button->mouseDown (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
    // Without a note sounding first, finding it off at the click would prove nothing.
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 64));
    button->mouseUp (mouseEvent (*button, {29.0f, 19.0f}, leftButton));
    EXPECT_TRUE (noteWasOffAtClick);
}

namespace
{
// Passes the look straight to paintButton, so no mouse event is needed to get it.
juce::Image paintLook (LetterButton& button, bool highlighted, bool down)
{
    auto image = blankImage (58, 38);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

float brightness (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}

// The sum is worked out in int, so it cannot wrap at 255. The margin keeps greys from counting as
// blue.
bool bluish (juce::Colour c)
{
    return c.getBlue() > c.getRed() + 20;
}

bool orange (juce::Colour c)
{
    return c.getRed() > c.getBlue() + 100;
}

// Where the face begins down the key's middle: the first opaque row.
int faceTop (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (29, y).getAlpha() == 255)
            return y;
    // Lies below any real row, so a pressed key without an opaque row fails the sinking check.
    return -1;
}
} // namespace

// The three looks as a player sees them, each judged against the others: the face lights up under the
// pointer, sinks 2 px when pressed so that the dark base below it nearly vanishes, and keeps a light
// rim that pressing dims; every face shades from its top-left to its bottom-right.
TEST_F (LetterButtonTest, ThreeLooksLightAndSinkTheFace)
{
    struct Look
    {
        const char* name;
        bool highlighted;
        bool down;
        juce::Rectangle<float> face;
    };
    // The raised face ends at row 3 + 28 = 31 and the sunk one at 5 + 31 = 36, in an image 38
    // high. Row 33 is therefore base in the first two looks and face in the third, while row 37 is
    // base in all three.
    const Look looks[] = {
        {"normal", false, false, {3, 3, 52, 28}},
        {"over", true, false, {3, 3, 52, 28}},
        {"down", true, true, {3, 5, 52, 31}},
    };

    auto button = makeButton (0);
    std::map<juce::String, juce::Image> painted;
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        EXPECT_EQ (LetterButton::faceBounds (58.0f, 38.0f, look.down), look.face);
        const auto image = painted[look.name] = paintLook (*button, look.highlighted, look.down);

        const int top = static_cast<int> (look.face.getY());
        EXPECT_EQ (image.getPixelAt (29, top).getAlpha(), 255) << "the face begins at its top";
        EXPECT_EQ (image.getPixelAt (29, top - 2).getAlpha(), 0) << "above the face is empty";
        EXPECT_GT (brightness (image, 8, 24), brightness (image, 48, 27)) << "shading towards the bottom-right";
        // Both points share row 20; column 4 is one pixel in from the face's left edge at 3, and
        // column 8 is well past the rim.
        EXPECT_GT (brightness (image, 4, 20), brightness (image, 8, 20)) << "the rim is lighter than the face";
        EXPECT_TRUE (bluish (image.getPixelAt (29, 37))) << "the base shows at the bottom";
        if (look.down)
            EXPECT_TRUE (orange (image.getPixelAt (29, 33))) << "the sunk face covers the base";
        else
            EXPECT_TRUE (bluish (image.getPixelAt (29, 33))) << "7 px of base show below the face";
    }

    // The names must match the table above, since operator[] would insert a null image for an
    // unknown one.
    const auto &normal = painted["normal"], &over = painted["over"], &down = painted["down"];
    EXPECT_GT (faceTop (down), faceTop (normal)) << "a pressed key sinks";
    for (const auto p : {juce::Point<int> (8, 24), juce::Point<int> (48, 27), juce::Point<int> (15, 28)})
        EXPECT_GT (brightness (over, p.x, p.y), brightness (normal, p.x, p.y))
            << "lit under the pointer at " << p.toString();
    // Compares the rim's lead over the face beside it, not its plain brightness, so a change to
    // the whole face does not count. Both looks are highlighted and differ only in being pressed.
    EXPECT_LT (brightness (down, 4, 20) - brightness (down, 8, 20), brightness (over, 4, 20) - brightness (over, 8, 20))
        << "pressing dims the rim";
}

TEST_F (LetterButtonTest, LetterIsDarkWithALightCopyBelow)
{
    auto button = makeButton (8); // 'I': a single upright stroke at the centre
    const auto image = paintLook (*button, false, false);

    // Against the plain face beside it on the same row: the stroke much darker, the copy's edge lighter.
    int darkRows = 0, lastDark = -1;
    for (int y = 3; y < 31; ++y)
    {
        // Comparing within one row cancels the shading down the face. If the face has brightness
        // 0.8 at column 8, the centre must fall below 0.48 to count as stroke.
        if (brightness (image, 29, y) < 0.6f * brightness (image, 8, y))
        {
            ++darkRows;
            lastDark = y;
        }
    }
    // Stops the test when no stroke was found, as lastDark would still be -1. Otherwise lastDark
    // is at most 30, and the row below it lies within the image.
    ASSERT_GT (darkRows, 6);
    EXPECT_GT (brightness (image, 29, lastDark + 1), brightness (image, 8, lastDark + 1));
}
