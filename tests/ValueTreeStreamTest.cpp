// Reading values and trees back from the framework's binary stream format, as the VST3
// wrapper does with its private data: what the framework writes reads back exactly, and
// text that is not UTF-8 reads as a String that is safe to use.

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
juce::MemoryBlock write (const juce::var& value)
{
    juce::MemoryOutputStream out;
    value.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock write (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::var read (const juce::MemoryBlock& block)
{
    juce::MemoryInputStream in (block, false);
    return juce::var::readFromStream (in);
}

// A stored string value holding exactly these bytes, with no terminator unless they bring one.
juce::MemoryBlock storedString (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (static_cast<int> (bytes.size()) + 1);
    out.writeByte (5); // the string marker
    out.write (bytes.data(), bytes.size());
    return out.getMemoryBlock();
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// Every character the String walks over ends before its terminator, whichever way it steps.
void expectWalkable (const juce::String& s)
{
    const auto* raw = s.toRawUTF8();
    const auto numBytes = static_cast<int> (s.getNumBytesAsUTF8());
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (raw, numBytes + 1)) << s;

    int steps = 0;
    for (auto p = s.getCharPointer(); !p.isEmpty(); ++p)
        ++steps;
    EXPECT_EQ (steps, s.length());
}

TEST (ValueTreeStreamTest, EveryKindOfValueReadsBackAsWritten)
{
    const char binaryBytes[] = {0, 1, '\xff', '\x80', 0, 'x'};
    juce::Array<juce::var> nested{juce::var (1), juce::var ("two"), juce::var (juce::Array<juce::var>{3.5})};

    const std::vector<std::pair<const char*, juce::var>> cases{
        {"void", juce::var()},
        {"undefined", juce::var::undefined()},
        {"int", juce::var (-123456)},
        {"int64", juce::var (-(static_cast<juce::int64> (1) << 40))},
        {"true", juce::var (true)},
        {"false", juce::var (false)},
        {"double", juce::var (-0.1)},
        {"empty string", juce::var (juce::String())},
        {"ascii string", juce::var ("Bypass")},
        {"two-byte string", juce::var (utf8 ("gr\xc3\xbc\xc3\x9f \xc3\xa9t\xc3\xa9"))},
        {"three-byte string", juce::var (utf8 ("\xe6\x96\x87\xe5\xad\x97 \xe2\x82\xac"))},
        {"four-byte string", juce::var (utf8 ("\xf0\x9f\x8e\xb9 keys"))},
        {"string ending in whitespace", juce::var (utf8 ("\xc3\xa9 \n"))},
        {"array", juce::var (nested)},
        {"empty array", juce::var (juce::Array<juce::var>())},
        {"binary", juce::var (juce::MemoryBlock (binaryBytes, sizeof (binaryBytes)))},
    };

    for (const auto& [name, value] : cases)
    {
        SCOPED_TRACE (name);
        const auto bytes = write (value);
        const auto back = read (bytes);

        // The reader has never had a case for undefined, which reads as void.
        const auto expected = value.isUndefined() ? juce::var() : value;
        EXPECT_TRUE (back.hasSameTypeAs (expected));
        EXPECT_TRUE (back.equalsWithSameType (expected));
        EXPECT_EQ (write (back), write (expected));

        if (value.isString())
        {
            EXPECT_EQ (back.toString().getNumBytesAsUTF8(), value.toString().getNumBytesAsUTF8());
            expectWalkable (back.toString());
        }
    }
}

TEST (ValueTreeStreamTest, TreeWithNonAsciiTextReadsBackAsWritten)
{
    juce::ValueTree tree (utf8 ("Pr\xc3\xa9r\xc3\xa9glages"));
    tree.setProperty (utf8 ("\xe5\x90\x8d\xe5\x89\x8d"), utf8 ("\xc3\x85se \xf0\x9f\x8e\xb5"), nullptr);
    tree.setProperty ("Bypass", true, nullptr);
    tree.setProperty ("gain", 0.65, nullptr);

    juce::ValueTree child (utf8 ("Stimme \xe2\x84\x96"
                                 "1"));
    child.setProperty (utf8 ("cl\xc3\xa9"), utf8 ("\xe2\x80\x94"), nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (juce::ValueTree ("empty"), nullptr);

    const auto bytes = write (tree);
    const auto back = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());

    EXPECT_TRUE (back.isEquivalentTo (tree));
    EXPECT_EQ (back.getType(), tree.getType());
    EXPECT_EQ (back.getChild (0).getPropertyName (0), child.getPropertyName (0));
    EXPECT_EQ (write (back), bytes);
}

// Bytes that are not UTF-8, each malformed byte read as U+FFFD and the text ending at a null.
// Without the check, a lead byte claiming more bytes than follow made the String step over
// its terminator (trim() of "\xfa" ran on through the heap).
const std::vector<std::pair<std::string, const char*>> corruptTexts{
    {"\xfa", "\xef\xbf\xbd"},
    {std::string ("\xfa\0", 2), "\xef\xbf\xbd"},
    {"ab\xf3", "ab\xef\xbf\xbd"},
    {"\xe9", "\xef\xbf\xbd"},
    {std::string ("\xc3\0"
                  "AB",
         4),
        "\xef\xbf\xbd"},
    {"\xc3"
     "A",
        "\xef\xbf\xbd"
        "A"},
    {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"\xc0\x80z", "\xef\xbf\xbd\xef\xbf\xbdz"},
    {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"\x80\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"ok \xc3\xa9\xf0\x9f\x8e", "ok \xc3\xa9\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
};

TEST (ValueTreeStreamTest, MalformedStringValueReadsAsReplacementCharacters)
{
    for (const auto& [bytes, expected] : corruptTexts)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        const auto value = read (storedString (bytes));

        ASSERT_TRUE (value.isString());
        EXPECT_EQ (value.toString(), utf8 (expected));
        EXPECT_FALSE (static_cast<bool> (value));
        expectWalkable (value.toString());
        expectWalkable (value.toString().trim());
    }
}

TEST (ValueTreeStreamTest, MalformedTypeAndPropertyNamesReadAsReplacementCharacters)
{
    for (const auto& [bytes, expected] : corruptTexts)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));

        // A tree whose type and only property are both named with the bytes, up to their first null.
        const auto name = bytes.substr (0, bytes.find ('\0'));
        juce::MemoryOutputStream out;
        out.write (name.data(), name.size());
        out.writeByte (0);
        out.writeCompressedInt (1);
        out.write (name.data(), name.size());
        out.writeByte (0);
        juce::var (7).writeToStream (out);
        out.writeCompressedInt (0);

        const auto tree = juce::ValueTree::readFromData (out.getData(), out.getDataSize());
        ASSERT_TRUE (tree.isValid());
        ASSERT_EQ (tree.getNumProperties(), 1);
        EXPECT_EQ (tree.getType().toString(), utf8 (expected));
        EXPECT_EQ (tree.getPropertyName (0).toString(), utf8 (expected));
        EXPECT_EQ (static_cast<int> (tree[tree.getPropertyName (0)]), 7);
        expectWalkable (tree.getType().toString());
        expectWalkable (tree.getPropertyName (0).toString().trim());
    }
}

