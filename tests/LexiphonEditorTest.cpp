/*
 * Drives a real editor and processor without a window: the tests set a selection or send mouse
 * events straight to a key, then look at the editor's state, the queued notes or the pixels
 * painted into an image. The face alone comes from paint, while the snapshot and hash tests draw
 * the child buttons over it as well. The pixel checks rest on repeatable painting, since they
 * compare one image with another, probe fixed coordinates, or match hashes in a recorded file.
 * That file is tied to a painting setting, and a build with another setting skips the comparison.
 */
#include "EditorTestSupport.h"
#include "FaceHashes.h"

#include "LexiphonEditor.h"
#include "LexiphonProcessor.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>
#include <map>
#include <vector>

using namespace editortest;
using namespace facehashes;

namespace
{
// Registration happens during static initialisation, before the tests are run. GoogleTest takes
// ownership of the environment, so nothing here may delete it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
// In editor coordinates. Both the segment probes and the test for stray changes are placed from
// this rectangle, so it must move with the readout.
const juce::Rectangle<int> displayArea{378, 191, 27, 45};

// The selection ring hugs the key one pixel out.
juce::Rectangle<int> ringFor (int letterIndex)
{
    // Key A at {80, 396, 58, 38} gives {79, 395, 60, 40}.
    return LexiphonEditor::letterButtonBounds (letterIndex).expanded (1);
}

class LexiphonEditorTest : public ::testing::Test
{
protected:
    // Sets the selection directly, so no note is played, and calls paint itself, which leaves the
    // child buttons out of the image. The selection stays changed afterwards.
    juce::Image paintFace (int selected)
    {
        editor->selectedLetter = selected;
        auto image = blankImage (LexiphonEditor::width, LexiphonEditor::height);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // The index is not checked: it must be from 0 to numLetters - 1.
    LetterButton& button (int letterIndex) { return *editor->letterButtons[static_cast<std::size_t> (letterIndex)]; }

    // Presses and releases at (29, 19), the middle of a 58 x 38 key in the key's own coordinates.
    // Both events are needed, because a button fires on release.
    void click (int letterIndex)
    {
        auto& b = button (letterIndex);
        b.mouseDown (mouseEvent (b, {29.0f, 19.0f}, leftButton));
        b.mouseUp (mouseEvent (b, {29.0f, 19.0f}, leftButton));
    }

    // The order of these two members matters: the editor is built from the processor, and members
    // are destroyed in reverse, so the processor outlives it.
    LexiphonProcessor processor;
    std::unique_ptr<LexiphonEditor> editor = std::make_unique<LexiphonEditor> (processor);
};
} // namespace

TEST_F (LexiphonEditorTest, NewEditorHoldsTheTwentySixButtonsInLetterOrder)
{
    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_EQ (editor->selectedLetter, 0);
    EXPECT_FALSE (editor->isResizable());

    // Fatal, because the loop below fetches children by index. An extra child of any kind would
    // also fail here.
    ASSERT_EQ (editor->getNumChildComponents(), numLetters);
    for (int i = 0; i < numLetters; ++i)
    {
        const auto letter = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + i));
        EXPECT_EQ (editor->getChildComponent (i), &button (i));
        EXPECT_EQ (button (i).getButtonText(), letter);
        EXPECT_EQ (button (i).letterIndex, i);
        EXPECT_TRUE (button (i).isVisible());
    }
}

