// The framework's WAV and AIFF readers on damaged files the sample-loader fuzzer found (each
// crashed or hung the reader), and on valid files of every layout, which must read as written.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// Returns null when no registered format accepts the bytes, so callers must test the result. The
// stream is told to keep its own copy of the block (the true argument), so the reader does not
// depend on the caller's bytes staying alive.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::MemoryBlock& bytes)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, true)));
}

// A file that can't be loaded records a failure and gives an empty block; EXPECT is used because
// gtest's ASSERT macros need a function returning void. The caller's size check then ends the
// test.
juce::MemoryBlock corpusFile (const char* name)
{
    juce::MemoryBlock bytes;
    const auto file =
        juce::File (LEXIPHON_SOURCE_DIR).getChildFile ("tests/fuzz/corpus/sample-loader").getChildFile (name);
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}

// The first field becomes the end of the gtest name, so it must be unique in the list and made of
// letters and digits.
struct DamagedFile
{
    const char* what;
    const char* corpusName;
};

class DamagedFiles : public ::testing::TestWithParam<DamagedFile>
{
};

// Without the fixes these divide by zero, overflow an int (UndefinedBehaviorSanitizer catches that), never return
// (ctest's timeout catches a hang) or read past a String's end (AddressSanitizer catches that), here or in the XML
// parser reading a chunk.
TEST_P (DamagedFiles, OpenAndReadWithoutCrashingOrHanging)
{
    const auto bytes = corpusFile (GetParam().corpusName);
    // Without this check an empty block would be refused by the reader, and the test would pass
    // without having read the damaged file.
    ASSERT_GT (bytes.getSize(), 0u);

    auto reader = readerFor (bytes);
    // Refusing a damaged file is as good an outcome as reading it.
    if (reader == nullptr)
        return;

    // The length comes from the damaged file and can be negative or huge, so it is limited while
    // still 64 bits wide, before the cast to int: -1 gives 0 frames, 5000000000 gives 4096.
    const auto frames = static_cast<int> (juce::jlimit<juce::int64> (0, 4096, reader->lengthInSamples));
    juce::AudioBuffer<float> buffer (2, juce::jmax (1, frames));
    reader->read (&buffer, 0, frames, 0, true, true);

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

INSTANTIATE_TEST_SUITE_P (Readers, DamagedFiles,
    ::testing::Values (DamagedFile{"AiffFrameOfNoBytes", "557b5f1ca8d4056da23f4dbaa6a89bbea5532687"},
        DamagedFile{"AiffFrameWiderThanTheReadBuffer", "18363735668729a439564f37d2969fc58cc4804a"},
        DamagedFile{"WavFrameWiderThanTheReadBuffer", "88dae7d8d1f0b7588cca161211488c0bf675bce8"},
        DamagedFile{"WavLabelChunkWithoutItsPadByteAtTheEnd", "711bfdbe1470edf43b1e0dc0a8e5baec38a8e298"},
        DamagedFile{"WavXmlChunkThatIsNotUtf8", "wav-axml-not-utf8"},
        DamagedFile{"WavXmlChunkEndingInAHexReference", "found-axml-ending-in-a-hex-reference-1"},
        DamagedFile{"WavXmlChunkEndingInAHexReferenceAfterText", "found-axml-ending-in-a-hex-reference-2"},
        DamagedFile{"WavIxmlChunkEndingInAHexReference", "wav-ixml-ending-in-a-hex-reference"},
        DamagedFile{"WavLabelLengthPastInt", "found-adtl-label-length-past-int"},
        DamagedFile{
            "WavIxmlChunkWithAProcessingInstructionBeforeText", "found-ixml-processing-instruction-before-text"}),
    [] (const auto& testInfo) { return std::string (testInfo.param.what); });

struct Layout
{
    const char* format;
    int channels;
    int bits;
};

class ValidFiles : public ::testing::TestWithParam<Layout>
{
};

// Valid files of many frame sizes read back what the framework's writers wrote.
TEST_P (ValidFiles, ReadBackWhatTheWriterWrote)
{
    const auto layout = GetParam();
    // An odd count, so that one channel of 8 bits makes 3001 bytes of samples, an odd length that
    // a WAV or AIFF chunk must pad to an even one.
    const int frames = 3001;
    juce::AudioBuffer<float> written (layout.channels, frames);
    // Seeded from the layout, so a failure repeats with the same samples: 2 channels of 16 bits
    // give seed 216.
    juce::Random random (layout.channels * 100 + layout.bits);
    // The samples lie between -0.9 and 0.9, short of full scale, so clipping can't add to the
    // rounding error measured below.
    for (int c = 0; c < layout.channels; ++c)
        for (int i = 0; i < frames; ++i)
            written.setSample (c, i, random.nextFloat() * 1.8f - 0.9f);

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    // The text "wav" picks WAV and anything else picks AIFF. The cast gives both arms the common
    // base type, so the result refers to the local object instead of a copy.
    juce::AudioFormat& format = juce::String (layout.format) == "wav" ? static_cast<juce::AudioFormat&> (wav) : aiff;

    juce::MemoryBlock bytes;
    {
        // The inner scope matters: destroying the writer completes the file's header and closes
        // the stream, so the block holds a finished file only after the closing brace.
        auto out = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            out.get(), 44100.0, static_cast<unsigned int> (layout.channels), layout.bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream only once it has been created. Releasing after the null check
        // avoids a leak when creation fails and a double delete when it succeeds.
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (written, 0, frames));
    }

    auto reader = readerFor (bytes);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, frames);
    ASSERT_EQ (static_cast<int> (reader->numChannels), layout.channels);

    juce::AudioBuffer<float> read (layout.channels, frames);
    ASSERT_TRUE (reader->read (&read, 0, frames, 0, true, true));

    // Quantised to the file's depth: within one step of it.
    const float step = layout.bits >= 24 ? 1.0e-6f : 1.0f / static_cast<float> (1 << (layout.bits - 1));
    // The tolerance is 1/128 for 8 bits and 1/32768 for 16. From 24 bits up it is a fixed 1.0e-6,
    // which also keeps the shift away from 1 << 31, too large for an int at 32 bits.
    for (int c = 0; c < layout.channels; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR (read.getSample (c, i), written.getSample (c, i), step) << "channel " << c << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Readers, ValidFiles,
    ::testing::Values (Layout{"wav", 1, 8}, Layout{"wav", 2, 16}, Layout{"wav", 6, 24}, Layout{"wav", 8, 32},
        Layout{"aiff", 1, 8}, Layout{"aiff", 2, 16}, Layout{"aiff", 6, 24}, Layout{"aiff", 8, 24}),
    [] (const auto& testInfo)
    {
        // Gives names such as "wav6x24". The format has to be part of it, since 2 channels of 16
        // bits occur for both formats and gtest refuses duplicate names.
        const auto& l = testInfo.param;
        return std::string (l.format) + std::to_string (l.channels) + "x" + std::to_string (l.bits);
    });
} // namespace
