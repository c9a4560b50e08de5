/*
 * Builds a time-ordered list of MIDI messages, either from text to spell or from the bytes of a
 * Standard MIDI File. Text gives one note-on per letter at a fixed interval. File data first
 * passes a check of its chunk structure, then JUCE parses it, ticks become seconds, and the tracks
 * are merged into one list. Both paths fill a local script and move it to the caller's only at the
 * end, so a failure leaves that one untouched.
 */
#include "MidiScript.h"

#include "Letters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
juce::String describeCharacter (juce::juce_wchar c)
{
    const auto code = "U+" + juce::String::toHexString (static_cast<int> (c)).toUpperCase().paddedLeft ('0', 4);

    // Control characters would garble a one-line message, so only their code is shown; "?" gives
    // "'?' (U+003F)".
    if (c < 0x20 || c == 0x7f)
        return code;

    return "'" + juce::String::charToString (c) + "' (" + code + ")";
}

// Asks the mapping about each letter in turn, so it holds even if the letters' notes are not
// contiguous.
bool isLetterKey (int note)
{
    for (int letter = 0; letter < numLetters; ++letter)
        if (noteForLetter (letter) == note)
            return true;

    return false;
}

// The bytes 01 E0 give 480. The 64-bit result leaves room to add a 32-bit chunk length to a
// position without overflow.
juce::int64 bigEndian (const juce::uint8* bytes, int count)
{
    juce::int64 value = 0;

    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];

    return value;
}

// What JUCE's reader passes over quietly: a header or track cut short, a time division of 0.
juce::Result checkStructure (const juce::MemoryBlock& data, const juce::String& name)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = static_cast<juce::int64> (data.getSize());

    // The size is tested first, so the comparison never reads past a tiny buffer.
    if (size < 4 || std::memcmp (bytes, "MThd", 4) != 0)
        return juce::Result::fail (name + " is not a Standard MIDI File");

    if (size < 14)
        return juce::Result::fail (name + " is truncated: its header is cut short");

    // The header chunk is a 4-byte tag and a 4-byte length, then format, track count and time
    // division of 2 bytes each, hence offsets 4, 10 and 12.
    const auto headerLength = bigEndian (bytes + 4, 4);
    const auto numTracks = bigEndian (bytes + 10, 2);
    const auto division = bigEndian (bytes + 12, 2);

    if (headerLength < 6 || 8 + headerLength > size)
        return juce::Result::fail (
            name + " is corrupt: its header claims to be " + juce::String (headerLength) + " bytes long");

    // With the top bit set, the high byte is a negative frame rate and the low byte the ticks per
    // frame: E7 28 means 256 - 231 = 25 frames of 40 ticks.
    if ((division & 0x8000) != 0)
    {
        const auto framesPerSecond = 256 - (division >> 8);

        if ((division & 0xff) == 0 ||
            (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30))
            return juce::Result::fail (name + " is corrupt: its time division is no SMPTE rate");
    }
    else if (division == 0)
    {
        return juce::Result::fail (name + " is corrupt: its time division is 0 ticks per quarter note");
    }

    // Uses the declared length rather than 6, since a longer header is allowed and the tracks
    // start after it.
    auto position = static_cast<juce::int64> (8) + headerLength;
    int tracksFound = 0;

    while (tracksFound < numTracks)
    {
        if (position + 8 > size)
            return juce::Result::fail (name + " is truncated: it declares " + juce::String (numTracks) +
                                       " tracks and holds " + juce::String (tracksFound));

        const auto length = bigEndian (bytes + position + 4, 4);

        if (position + 8 + length > size)
            return juce::Result::fail (
                name + " is truncated: track " + juce::String (tracksFound + 1) + " is cut short");

        // Chunks of other kinds are stepped over without counting as tracks. Each round moves on
        // by at least 8 bytes, so the loop ends at the latest when the data runs out.
        if (std::memcmp (bytes + position, "MTrk", 4) == 0)
            ++tracksFound;

        position += 8 + length;
    }

    return juce::Result::ok();
}
} // namespace