TEST_F (LexiphonEditorTest, ButtonsSitOnTheirFixedGrid)
{
    // Seven keys a row, 67 pixels apart across and 49 down: letter 11 is row 1, column 4, so x is
    // 80 + 4 * 67 = 348 and y is 396 + 49 = 445. The cases take in the ends of rows and the last
    // letter.
    struct Case
    {
        int letter;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {0, {80, 396, 58, 38}},
        {1, {147, 396, 58, 38}},
        {6, {482, 396, 58, 38}},
        {7, {80, 445, 58, 38}},
        {11, {348, 445, 58, 38}},
        {20, {482, 494, 58, 38}},
        {21, {80, 543, 58, 38}},
        {25, {348, 543, 58, 38}},
    };

    // Whatever size a host gives the editor, the keys stay in their recorded places.
    for (const auto size : {juce::Point<int> (620, 760), juce::Point<int> (300, 200), juce::Point<int> (1000, 900)})
    {
        editor->setSize (size.x, size.y);
        // setSize triggers resized only when the size changes, and the first size here is the one
        // the editor already has, so the layout is also run by hand.
        editor->resized();
        for (const auto& c : cases)
            EXPECT_EQ (button (c.letter).getBounds(), c.bounds) << "letter " << c.letter << " at " << size.toString();
    }

    // As a pointer finds them: each corner of a key's place hits that key, a pixel beyond it does not.
    editor->setSize (LexiphonEditor::width, LexiphonEditor::height);
    // getComponentAt finds nothing in a component that is not visible, so the lookups below depend
    // on this.
    editor->setVisible (true);
    for (const auto& c : cases)
    {
        // A rectangle's right and bottom lie one past its last pixel. Trimming one from each makes
        // the corners real pixels: key A spans x 80 to 137 and y 396 to 433.
        const auto inside = c.bounds.withTrimmedRight (1).withTrimmedBottom (1);
        for (const auto corner :
            {inside.getTopLeft(), inside.getTopRight(), inside.getBottomLeft(), inside.getBottomRight()})
        {
            // Steps diagonally away from the key: for A, (80, 396) goes to (79, 395) and (137,
            // 433) to (138, 434).
            const auto beyond =
                corner + juce::Point<int> (corner.x == inside.getX() ? -1 : 1, corner.y == inside.getY() ? -1 : 1);
            EXPECT_EQ (editor->getComponentAt (corner), &button (c.letter))
                << "letter " << c.letter << " at " << corner.toString();
            EXPECT_NE (editor->getComponentAt (beyond), &button (c.letter))
                << "letter " << c.letter << " at " << beyond.toString();
        }
    }
}

TEST_F (LexiphonEditorTest, ClickSelectsTheLetterAndPlaysIt)
{
    // Letter 2 comes twice in a row: clicking the letter already selected must play it again.
    for (const int letter : {16, 2, 2, 25})
    {
        click (letter);
        EXPECT_EQ (editor->selectedLetter, letter);
    }

    juce::MidiBuffer midi;
    // The clicks leave their notes queued in keyboardState; passing true makes this call add them
    // to the empty buffer, as an audio block would.
    processor.keyboardState.processNextMidiBuffer (midi, 0, 64, true);
    std::vector<int> noteOns;
    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOn())
            noteOns.push_back (metadata.getMessage().getNoteNumber());
    // Letters map to the white keys upwards from 60, seven to an octave. Letter 16 is two octaves
    // and two steps up: 60 + 24 + 4 = 88. Letter 25 is three octaves and four steps: 60 + 36 + 7 =
    // 103.
    EXPECT_EQ (noteOns, (std::vector<int>{88, 64, 64, 103}));
}

TEST_F (LexiphonEditorTest, PressReleasedOffTheButtonSelectsNothing)
{
    // Selects something other than the initial letter 0 first, so the final check shows that the
    // selection was kept and not reset.
    click (7);
    auto& b = button (3);
    b.mouseDown (mouseEvent (b, {29.0f, 19.0f}, leftButton));
    // juce::Button declares mouseDrag protected, so the call goes through Component, where it is
    // public; being virtual, it still reaches the button. The drag takes the pointer off the key
    // before the release.
    static_cast<juce::Component&> (b).mouseDrag (mouseEvent (b, {-40.0f, 80.0f}, leftButton, true));
    b.mouseUp (mouseEvent (b, {-40.0f, 80.0f}, leftButton, true));
    EXPECT_EQ (editor->selectedLetter, 7);
}

// The comparisons in the other tests depend on this. Drawing that used the clock or an unseeded
// random source would fail here first.
TEST_F (LexiphonEditorTest, TwoPaintsGiveTheSamePixels)
{
    const auto first = paintFace (4);
    const auto second = paintFace (4);
    EXPECT_TRUE (sameImages (first, second));
}

