// The embedded recordings as the generated lookup serves them.

#include "AlphabetData.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// What the lookup and the WAV reader must report for one letter: the address of its embedded
// bytes, the file size in bytes and the length in sample frames.
struct Letter
{
    const char* pointer;
    int size;
    int frames;
};

// Sizes are whole files: a 106-byte header and two bytes a frame.
const Letter letters[26] {
    { AlphabetData::A_wav, 41960, 20927 }, { AlphabetData::B_wav, 42062, 20978 },
    { AlphabetData::C_wav, 44634, 22264 }, { AlphabetData::D_wav, 42158, 21026 },
    { AlphabetData::E_wav, 39908, 19901 }, { AlphabetData::F_wav, 34122, 17008 },
    { AlphabetData::G_wav, 40104, 19999 }, { AlphabetData::H_wav, 41582, 20738 },
    { AlphabetData::I_wav, 42312, 21103 }, { AlphabetData::J_wav, 48196, 24045 },
    { AlphabetData::K_wav, 46624, 23259 }, { AlphabetData::L_wav, 42424, 21159 },
    { AlphabetData::M_wav, 37552, 18723 }, { AlphabetData::N_wav, 44480, 22187 },
    { AlphabetData::O_wav, 40078, 19986 }, { AlphabetData::P_wav, 46724, 23309 },
    { AlphabetData::Q_wav, 44510, 22202 }, { AlphabetData::R_wav, 42206, 21050 },
    { AlphabetData::S_wav, 38386, 19140 }, { AlphabetData::T_wav, 38026, 18960 },
    { AlphabetData::U_wav, 44556, 22225 }, { AlphabetData::V_wav, 51004, 25449 },
    { AlphabetData::W_wav, 46708, 23301 }, { AlphabetData::X_wav, 40554, 20224 },
    { AlphabetData::Y_wav, 46414, 23154 }, { AlphabetData::Z_wav, 39848, 19871 },
};

std::string letterName (int i, const char* suffix)
{
    // Index 12 with "_wav" gives "M_wav".
    return std::string (1, char ('A' + i)) + suffix;
}

TEST (AlphabetData, ListsNameTheLettersInOrder)
{
    // Fatal on purpose: the loop indexes both lists up to 25, which a shorter list would not
    // allow.
    ASSERT_EQ (AlphabetData::namedResourceListSize, 26);
    for (int i = 0; i < 26; ++i)
    {
        EXPECT_STREQ (AlphabetData::namedResourceList[i], letterName (i, "_wav").c_str());
        EXPECT_STREQ (AlphabetData::originalFilenames[i], letterName (i, ".wav").c_str());
    }
}

TEST (AlphabetData, EveryLetterIsFoundWithItsExactSize)
{
    int total = 0;
    for (int i = 0; i < 26; ++i)
    {
        SCOPED_TRACE (letterName (i, ""));
        // No file has size -1, so a lookup that leaves the argument untouched fails the comparison
        // below.
        int size = -1;
        const char* data = AlphabetData::getNamedResource (letterName (i, "_wav").c_str(), size);
        EXPECT_EQ (data, letters[i].pointer);
        EXPECT_EQ (size, letters[i].size);
        // Stops here on null, since the next line reads four bytes through the pointer.
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (std::string (data, 4), "RIFF");
        total += size;
    }
    // Cross-checks the table as a whole: 26 headers of 106 bytes are 2,756, and 552,188 frames of
    // two bytes are 1,104,376.
    EXPECT_EQ (total, 1'107'132);
}

TEST (AlphabetData, UnknownNamesGiveNullAndZero)
{
    // Near misses: wrong case, the file name, missing or extra characters, and the ASCII
    // neighbours of the range, '@' just before 'A' and '[' just after 'Z'.
    const char* const names[] { "a_wav", "A.wav", "A", "", "AA_wav", "A_wav ", "[_wav", "@_wav", nullptr };
    for (const char* name : names)
    {
        // Starts non-zero so that the check for 0 proves the lookup wrote it.
        int size = 123;
        // A null char pointer must not be streamed into the message, hence the substitute text.
        EXPECT_EQ (AlphabetData::getNamedResource (name, size), nullptr) << (name != nullptr ? name : "(null)");
        EXPECT_EQ (size, 0);
    }
}

// The lookup compares hashes, not names: a name outside the list whose hash
// equals a listed one's (fourth byte up by one, fifth down by 31) is served.
// Callers never pass such names; this pins the documented behaviour.
TEST (AlphabetData, LookupIsByHashAlone)
{
    // The first letter, one from the middle and the last: A, M and Z.
    for (int i : { 0, 12, 25 })
    {
        std::string twin = letterName (i, "_wav");
        // In a hash that multiplies by 31 before adding the next byte, one more here adds 31 and
        // 31 less in the following byte takes it away. For "A_wav", 'a' becomes 'b' and 'v' (118)
        // becomes 'W' (87).
        twin[3] = char (twin[3] + 1);
        twin[4] = char (twin[4] - 31);
        int size = 0;
        EXPECT_EQ (AlphabetData::getNamedResource (twin.c_str(), size), letters[i].pointer) << twin;
        EXPECT_EQ (size, letters[i].size);
    }
    int size = 0;
    EXPECT_EQ (AlphabetData::getNamedResource ("A_wbW", size), AlphabetData::A_wav);
}

TEST (AlphabetData, OriginalFilenamesNeedTheExactResourceName)
{
    EXPECT_STREQ (AlphabetData::getNamedResourceOriginalFilename ("M_wav"), "M.wav");
    EXPECT_STREQ (AlphabetData::getNamedResourceOriginalFilename ("Z_wav"), "Z.wav");
    // "A_wbW" gets A's data from getNamedResource, yet finds no file name here.
    for (const char* name : { "M.wav", "m_wav", "A_wbW", "" })
        EXPECT_EQ (AlphabetData::getNamedResourceOriginalFilename (name), nullptr) << name;
}

TEST (AlphabetData, EveryRecordingReadsAsMono16BitAt44100)
{
    juce::WavAudioFormat wav;
    for (int i = 0; i < 26; ++i)
    {
        SCOPED_TRACE (letterName (i, ""));
        // The false makes the stream read the embedded bytes in place instead of copying them.
        auto stream = std::make_unique<juce::MemoryInputStream> (letters[i].pointer, size_t (letters[i].size), false);
        // Ownership of the stream passes to the reader; the true has it deleted if no reader can
        // be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        // Ties the table's columns together: for A, (41960 - 106) / 2 = 20927.
        EXPECT_EQ (reader->lengthInSamples, letters[i].frames);
    }
}

} // namespace
