// Arbitrary bytes as what lexiphon-render is asked to play, read by the tool's own readers both
// ways a user can hand them over: as a MIDI file (--midi) and as a text file (--text-file). A
// reader may refuse the bytes, with a message; what it accepts must be a script the render can
// trust: every event at a finite time from 0 on and in time order, an end that the --max-seconds
// check sees before anything is rendered, and no more events than the bytes can hold.

#include "Letters.h"
#include "MidiScript.h"
#include "ScriptInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail (const char* what)
{
    std::fprintf (stderr, "render-script fuzzer: %s\n", what);
    std::abort();
}

bool isLetterKey (int note)
{
    for (int letter = 0; letter < numLetters; ++letter)
        if (noteForLetter (letter) == note)
            return true;

    return false;
}

// The bounds of --interval and --velocity, and the defaults, picked by the input's length.
struct Spelling
{
    double intervalMs;
    float velocity;
};

constexpr Spelling spellings[]{{650.0, 1.0f}, {600000.0, 1.0e-6f}, {1.0e-300, 0.5f}};

// What every script the render is given must hold.
void checkTimes (const MidiScript& script, size_t inputSize)
{
    const auto& messages = script.getMessages();

    if (!std::isfinite (script.getEndSeconds()) || script.getEndSeconds() < 0.0)
        fail ("the script ends at an impossible time");

    if (messages.size() > inputSize)
        fail ("the script holds more events than the input has bytes");

    double previous = 0.0;

    for (const auto& timed : messages)
    {
        if (!std::isfinite (timed.seconds) || timed.seconds < previous)
            fail ("an event at an impossible time or out of order");

        // The length check reads only the end: a later event would run past --max-seconds.
        if (!timed.message.isSysEx() && timed.seconds > script.getEndSeconds())
            fail ("an event after the script's end");

        if (timed.message.isMetaEvent())
            fail ("a meta event is sent to the instrument");

        previous = timed.seconds;
    }
}

void readAsMidi (const uint8_t* data, size_t size)
{
    MidiScript script;
    const auto result = MidiScript::fromMidiData (juce::MemoryBlock (data, size), "fuzzed.mid", script);

    if (result.failed())
    {
        if (result.getErrorMessage().isEmpty() || !script.getMessages().empty())
            fail ("a refused MIDI file gave no reason or left a script behind");
        return;
    }

    checkTimes (script, size);

    double lastSound = 0.0;
    size_t outside = 0;

    for (const auto& timed : script.getMessages())
    {
        if (!timed.message.isSysEx())
            lastSound = timed.seconds;

        if (timed.message.isNoteOn() && !isLetterKey (timed.message.getNoteNumber()))
            if (outside >= script.getNotesOutsideKeys().size() ||
                script.getNotesOutsideKeys()[outside++] != timed.message.getNoteNumber())
                fail ("a note outside the letter keys is not reported");
    }

    if (outside != script.getNotesOutsideKeys().size())
        fail ("a note is reported outside the keys that is not");

    if (script.getEndSeconds() != lastSound)
        fail ("the script does not end with its last sound");
}

void readAsText (const uint8_t* data, size_t size)
{
    juce::String text;

    if (ScriptInput::textFromData (juce::MemoryBlock (data, size), "fuzzed.txt", text).failed())
        return;

    const auto& spelling = spellings[size % std::size (spellings)];
    MidiScript script;
    const auto result = MidiScript::fromText (text, spelling.intervalMs, spelling.velocity, script);

    if (result.failed())
    {
        if (result.getErrorMessage().isEmpty() || !script.getMessages().empty())
            fail ("refused text gave no reason or left a script behind");
        return;
    }

    checkTimes (script, size);

    // One note-on per letter, struck on its own key, in the text's order.
    size_t index = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == ' ')
            continue;

        const auto upper = juce::CharacterFunctions::toUpperCase (c);

        if (upper < 'A' || upper > 'Z')
            fail ("text that spells a character outside A-Z was accepted");

        if (index >= script.getMessages().size())
            fail ("a letter is missing from the script");

        const auto& message = script.getMessages()[index++].message;

        if (!message.isNoteOn() || message.getChannel() != 1 ||
            message.getNoteNumber() != noteForLetter (static_cast<int> (upper - 'A')))
            fail ("a letter strikes the wrong key");
    }

    if (index != script.getMessages().size() || !script.getNotesOutsideKeys().empty())
        fail ("the script holds events the text does not spell");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    readAsMidi (data, size);
    readAsText (data, size);
    return 0;
}