TEST_F (LexiphonEditorTest, RingSurroundsOnlyTheSelectedButton)
{
    for (const int selected : {0, 7, 12, 25})
    {
        const auto face = paintFace (selected);
        for (int i = 0; i < numLetters; ++i)
        {
            // The middle of each side of where a ring would go, in the pixel row or column that lies
            // wholly outside the button: yellow if selected, the blue panel if not.
            const auto ring = ringFor (i);
            // For A these are (78, 415), (139, 415), (109, 394) and (109, 435). Keys are 9 pixels
            // apart across, so a ring around one key does not reach the points probed for its
            // neighbour.
            const juce::Point<int> sides[] = {{ring.getX() - 1, ring.getCentreY()},
                {ring.getRight(), ring.getCentreY()}, {ring.getCentreX(), ring.getY() - 1},
                {ring.getCentreX(), ring.getBottom()}};
            for (const auto p : sides)
            {
                const auto c = face.getPixelAt (p.x, p.y);
                // The two limits leave a gap: a red value from 90 to 140 fails whichever way the
                // key is meant to look, so a faint or half-drawn ring is caught.
                if (i == selected)
                    EXPECT_GT (c.getRed(), 140) << "letter " << i << " at " << p.toString() << ": " << describe (c);
                else
                    EXPECT_LT (c.getRed(), 90) << "letter " << i << " at " << p.toString() << ": " << describe (c);
            }
        }
    }
}

TEST_F (LexiphonEditorTest, SelectionChangesOnlyTheRingsAndTheDisplayLetter)
{
    const auto fromA = paintFace (0);
    for (const int selected : {7, 25})
    {
        const auto face = paintFace (selected);
        // The glow spreads a few pixels around the readout.
        const auto display = displayArea.expanded (8);
        // One pixel more than the ring's own rectangle takes in its outer row. For A that ends at
        // y 435, and for letter 7, directly below, it starts at 443, so the two areas do not
        // overlap.
        const auto oldRing = ringFor (0).expanded (1);
        const auto newRing = ringFor (selected).expanded (1);

        int changedInOldRing = 0, changedInNewRing = 0, changedInDisplay = 0, changedElsewhere = 0;
        for (int y = 0; y < face.getHeight(); ++y)
        {
            for (int x = 0; x < face.getWidth(); ++x)
            {
                // Both images must have the same size, which paintFace ensures. Unchanged pixels
                // are skipped, and each changed one is counted in the first area that holds it.
                if (face.getPixelAt (x, y) == fromA.getPixelAt (x, y))
                    continue;
                const juce::Point<int> p (x, y);
                if (display.contains (p))
                    ++changedInDisplay;
                else if (oldRing.contains (p))
                    ++changedInOldRing;
                else if (newRing.contains (p))
                    ++changedInNewRing;
                else
                    ++changedElsewhere;
            }
        }
        // The lower limits keep the test from passing on a face that ignores the selection, where
        // nothing would change anywhere.
        EXPECT_GT (changedInOldRing, 100) << "letter " << selected;
        EXPECT_GT (changedInNewRing, 100) << "letter " << selected;
        EXPECT_GT (changedInDisplay, 20) << "letter " << selected;
        EXPECT_EQ (changedElsewhere, 0) << "letter " << selected;
    }
}

TEST_F (LexiphonEditorTest, DisplayShowsTheSelectedLetter)
{
    for (const int selected : {0, 7, 8, 17, 25})
    {
        const auto face = paintFace (selected);
        for (int segment = 0; segment < LexiphonEditor::numSegments; ++segment)
        {
            const auto p = segmentProbe (displayArea, segment);
            // Unlit segments are checked against their dark fill, so a segment wrongly lit fails
            // just as a missing one does.
            EXPECT_TRUE (pixelNear (face, p.x, p.y, isLit (selected, segment) ? litFill : darkFill, 1))
                << "letter " << selected << ", segment " << static_cast<char> ('a' + segment);
        }
    }
}

