#include "MidiScript.h"

#include "Letters.h"

#include <algorithm>

namespace
{
juce::String describeCharacter (juce::juce_wchar c)
{
    const auto code = "U+" + juce::String::toHexString (static_cast<int> (c)).toUpperCase().paddedLeft ('0', 4);

    if (c < 0x20 || c == 0x7f)
        return code;

    return "'" + juce::String::charToString (c) + "' (" + code + ")";
}
} // namespace

juce::Result MidiScript::fromText (const juce::String& text, double intervalMs, float velocity, MidiScript& result)
{
    if (! text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        return juce::Result::fail ("--text has no letters to spell");

    // Below 1/127 the note-on would carry velocity 0, which MIDI reads as a note-off.
    const auto velocityByte = static_cast<juce::uint8> (juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));

    MidiScript script;
    int position = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++position)
    {
        const auto c = p.getAndAdvance();
        const auto seconds = position * intervalMs / 1000.0;

        if (c != ' ')
        {
            const auto upper = juce::CharacterFunctions::toUpperCase (c);

            if (upper < 'A' || upper > 'Z')
                return juce::Result::fail ("--text cannot spell " + describeCharacter (c)
                                           + ": only letters A-Z and spaces");

            script.messages.push_back ({ seconds, juce::MidiMessage::noteOn (1, noteForLetter (static_cast<int> (upper - 'A')),
                                                                            velocityByte) });
        }

        script.endSeconds = seconds;
    }

    result = std::move (script);
    return juce::Result::ok();
}

juce::Result MidiScript::fromMidiFile (const juce::File& file, MidiScript& result)
{
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot read MIDI file " + path + ": "
                                   + (file.isDirectory() ? "it is a directory" : "no such file"));

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return juce::Result::fail ("cannot read MIDI file " + path + ": " + stream.getStatus().getErrorMessage());

    juce::MidiFile midiFile;
    int fileType = 0;

    if (! midiFile.readFrom (stream, true, &fileType) || midiFile.getNumTracks() == 0)
        return juce::Result::fail (path + " is not a Standard MIDI File");

    midiFile.convertTimestampTicksToSeconds();

    MidiScript script;

    for (int track = 0; track < midiFile.getNumTracks(); ++track)
    {
        for (const auto* event : *midiFile.getTrack (track))
        {
            const auto& message = event->message;
            const auto seconds = message.getTimeStamp();

            if (! std::isfinite (seconds) || seconds < 0.0)
                return juce::Result::fail (path + " has an event at an impossible time");

            // The end of a track counts: a host renders a song to its length, not to its last note.
            script.endSeconds = std::max (script.endSeconds, seconds);

            // Meta events (tempo, names, end of track) are the file's business, not the instrument's.
            if (! message.isMetaEvent())
                script.messages.push_back ({ seconds, message });
        }
    }

    // Tracks are merged by time; at equal times, earlier tracks go first and each track keeps its order.
    std::stable_sort (script.messages.begin(), script.messages.end(),
        [] (const TimedMessage& a, const TimedMessage& b) { return a.seconds < b.seconds; });

    result = std::move (script);
    return juce::Result::ok();
}
