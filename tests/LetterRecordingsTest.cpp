// Checks the committed letter recordings byte for byte: tools/make-letters
// writes them, and the plug-in embeds them as they are.
#include "AlphabetData.h"
#include "Letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// fileSize follows from frames: headerSize plus two bytes a frame, so A needs 106 + 2 * 20927 =
// 41960. A recording of a new length needs both numbers changed.
struct Letter
{
    char name;
    std::uint32_t frames;
    std::size_t fileSize;
};

// The row index is the test parameter and also sets the expected unity note, so the rows must stay
// in order from A to Z.
constexpr std::array<Letter, numLetters> letters{{
    {'A', 20927, 41960},
    {'B', 20978, 42062},
    {'C', 22264, 44634},
    {'D', 21026, 42158},
    {'E', 19901, 39908},
    {'F', 17008, 34122},
    {'G', 19999, 40104},
    {'H', 20738, 41582},
    {'I', 21103, 42312},
    {'J', 24045, 48196},
    {'K', 23259, 46624},
    {'L', 21159, 42424},
    {'M', 18723, 37552},
    {'N', 22187, 44480},
    {'O', 19986, 40078},
    {'P', 23309, 46724},
    {'Q', 22202, 44510},
    {'R', 21050, 42206},
    {'S', 19140, 38386},
    {'T', 18960, 38026},
    {'U', 22225, 44556},
    {'V', 25449, 51004},
    {'W', 23301, 46708},
    {'X', 20224, 40554},
    {'Y', 23154, 46414},
    {'Z', 19871, 39848},
}};

// 12 bytes of RIFF header, 24 of fmt chunk, 62 of smpl chunk and 8 of data chunk header; the first
// sample follows directly.
constexpr std::size_t headerSize = 106;
constexpr std::size_t framesPerMs = 44; // 44.1 frames, rounded down