TEST_F (LexiphonEditorTest, TitleIsEmbossedWithItsLightCopyBelow)
{
    // The dark title lies over its light copy, which shows only as a 1 px lower edge.
    const auto face = paintFace (0);
    const juce::Colour dark (0xff704320), light (0xffffeab0);
    int darkPixels = 0, lightPixels = 0, lightUnderDark = 0;
    for (int x = 67; x < 552; ++x)
    {
        for (int y = 330; y < 370; ++y)
        {
            const auto c = face.getPixelAt (x, y);
            // Dark is tested first, so a pixel counts as light only if it is not dark. The pixel
            // below gets a wider tolerance, 40 against 30, as edges there blend with the
            // background.
            if (colourDistance (c, dark) <= 30)
            {
                ++darkPixels;
                if (colourDistance (face.getPixelAt (x, y + 1), light) <= 40)
                    ++lightUnderDark;
            }
            else if (colourDistance (c, light) <= 30)
            {
                ++lightPixels;
            }
        }
    }
    EXPECT_GT (lightUnderDark, 20);
    // If the light copy were drawn on top, or shifted further, much more of it would show and
    // break this ratio.
    EXPECT_GT (darkPixels, 3 * lightPixels);
}

TEST_F (LexiphonEditorTest, FaceIgnoresTheProcessorsState)
{
    const auto idle = paintFace (3);

    // Must come before processBlock, with a block size that covers the 256 samples rendered below;
    // releaseResources at the end is its counterpart.
    processor.prepareToPlay (44100.0, 256);
    // These notes belong to A, C, E and Z. They reach the processor through keyboardState, so the
    // MIDI buffer can stay empty.
    for (const int note : {60, 64, 67, 103})
        processor.keyboardState.noteOn (1, note, 1.0f);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    EXPECT_TRUE (sameImages (paintFace (3), idle)) << "with notes sounding";

    processor.synth.clearSounds();
    EXPECT_TRUE (sameImages (paintFace (3), idle)) << "with no letters loaded";
    processor.releaseResources();
}

namespace
{
// Three results instead of two, because a pixel cut by the clip edge is painted with reduced
// alpha: it may hold grain but cannot be judged as a whole speck.
enum class Coverage
{
    inside,
    edge,
    outside
};

// How a pixel lies in a convex clip shape: wholly in, wholly out (with half a pixel to spare), or across its edge.
Coverage coverage (const juce::Path& shape, int x, int y)
{
    // Counts how many corners of the pixel's square, grown by margin on each side, lie in the
    // shape.
    const auto cornersIn = [&shape, x, y] (float margin)
    {
        const auto left = static_cast<float> (x) - margin, top = static_cast<float> (y) - margin;
        const auto right = static_cast<float> (x + 1) + margin, bottom = static_cast<float> (y + 1) + margin;
        return static_cast<int> (shape.contains (left, top)) + static_cast<int> (shape.contains (right, top)) +
               static_cast<int> (shape.contains (left, bottom)) + static_cast<int> (shape.contains (right, bottom));
    };
    // In a convex shape, four corners inside mean that the whole pixel is inside.
    if (cornersIn (0.0f) == 4)
        return Coverage::inside;
    // With a left edge at x 50, pixel 48 grown by half ends at 49.5 and is outside, while pixel 49
    // ends at 50.5 and counts as edge.
    return cornersIn (0.5f) == 0 ? Coverage::outside : Coverage::edge;
}
} // namespace

