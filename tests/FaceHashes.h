#pragma once

// The editor's recorded faces (tests/data/editor-faces.sha256): a hash of its pixels for each
// selection, whole and clipped to each key, as one build setting paints them.

#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

namespace facehashes
{
// The pixel bytes as stored (premultiplied, in the platform's order), row by row.
inline juce::String pixelHash (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::MemoryBlock bytes;
    for (int y = 0; y < pixels.height; ++y)
        bytes.append (pixels.getLinePointer (y), static_cast<size_t> (pixels.width * pixels.pixelStride));
    return juce::SHA256 (bytes).toHexString();
}

// Recorded pixels hold for one build setting: text takes the default typeface's outlines, and the
// compiler's floating-point code places the edges of shapes.
inline juce::String paintingSetting()
{
    const auto describe = [] (const juce::Font& font)
    {
        const auto typeface = font.getTypefacePtr();
        return typeface->getName() + " / " + typeface->getStyle();
    };
#if defined(__clang__)
    const juce::String compiler = "clang";
#elif defined(__GNUC__)
    const juce::String compiler = "gcc";
#else
    const juce::String compiler = "other";
#endif
    return describe (juce::Font (juce::FontOptions (13.0f))) + ", " +
           describe (juce::Font (juce::FontOptions (13.0f).withStyle ("Bold"))) + ", " + compiler;
}

inline const juce::File recordedFaces =
    juce::File (juce::String::fromUTF8 (LEXIPHON_SOURCE_DIR)).getChildFile ("tests/data/editor-faces.sha256");

// The recorded hash of a face ("editor-A", "key-M"), or nothing where this build's setting is not the
// recorded one.
inline juce::String recordedHash (const juce::String& face)
{
    juce::StringArray lines;
    lines.addLines (recordedFaces.loadFileAsString());

    if (lines.isEmpty() || lines[0].fromFirstOccurrenceOf ("setting ", false, false) != paintingSetting())
        return {};

    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf (" ", false, false) == face)
            return line.fromFirstOccurrenceOf (" ", false, false);

    return {};
}
} // namespace facehashes