// Counts and sizes as a corrupt stream can hold them: a magnitude of 2^31 with or without the
// sign bit, which both mean -2^31, beside the values either side of it. Without the fixes the
// sign bit's negation of -2^31 and the array's decrement of a count of -2^31 overflow (the
// sanitizer builds stop on them), and an array of -2^31 elements took in what followed it.
const std::vector<std::pair<std::vector<unsigned char>, int>> edgeCounts{
    {{0x84, 0x00, 0x00, 0x00, 0x80}, std::numeric_limits<int>::min()},
    {{0x04, 0x00, 0x00, 0x00, 0x80}, std::numeric_limits<int>::min()},
    {{0x84, 0xff, 0xff, 0xff, 0x7f}, -std::numeric_limits<int>::max()},
    {{0x04, 0xff, 0xff, 0xff, 0x7f}, std::numeric_limits<int>::max()},
    {{0x84, 0xff, 0xff, 0xff, 0xff}, 1},
    {{0x81, 0x05}, -5},
    {{0x80}, 0},
};

TEST (ValueTreeStreamTest, CompressedIntsAtTheEdgeOfIntRead)
{
    for (const auto& [bytes, expected] : edgeCounts)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        EXPECT_EQ (in.readCompressedInt(), expected);
        EXPECT_TRUE (in.isExhausted());
    }
}