// The grain as painted: faint specks of dark brown or white all over the panel, none outside its
// rounded inner area, the same on every paint.
TEST (PanelGrain, FaintSpecksCoverThePanelInsideItsRoundedClip)
{
    // Paints the grain alone on a blank image, so a pixel's alpha is the grain's own and zero
    // means no speck. paintPanelGrain is static, so no editor is needed.
    auto paintGrain = []
    {
        auto image = blankImage (LexiphonEditor::width, LexiphonEditor::height);
        juce::Graphics g (image);
        LexiphonEditor::paintPanelGrain (g);
        return image;
    };
    const auto image = paintGrain();
    EXPECT_TRUE (sameImages (image, paintGrain()));

    const juce::Rectangle<int> panel{50, 130, 520, 578};
    juce::Path clip;
    clip.addRoundedRectangle (panel.toFloat(), 17.0f);

    // Specks land all over the panel: every cell of a 4 x 4 grid over it holds many.
    constexpr int cells = 4;
    int perCell[cells][cells] = {};
    int visible = 0, lone = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() == 0)
                continue;
            ++visible;
            EXPECT_NE (coverage (clip, x, y), Coverage::outside) << "speck outside the clip at " << x << ", " << y;
            EXPECT_LT (c.getAlpha(), 32) << "not faint at " << x << ", " << y;
            // Edge pixels may lie just beyond the rectangle, and contains keeps them out of the
            // array. Inside it the division yields 0 to 3: the last row, 707, gives 577 * 4 / 578
            // = 3.
            if (panel.contains (x, y))
                ++perCell[(y - panel.getY()) * cells / panel.getHeight()]
                         [(x - panel.getX()) * cells / panel.getWidth()];
            // One whole speck alone on its pixel: dark brown or white.
            if (c.getAlpha() == 6 && coverage (clip, x, y) == Coverage::inside)
            {
                ++lone;
                // Only the order of the channels is tested, not an exact colour: at alpha 6 a
                // premultiplied channel has just the steps 0 to 6, so the colour read back is
                // coarse.
                const bool brown = c.getRed() > c.getGreen() && c.getGreen() > c.getBlue();
                const bool white = c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
                EXPECT_TRUE (brown || white) << describe (c) << " at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT (visible, 8000);
    EXPECT_GT (lone, 4000);
    // A total alone would not notice specks bunched in one place, so each of the 16 cells needs
    // its own minimum.
    for (const auto& row : perCell)
        for (const auto count : row)
            EXPECT_GT (count, 200);

    // The clip cuts the corners: the corner pixels of the panel's rectangle stay clear.
    for (const auto corner : {panel.getTopLeft(), panel.getTopRight() - juce::Point<int> (1, 0),
             panel.getBottomLeft() - juce::Point<int> (0, 1), panel.getBottomRight() - juce::Point<int> (1, 1)})
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();
}

TEST_F (LexiphonEditorTest, GrainShowsOnThePanel)
{
    // A strip of bare panel between its top rim and the display bezel, where the panel's gradient
    // changes smoothly: a pixel darker than both its neighbours is a speck showing.
    const auto face = paintFace (0);
    int specks = 0;
    for (int y = 132; y <= 144; ++y)
    {
        for (int x = 80; x <= 540; ++x)
        {
            // Between greens of 100 and 102, a pixel of 97 counts and one of 98 does not. The
            // margin of 2 ignores rounding in the gradient; white specks are not counted.
            const auto left = face.getPixelAt (x - 1, y).getGreen(), right = face.getPixelAt (x + 1, y).getGreen();
            if (face.getPixelAt (x, y).getGreen() + 2 < std::min (left, right))
                ++specks;
        }
    }
    EXPECT_GT (specks, 10);
}

TEST_F (LexiphonEditorTest, SnapshotShowsButtonsOverTheFace)
{
    // One key held down, as the player would see it while a letter sounds.
    button (4).setState (juce::Button::buttonDown);
    // A scale of 1 keeps snapshot pixels equal to editor coordinates. Unlike paintFace, this draws
    // the child buttons too.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getWidth(), LexiphonEditor::width);

    // The two keys are in the same row, one up and one down. The colour found exactly near the
    // bottom of A must be clearly absent near the bottom of E.
    const auto keyA = LexiphonEditor::letterButtonBounds (0), keyE = LexiphonEditor::letterButtonBounds (4);
    EXPECT_TRUE (pixelNear (snapshot, keyA.getCentreX(), keyA.getY() + 36, juce::Colour (0xff152638), 0))
        << "A's base, key up";
    EXPECT_FALSE (pixelNear (snapshot, keyE.getCentreX(), keyE.getY() + 34, juce::Colour (0xff152638), 20))
        << "E's face, pressed";
    EXPECT_GT (snapshot.getPixelAt (78, 415).getRed(), 140) << "the ring around A shows beside the button";

    // Writes the picture only when the variable is set. The old file is deleted first, because
    // FileOutputStream appends to an existing one.
    if (const auto* path = std::getenv ("LEXIPHON_FACE_PNG"))
    {
        juce::File file (juce::String::fromUTF8 (path));
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, out));
    }
}