juce::Result MidiScript::fromText (const juce::String& text, double intervalMs, float velocity, MidiScript& result)
{
    juce::Array<juce::juce_wchar> unspellable;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Upper case serves only the range test; the original character is kept for the message.
        const auto upper = juce::CharacterFunctions::toUpperCase (c);

        if (c != ' ' && (upper < 'A' || upper > 'Z'))
            unspellable.addIfNotAlreadyThere (c);
    }

    if (!unspellable.isEmpty())
    {
        juce::StringArray names;

        for (auto c : unspellable)
            names.add (describeCharacter (c));

        // The last name is split off to be joined with "or": "A1?1" is reported as '1' (U+0031) or
        // '?' (U+003F), each character once.
        const auto last = names[names.size() - 1];
        names.remove (names.size() - 1);
        return juce::Result::fail ("--text cannot spell " +
                                   (names.isEmpty() ? last : names.joinIntoString (", ") + " or " + last) +
                                   ": only letters A-Z and spaces");
    }

    // Empty text and text of spaces alone pass the check above and are caught here.
    if (!text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        return juce::Result::fail ("--text has no letters to spell");

    // Below 1/127 the note-on would carry velocity 0, which MIDI reads as a note-off.
    const auto velocityByte = static_cast<juce::uint8> (juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));

    MidiScript script;
    int position = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++position)
    {
        const auto c = p.getAndAdvance();
        // Computed from the position rather than summed up, so rounding errors do not build up
        // over a long text. Spaces take a step too: "A B" at 500 ms plays at 0 and 1 second.
        const auto seconds = position * intervalMs / 1000.0;

        if (c != ' ')
        {
            const auto letter = static_cast<int> (juce::CharacterFunctions::toUpperCase (c) - 'A');
            // Only note-ons are written; no note-off follows them.
            script.messages.push_back ({seconds, juce::MidiMessage::noteOn (1, noteForLetter (letter), velocityByte)});
        }

        // Also set for spaces, so trailing ones lengthen the script.
        script.endSeconds = seconds;
    }

    result = std::move (script);
    return juce::Result::ok();
}

juce::Result MidiScript::fromMidiData (const juce::MemoryBlock& data, const juce::String& name, MidiScript& result)
{
    if (auto structure = checkStructure (data, name); structure.failed())
        return structure;

    // The stream reads the caller's block in place instead of copying it.
    juce::MemoryInputStream stream (data, false);
    juce::MidiFile midiFile;
    int fileType = 0;

    if (!midiFile.readFrom (stream, true, &fileType) || midiFile.getNumTracks() == 0)
        return juce::Result::fail (name + " is not a Standard MIDI File");

    // A tempo of 0 would put every later event at the same instant.
    for (int track = 0; track < midiFile.getNumTracks(); ++track)
        for (const auto* event : *midiFile.getTrack (track))
            if (event->message.isTempoMetaEvent() && event->message.getTempoSecondsPerQuarterNote() <= 0.0)
                return juce::Result::fail (name + " is corrupt: it sets a tempo of 0");

    // Until this call time stamps count ticks; the loop below relies on seconds.
    midiFile.convertTimestampTicksToSeconds();

    MidiScript script;

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        for (const auto* event : *midiFile.getTrack (track))
        {
            const auto& message = event->message;
            const auto seconds = message.getTimeStamp();

            // Meta events (tempo, names, end of track) are the file's business, not the instrument's;
            // a song ends with its last sound, not with an end-of-track marker far behind it.
            if (message.isMetaEvent())
                continue;

            // Beyond being unplayable, a NaN time would break the ordering that the sort below
            // depends on.
            if (!std::isfinite (seconds) || seconds < 0.0)
                return juce::Result::fail (name + " is corrupt: it has an event at an impossible time");

            // SysEx is still sent, but makes no sound that should extend the end.
            if (!message.isSysEx())
                script.endSeconds = std::max (script.endSeconds, seconds);

            script.messages.push_back ({seconds, message});
        }
    }

    // Tracks are merged by time; at equal times, earlier tracks go first and each track keeps its order.
    std::stable_sort (script.messages.begin(), script.messages.end(),
        [] (const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });

    // Runs after the sort, so the keys are listed in playing order, with one entry per note-on and
    // repeats kept.
    for (const auto& timed : script.messages)
        if (timed.message.isNoteOn() && !isLetterKey (timed.message.getNoteNumber()))
            script.outsideKeys.push_back (timed.message.getNoteNumber());

    result = std::move (script);
    return juce::Result::ok();
}
