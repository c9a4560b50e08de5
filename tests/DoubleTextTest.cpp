// Doubles as text and text as doubles, which a stored ValueTree reaches when it compares a
// repeated property: every value but NaN is written as JUCE 8.0.6's stock modules write it, and
// NaN, which sent the stock algorithm through an undefined cast to int, as nan without it; a number
// whose exponent has more digits than an int holds reads as infinity or zero instead of
// overflowing it.

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include "FrameworkSides.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
juce::String asAttribute (double value)
{
    juce::XmlElement element ("x");
    element.setAttribute ("v", value);
    return element.getStringAttribute ("v");
}

// Every branch's edges and their neighbours, whole numbers, and random values of every magnitude.
std::vector<double> ordinaryValues()
{
    std::vector<double> values{0.0, 1.0, 364.0, 0.5, 0.1, 1.0e6, 1.0e-5, 1.0e-4, 1.0e-3, 0.01, 10.0, 100.0, 1.0e3,
        1.0e4, 1.0e5, 999999.5, 12345678901.0, 1234567.8901234567, 0.0000012345678901234567,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity()};

    for (const auto edge : {1.0e6, 1.0e-5, 1.0e-4, 1.0e-3, 1.0e-2, 1.0e-1, 1.0, 10.0, 100.0, 1.0e3, 1.0e4, 1.0e5})
    {
        values.push_back (std::nextafter (edge, 0.0));
        values.push_back (std::nextafter (edge, HUGE_VAL));
    }

    std::mt19937_64 random (29);
    std::uniform_real_distribution<double> mantissa (1.0, 10.0);
    std::uniform_int_distribution<int> exponent (-320, 307);

    for (int i = 0; i < 4000; ++i)
        values.push_back (mantissa (random) * std::pow (10.0, exponent (random)));

    for (int i = 0; i < 2000; ++i)
        values.push_back (std::ldexp (static_cast<double> (random() % 2000000), -static_cast<int> (random() % 24)));

    const auto count = values.size();
    for (size_t i = 0; i < count; ++i)
        values.push_back (-values[i]);

    return values;
}

TEST (DoubleTextTest, OrdinaryValuesAreWrittenAsStockWritesThem)
{
    for (const auto value : ordinaryValues())
    {
        SCOPED_TRACE (testing::Message() << std::hexfloat << value);
        EXPECT_EQ (juce::var (value).toString().toStdString(), lexiphon::sides::stock::doubleAsVarText (value));
        EXPECT_EQ (asAttribute (value).toStdString(), lexiphon::sides::stock::doubleAsAttribute (value));
    }
}

TEST (DoubleTextTest, NanIsWrittenAsNan)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    for (const auto& [value, text] : {std::pair{nan, "nan"}, std::pair{-nan, "-nan"},
             std::pair{std::numeric_limits<double>::signaling_NaN(), "nan"}})
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (juce::var (value).toString(), text);
        EXPECT_EQ (asAttribute (value), text);
    }
}

TEST (DoubleTextTest, NumbersReadAsTheCLibraryReadsThem)
{
    const auto infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, double>> cases{
        {"0.5", 0.5},
        {"-12.25e2", -1225.0},
        {"1e308", 1.0e308},
        {"1e309", infinity},
        {"1e-400", 0.0},
        {"1e000000000000000000001", 10.0},
        {"1e99999999", infinity},
        {"1e2147483647", infinity},
        {"1e4294967297", infinity}, // wrapped round to 10 in an int
        {"1e99999999999999999999", infinity},
        {"-1e99999999999999999999", -infinity},
        {"1e-99999999999999999999", 0.0},
        {"123456789012345678901234567890e-99999999999", 0.0},
    };

    for (const auto& [text, value] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (juce::String (text).getDoubleValue(), value);
        EXPECT_EQ (juce::String (text).getDoubleValue(), std::strtod (text, nullptr));
    }
}

// A stored tree names a property twice: the second value is compared with the first, and an array's
// elements are compared loosely, a string with a number through the number's text or the text's number.
TEST (DoubleTextTest, RepeatedPropertyComparesNonFiniteValuesWithText)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<juce::var, juce::var>> cases{
        {"text", nan},
        {"text", -nan},
        {"text", infinity},
        {"text", -infinity},
        {1.5, "1e99999999999"},
        {1.5, "-1e-99999999999"},
        {1.5, "nan"},
        {nan, "inf"},
    };

    for (const auto& [first, second] : cases)
    {
        SCOPED_TRACE (testing::Message() << first.toString() << " then " << second.toString());
        juce::MemoryOutputStream out;
        out.writeString ("State");
        out.writeCompressedInt (2);
        out.writeString ("Bypass");
        juce::var (juce::Array<juce::var>{first}).writeToStream (out);
        out.writeString ("Bypass");
        juce::var (juce::Array<juce::var>{second}).writeToStream (out);
        out.writeCompressedInt (0);

        const auto tree = juce::ValueTree::readFromData (out.getData(), out.getDataSize());
        ASSERT_EQ (tree.getNumProperties(), 1);

        // Never equal, so the second replaces the first.
        const auto* array = tree["Bypass"].getArray();
        ASSERT_NE (array, nullptr);
        ASSERT_EQ (array->size(), 1);
        const auto& read = array->getReference (0);
        EXPECT_TRUE (read.hasSameTypeAs (second));
        EXPECT_EQ (read.toString(), second.toString());
    }
}
} // namespace