// A file that cannot be opened gives an empty vector, which callers then meet as a mismatch in
// size or content.
std::vector<std::uint8_t> readLetter (char name)
{
    const std::string path = std::string (LEXIPHON_SOURCE_DIR "/resources/letters/") + name + ".wav";
    std::ifstream in (path, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// Little-endian. Each byte is widened to unsigned before its shift, because 0x80 or more shifted
// by 24 would not fit a signed int. Like u16 and tag, it does no range check: the bytes read must
// lie within b.
std::uint32_t u32 (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t> (b[at]) | static_cast<std::uint32_t> (b[at + 1]) << 8 |
           static_cast<std::uint32_t> (b[at + 2]) << 16 | static_cast<std::uint32_t> (b[at + 3]) << 24;
}

std::uint16_t u16 (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t> (b[at] | b[at + 1] << 8);
}

std::string tag (const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::string (b.begin() + static_cast<std::ptrdiff_t> (at), b.begin() + static_cast<std::ptrdiff_t> (at + 4));
}

// Decodes up to the end of the file without consulting the data chunk's own length, so the header
// test can compare the two. The cast to int16_t restores the sign: bytes FF FF read as 65535 and
// become -1. An odd last byte is dropped.
std::vector<int> samplesOf (const std::vector<std::uint8_t>& b)
{
    std::vector<int> samples;
    for (std::size_t at = headerSize; at + 1 < b.size(); at += 2)
        samples.push_back (static_cast<std::int16_t> (u16 (b, at)));
    return samples;
}

// Samples are held as int, so even -32768 has a magnitude that fits.
int magnitude (int sample)
{
    return std::abs (sample);
}

int peakOf (std::vector<int>::const_iterator begin, std::vector<int>::const_iterator end)
{
    int peak = 0;
    for (auto it = begin; it != end; ++it)
        peak = std::max (peak, magnitude (*it));
    return peak;
}

// A peak of 16384 gives about -6.02; pure silence gives minus infinity, which fails any lower
// bound.
double dbfs (int peak)
{
    return 20.0 * std::log10 (peak / 32768.0);
}

// The inverse of dbfs, rounded to a whole sample value: -40 dB is 327.68 and gives 328, -60 dB
// gives 33.
int levelOf (double db)
{
    return static_cast<int> (std::lround (32768.0 * std::pow (10.0, db / 20.0)));
}

class LetterRecordingsTest : public ::testing::TestWithParam<std::size_t>
{
protected:
    void SetUp() override
    {
        letter = letters[GetParam()];
        bytes = readLetter (letter.name);
        // A fatal failure here keeps the test body from running, so the tests may read fixed
        // offsets and step in from either end without checking lengths. The shortest recording, F,
        // still has 17008 samples.
        ASSERT_EQ (bytes.size(), letter.fileSize) << letter.name << ".wav missing or of the wrong size";
        samples = samplesOf (bytes);
    }

    Letter letter{};
    std::vector<std::uint8_t> bytes;
    std::vector<int> samples;
};

TEST_P (LetterRecordingsTest, HeaderIsExactlyRiffFmtSmplData)
{
    const auto index = static_cast<std::uint32_t> (GetParam());
    // Rises by one semitone a letter, from 37 for A to 62 for Z.
    const auto unityNote = 37 + index;
    const auto frames = letter.frames;

    EXPECT_EQ (bytes.size(), headerSize + 2 * std::size_t{frames});

    EXPECT_EQ (tag (bytes, 0), "RIFF");
    // The RIFF size leaves out its own tag and length field, hence the 8.
    EXPECT_EQ (u32 (bytes, 4), bytes.size() - 8);
    EXPECT_EQ (tag (bytes, 8), "WAVE");

    EXPECT_EQ (tag (bytes, 12), "fmt ");
    EXPECT_EQ (u32 (bytes, 16), 16u);
    EXPECT_EQ (u16 (bytes, 20), 1u); // integer PCM
    EXPECT_EQ (u16 (bytes, 22), 1u);
    EXPECT_EQ (u32 (bytes, 24), 44100u);
    EXPECT_EQ (u32 (bytes, 28), 88200u);
    EXPECT_EQ (u16 (bytes, 32), 2u);
    EXPECT_EQ (u16 (bytes, 34), 16u);

    EXPECT_EQ (tag (bytes, 36), "smpl");
    EXPECT_EQ (u32 (bytes, 40), 54u);
    EXPECT_EQ (u32 (bytes, 44), 0x01000047u);
    EXPECT_EQ (u32 (bytes, 48), 148u);
    // The sample period in nanoseconds: 1000000000 / 44100 is 22675.7, cut to a whole number.
    EXPECT_EQ (u32 (bytes, 52), 22675u);
    EXPECT_EQ (u32 (bytes, 56), unityNote);
    EXPECT_EQ (u32 (bytes, 60), 0u);
    EXPECT_EQ (u32 (bytes, 64), 0u);
    EXPECT_EQ (u32 (bytes, 68), 0u);
    EXPECT_EQ (u32 (bytes, 72), 0u); // no loops
    EXPECT_EQ (u32 (bytes, 76), 18u);

    // The 18 bytes of sampler data run from 80 to 97: 14 compared here as a block, then a 32-bit
    // value equal to the index of the last frame, 20926 for A.
    const std::vector<std::uint8_t> samplerData (bytes.begin() + 80, bytes.begin() + 94);
    const std::vector<std::uint8_t> expectedSamplerData{
        1, 0, static_cast<std::uint8_t> (unityNote), 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ (samplerData, expectedSamplerData);
    EXPECT_EQ (u32 (bytes, 94), frames - 1);

    // The data chunk is last and fills the file, so no other chunk can hide after it.
    EXPECT_EQ (tag (bytes, 98), "data");
    EXPECT_EQ (u32 (bytes, 102), 2 * frames);
    EXPECT_EQ (samples.size(), std::size_t{frames});
}

TEST_P (LetterRecordingsTest, PeaksNearMinus2Point4Dbfs)
{
    // The window of -3.2 to -1.6 dB allows peaks from about 22670 to 27255.
    const auto peak = dbfs (peakOf (samples.begin(), samples.end()));
    EXPECT_GE (peak, -3.2);
    EXPECT_LE (peak, -1.6);
}

TEST_P (LetterRecordingsTest, SoundStartsOnTheFirstSample)
{
    // A key press must be heard at once: no quiet run at the start, and audible level within 5 ms.
    const int quiet = levelOf (-60.0);
    const auto firstAudible =
        std::find_if (samples.begin(), samples.end(), [quiet] (int s) { return magnitude (s) > quiet; });
    // At most 21 samples may pass before the first audible one. If none is audible, find_if
    // returns the end and the distance is the full length, which fails too.
    EXPECT_LT (firstAudible - samples.begin(), static_cast<std::ptrdiff_t> (framesPerMs / 2));

    const auto fiveMs = samples.begin() + static_cast<std::ptrdiff_t> (5 * framesPerMs);
    EXPECT_GT (peakOf (samples.begin(), fiveMs), levelOf (-40.0));
}

TEST_P (LetterRecordingsTest, EndsFadedOut)
{
    // A cut-off tail would click: the last sample is zero and the last millisecond is already quiet.
    EXPECT_LE (magnitude (samples.back()), 2);
    const auto lastMs = samples.end() - static_cast<std::ptrdiff_t> (framesPerMs);
    EXPECT_LT (peakOf (lastMs, samples.end()), levelOf (-40.0));
}

// Range stops before its upper bound, so the parameters are 0 to 25. The name function makes a
// failure show its letter instead of an index.
INSTANTIATE_TEST_SUITE_P (Letters, LetterRecordingsTest, ::testing::Range<std::size_t> (0, letters.size()),
    [] (const ::testing::TestParamInfo<std::size_t>& letterParam)
    { return std::string (1, letters[letterParam.param].name); });

// The plug-in plays the copies built into it: each must be its committed file, byte for byte.
TEST (LetterRecordingSet, EmbeddedCopiesAreTheCommittedFiles)
{
    for (const auto& letter : letters)
    {
        const auto bytes = readLetter (letter.name);
        int size = 0;
        const auto* data = AlphabetData::getNamedResource ((std::string (1, letter.name) + "_wav").c_str(), size);
        ASSERT_NE (data, nullptr) << letter.name;
        // The four-iterator form also compares lengths, so a truncated copy fails. The cast
        // matters where char is signed: byte 0x80 would otherwise compare as -128 against 128.
        EXPECT_TRUE (std::equal (bytes.begin(), bytes.end(), data, data + size,
            [] (std::uint8_t a, char b) { return a == static_cast<std::uint8_t> (b); }))
            << letter.name << ".wav differs from the copy built into the plug-in";
    }
}
} // namespace