TEST (ValueTreeStreamTest, ArrayOfNoPositiveCountEndsWhereItsCountDoes)
{
    for (const auto& [count, expected] : edgeCounts)
    {
        if (expected > 0)
            continue;

        SCOPED_TRACE (juce::String::toHexString (count.data(), static_cast<int> (count.size())));
        juce::MemoryOutputStream out;
        out.writeCompressedInt (static_cast<int> (count.size()) + 1);
        out.writeByte (7); // the array marker
        out.write (count.data(), count.size());
        juce::var (42).writeToStream (out);

        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        const auto array = juce::var::readFromStream (in);
        ASSERT_TRUE (array.isArray());
        EXPECT_EQ (array.size(), 0);
        EXPECT_TRUE (juce::var::readFromStream (in).equalsWithSameType (42));
    }
}

// A value of arrays nested `levels` deep around the number 7, as the framework writes it, followed by 42.
juce::MemoryBlock nestedArrays (int levels)
{
    // Written from the inside out: each level's size counts the levels within it.
    std::vector<juce::MemoryBlock> prefixes;
    auto inner = write (juce::var (7)).getSize();
    for (int i = 0; i < levels; ++i)
    {
        juce::MemoryOutputStream prefix;
        prefix.writeCompressedInt (static_cast<int> (1 + 2 + inner));
        prefix.writeByte (7); // the array marker
        prefix.writeCompressedInt (1);
        inner += prefix.getDataSize();
        prefixes.push_back (prefix.getMemoryBlock());
    }
    juce::MemoryOutputStream out;
    for (auto p = prefixes.rbegin(); p != prefixes.rend(); ++p)
        out << *p;
    juce::var (7).writeToStream (out);
    juce::var (42).writeToStream (out);
    return out.getMemoryBlock();
}

// A tree of trees nested `levels` deep, each the only child of the one above.
juce::MemoryBlock nestedTrees (int levels)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < levels; ++i)
    {
        out.writeString ("t");
        out.writeCompressedInt (0);
        out.writeCompressedInt (i + 1 < levels ? 1 : 0);
    }
    return out.getMemoryBlock();
}

int arrayDepth (juce::var v)
{
    int depth = 0;
    for (; v.isArray() && v.size() == 1; v = v[0])
        ++depth;
    return depth;
}

int treeDepth (juce::ValueTree t)
{
    int depth = 0;
    for (; t.isValid(); t = t.getChild (0))
        ++depth;
    return depth;
}

// Each level is read by a call of its own: without the bound a corrupt state of a million levels
// overflowed the stack. Values nested less deeply read as written.
TEST (ValueTreeStreamTest, NestingReadsWithinBoundedDepth)
{
    for (const auto levels : {1, 1000, 1024, 1025, 1000000})
    {
        SCOPED_TRACE (levels);
        const auto arrays = nestedArrays (levels);
        juce::MemoryInputStream in (arrays, false);
        const auto value = juce::var::readFromStream (in);
        EXPECT_EQ (arrayDepth (value), std::min (levels, 1024));
        if (levels <= 1024)
        {
            const auto after = write (juce::var (42)).getSize();
            EXPECT_EQ (write (value), juce::MemoryBlock (arrays.getData(), arrays.getSize() - after));
        }
        // The levels past the bound are skipped by their size, and what follows reads as written.
        EXPECT_TRUE (juce::var::readFromStream (in).equalsWithSameType (42));

        const auto trees = nestedTrees (levels);
        const auto tree = juce::ValueTree::readFromData (trees.getData(), trees.getSize());
        EXPECT_EQ (treeDepth (tree), std::min (levels, 1024));
        if (levels <= 1024)
        {
            EXPECT_EQ (write (tree), trees);
        }
    }
}

TEST (ValueTreeStreamTest, CompleteSequencesAreKeptByteForByte)
{
    // What the framework's own encoder writes for any character, including those that are not
    // strictly Unicode, and bytes after a null, which the String never shows.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\xed\xa0\x80", "\xed\xa0\x80"},
        {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},
        {std::string ("ab\0\xf3", 4), "ab"},
        {std::string ("\xc3\xa9\0\0", 4), "\xc3\xa9"},
    };

    for (const auto& [bytes, shown] : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        juce::MemoryOutputStream out;
        out.write (bytes.data(), bytes.size());
        const auto text = out.toUTF8();

        EXPECT_EQ (std::string (text.toRawUTF8()), shown);
    }
}
} // namespace