// The whole editor (face and keys) for every selection, and each key's own clipped repaint, hash for hash
// as recorded from a build on the framework's unchanged drawing code: a faster framework must paint the
// same pixels. LEXIPHON_RECORD_FACES=1 writes the file anew after a deliberate change of the face.
TEST_F (LexiphonEditorTest, EverySelectionPaintsTheRecordedPixels)
{
    // Only the variable's presence counts: setting it to 0 also records.
    const bool record = std::getenv ("LEXIPHON_RECORD_FACES") != nullptr;
    juce::StringArray lines;
    // The first line holds the setting, and each later one a name, a space and a hash. Blank lines
    // are dropped so that the count below is right.
    lines.addLines (recordedFaces.loadFileAsString());
    lines.removeEmptyStrings();
    if (!record)
    {
        ASSERT_GT (lines.size(), 0) << recordedFaces.getFullPathName();
        const auto recordedSetting = lines[0].fromFirstOccurrenceOf ("setting ", false, false);
        // Hashes from a different painting setting say nothing about this build, so the test is
        // skipped, not failed.
        if (recordedSetting != paintingSetting())
            GTEST_SKIP() << "recorded with " << recordedSetting << ", this build has " << paintingSetting();
    }

    // The map keeps its names sorted, so the file is written in the same order each time and a
    // diff shows only the hashes that changed.
    std::map<juce::String, juce::String> hashes;
    for (int i = 0; i < numLetters; ++i)
    {
        editor->selectedLetter = i;
        const auto letter = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + i));

        auto whole = blankImage (LexiphonEditor::width, LexiphonEditor::height);
        {
            // The inner scope ends the Graphics before the image is hashed, so its drawing is
            // finished by then.
            juce::Graphics g (whole);
            editor->paintEntireComponent (g, true);
        }
        hashes["editor-" + letter] = pixelHash (whole);

        auto key = blankImage (LexiphonEditor::width, LexiphonEditor::height);
        {
            juce::Graphics g (key);
            // Limits painting to the key's bounds, as a repaint of that key alone would. The rest
            // of the full-size image stays blank but is hashed too.
            g.reduceClipRegion (LexiphonEditor::letterButtonBounds (i));
            editor->paintEntireComponent (g, true);
        }
        hashes["key-" + letter] = pixelHash (key);
    }

    if (record)
    {
        juce::StringArray recorded{"setting " + paintingSetting()};
        for (const auto& [name, hash] : hashes)
            recorded.add (name + " " + hash);
        // No byte order mark and plain line feeds, so the file comes out the same on each
        // platform.
        ASSERT_TRUE (recordedFaces.replaceWithText (recorded.joinIntoString ("\n") + "\n", false, false, "\n"));
        // Ends the run as skipped, so that recording is not mistaken for a passed comparison.
        GTEST_SKIP() << "recorded " << recordedFaces.getFullPathName();
    }

    // One line goes to the setting; the rest must be 52, two for each letter.
    ASSERT_EQ (lines.size() - 1, static_cast<int> (hashes.size()));
    for (int n = 1; n < lines.size(); ++n)
    {
        const auto name = lines[n].upToFirstOccurrenceOf (" ", false, false);
        // Must come before the lookup below, since operator[] would add an empty entry for an
        // unknown name.
        ASSERT_EQ (hashes.count (name), 1u) << name;
        EXPECT_EQ (hashes[name], lines[n].fromFirstOccurrenceOf (" ", false, false)) << name;
    }
}
