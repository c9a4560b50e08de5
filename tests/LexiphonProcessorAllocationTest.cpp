// No audio block may touch the heap once the processor is prepared: each
// processBlock runs under a counter of every allocation and free its thread makes.
// The host's MIDI buffer has room reserved, as hosts reserve it.

#include "AllocationGuard.h"
#include "Plugin.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// The size announced to prepareToPlay. The scenarios render blocks below, at and above it.
constexpr int preparedBlock = 512;

// What the host and the editor do before one block: fill the block's MIDI and press letter keys.
using BlockEvents = std::function<void (juce::MidiBuffer&, juce::MidiKeyboardState&, int blockIndex, int blockSize)>;

// One row of the table below. The test takes blockSizes in turn and calls events before its
// counter starts, so what a scenario itself allocates is not counted.
struct Scenario
{
    const char* name;
    std::vector<int> blockSizes;
    BlockEvents events;
    // Every second block goes through the host's bypass.
    bool bypassing = false;
};

// Wraps round the alphabet, so scenarios can pass any growing index: with 26 letters, 27 gives the
// same key as 1. The index must not be negative, since % keeps the sign.
int letterNote (int i)
{
    return noteForLetter (i % numLetters);
}

// In each events function b is the block's index and n its size. Positions must stay below n, or
// be 0 when the block is empty.
const Scenario scenarios[]{
    {"silence", {preparedBlock}, [] (auto&, auto&, int, int) {}},
    {"letters struck and let go", {preparedBlock, 64, 1},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState&, int b, int n)
        {
            // In a block of one sample both messages fall on sample 0. The note-off names the
            // letter three further on, not the one just struck.
            midi.addEvent (juce::MidiMessage::noteOn (1, letterNote (b), 0.9f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, letterNote (b + 3)), n - 1);
        }},
    {"more notes than voices", {preparedBlock},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState&, int b, int n)
        {
            // 24 notes for 16 voices, so voices must be stolen within the block. They start 13
            // samples apart, the last at 23 * 13 = 299.
            for (int i = 0; i < 24; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, letterNote (b + i), 1.0f), (i * 13) % n);
        }},
    {"letter keys pressed in the editor", {preparedBlock, 7},
        [] (juce::MidiBuffer&, juce::MidiKeyboardState& keys, int b, int)
        {
            // 20 presses exceed the voices, and in the blocks of 7 samples the 40 queued events
            // also outnumber the samples.
            for (int i = 0; i < 20; ++i)
            {
                // The press must come first: the keyboard state ignores the release of a key that
                // is not down.
                keys.noteOn (1, letterNote (b + i), 0.8f);
                keys.noteOff (1, letterNote (b + i), 0.8f);
            }
        }},
    {"editor and host notes together, stealing", {preparedBlock},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState& keys, int b, int n)
        {
            // 18 host notes and one editor note make 19 for 16 voices. The first letter moves on
            // by five each block, so the chords keep changing.
            for (int i = 0; i < 18; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (2, letterNote (b * 5 + i), 1.0f), i % n);
            keys.noteOn (1, letterNote (b), 0.8f);
            keys.noteOff (1, letterNote (b), 0.8f);
        }},
    {"controllers, pedals, wheels and pressure", {preparedBlock},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState&, int b, int n)
        {
            // Channels go round from 1 to 16, so the 48 blocks of a run meet each channel three
            // times.
            const int channel = 1 + b % 16;
            midi.addEvent (juce::MidiMessage::noteOn (channel, letterNote (b), 1.0f), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 127), 1);
            // The wheel has 14 bits, so the value wraps at 16384: block 16 sends 15952 and block
            // 17 sends 565.
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, (b * 997) % 16384), 2);
            midi.addEvent (juce::MidiMessage::aftertouchChange (channel, letterNote (b), 90), 3);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 40), 4);
            midi.addEvent (juce::MidiMessage::programChange (channel, b % 128), 5);
            // The sustain pedal pressed at sample 1 is lifted half-way through the block, at
            // sample 256.
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), n / 2);
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), n - 1);
            midi.addEvent (juce::MidiMessage::allSoundOff (channel), n - 1);
        }},
    {"system messages", {preparedBlock},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState&, int, int n)
        {
            // These belong to no channel and take one to three bytes, unlike the channel messages
            // above.
            midi.addEvent (juce::MidiMessage::midiClock(), 0);
            midi.addEvent (juce::MidiMessage::midiStart(), 1);
            midi.addEvent (juce::MidiMessage::songPositionPointer (12), 2);
            midi.addEvent (juce::MidiMessage::quarterFrame (1, 5), n - 1);
        }},
    {"system exclusive", {preparedBlock},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState&, int b, int)
        {
            const juce::uint8 body[]{0x7e, 0x7f, 0x09, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
            // The body grows from 3 to 10 bytes, 5 to 12 with the framing bytes. On a 64-bit
            // platform juce::MidiMessage holds up to 8 bytes in itself and puts longer ones on the
            // heap, so the lengths fall on both sides of that limit.
            midi.addEvent (juce::MidiMessage::createSysExMessage (body, 3 + b % 8), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, letterNote (b), 1.0f), 1);
        }},
    {"blocks beyond the prepared size", {8192, preparedBlock * 2 + 1},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState& keys, int b, int n)
        {
            // The note starts on the last sample, so nearly all of it is left for the following
            // blocks.
            midi.addEvent (juce::MidiMessage::noteOn (1, letterNote (b), 1.0f), n - 1);
            keys.noteOn (1, letterNote (b + 1), 0.8f);
        }},
    {"bypassed now and then while letters sound", {preparedBlock, 0, 64},
        [] (juce::MidiBuffer& midi, juce::MidiKeyboardState& keys, int b, int n)
        {
            // Three sizes against a bypass on every second block: within six blocks each size goes
            // through both paths. The check on n avoids a modulo by zero in the empty blocks.
            for (int i = 0; i < 18; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, letterNote (b + i), 1.0f), n > 0 ? i % n : 0);
            keys.noteOn (1, letterNote (b), 0.8f);
            keys.noteOff (1, letterNote (b), 0.8f);
        },
        true},
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of Scenario.
// Without it a failure would print the raw bytes of the struct.
void PrintTo (const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class ProcessorAllocations : public testing::TestWithParam<Scenario>
{
};

// GoogleTest allows no spaces or punctuation in a test name, so "system messages" becomes
// "systemmessages". Two scenarios that differ just in what is dropped here would clash.
std::string scenarioName (const testing::TestParamInfo<Scenario>& info)
{
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    for (const char* c = info.param.name; *c != 0; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name;
}

TEST_P (ProcessorAllocations, NoBlockAllocates)
{
    const auto& scenario = GetParam();

    // The letters are recorded at 44.1 kHz, so the second rate also runs the resampling.
    for (double rate : {44100.0, 96000.0})
    {
        LexiphonProcessor p;
        p.prepareToPlay (rate, preparedBlock);

        juce::MidiBuffer midi;
        // The reserve is in bytes. JUCE stores each event with a 6-byte header, so 24 notes of
        // three bytes take 216.
        midi.ensureSize (4096);
        // As long as the largest block in the table, so the setSize calls below can stay within
        // this memory. A scenario with a larger block needs a larger buffer here.
        juce::AudioBuffer<float> buffer (2, 8192);

        for (int b = 0; b < 48; ++b)
        {
            // With sizes 512, 64 and 1, block 4 has 64 samples.
            const int n = scenario.blockSizes[size_t (b) % scenario.blockSizes.size()];
            // The last argument keeps the memory when the size changes. Nothing is cleared, so a
            // block starts with old samples in it.
            buffer.setSize (2, n, false, false, true);
            scenario.events (midi, p.keyboardState, b, n);

            // Counting starts after the events are in place and ends before the assertion, whose
            // message allocates strings of its own.
            allocationguard::ScopedCounter counter;
            if (scenario.bypassing && b % 2 == 1)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            const auto count = counter.finish();

            ASSERT_EQ (count.allocations + count.frees, 0u)
                << scenario.name << " at " << rate << " Hz, block " << b << " of " << n
                << " samples: " << count.allocations << " allocations of " << count.bytes << " bytes and "
                << count.frees << " frees, the first from\n"
                << count.firstStack;
        }
    }
}

// A test's full name comes out as Blocks/ProcessorAllocations.NoBlockAllocates/silence.
INSTANTIATE_TEST_SUITE_P (Blocks, ProcessorAllocations, testing::ValuesIn (scenarios), scenarioName);

// Where the counter's own test puts what it allocates, so the optimiser cannot drop the allocation.
void* volatile sink = nullptr;

// The counter itself must see what it is there to see, through every route.
TEST (AllocationGuard, CountsNewFreeAndTheCAllocators)
{
    // The table is built before any counter exists, since filling a vector of std::function
    // objects may allocate too.
    const std::vector<std::pair<const char*, std::function<void()>>> routes{
        {"new",
            []
            {
                auto* p = new int (1);
                sink = p;
                delete p;
            }},
        {"new[]",
            []
            {
                auto* p = new int[4]{};
                sink = p;
                delete[] p;
            }},
        {"malloc",
            []
            {
                sink = std::malloc (16);
                std::free (sink);
            }},
        {"calloc",
            []
            {
                sink = std::calloc (4, 4);
                std::free (sink);
            }},
        {"realloc",
            []
            {
                // With a null pointer realloc acts as malloc, so this is a plain allocation
                // through a third C function.
                sink = std::realloc (nullptr, 16);
                std::free (sink);
            }},
        {"HeapBlock",
            []
            {
                // The block frees its memory at the end of the lambda, which is still inside the
                // counted stretch.
                juce::HeapBlock<float> block (64);
                sink = block.get();
            }},
        {"MidiBuffer growth",
            []
            {
                // An empty buffer owns no storage, so the first event makes it allocate. Its
                // destructor frees that before the counter stops.
                juce::MidiBuffer m;
                m.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
                sink = m.data.begin();
            }},
    };
    for (const auto& [name, route] : routes)
    {
        allocationguard::ScopedCounter counter;
        route();
        const auto count = counter.finish();
        // At least one, because a route may go to the heap more than once.
        EXPECT_GE (count.allocations, 1u) << name;
        EXPECT_GE (count.frees, 1u) << name;
    }

    // What was allocated before, released while the counter runs: a sound or buffer dying on the audio thread.
    struct Sound : juce::ReferenceCountedObject
    {
    };
    // Making and releasing are separate functions so that the counter can start between them and
    // see the release alone.
    struct Release
    {
        const char* name;
        std::function<void*()> make;
        std::function<void (void*)> release;
    };
    // A new Sound starts with a count of zero. The smart pointer raises it to one, and its
    // destructor brings it back to zero, which deletes the object.
    const Release releases[]{
        {"delete", [] { return static_cast<void*> (new int (1)); }, [] (void* p) { delete static_cast<int*> (p); }},
        {"free", [] { return std::malloc (16); }, [] (void* p) { std::free (p); }},
        {"the last reference to a sound", [] { return static_cast<void*> (new Sound()); },
            [] (void* p) { juce::ReferenceCountedObjectPtr<Sound> last (static_cast<Sound*> (p)); }},
    };
    for (const auto& r : releases)
    {
        void* p = r.make();
        allocationguard::ScopedCounter counter;
        r.release (p);
        const auto count = counter.finish();
        EXPECT_EQ (count.allocations, 0u) << r.name;
        EXPECT_EQ (count.frees, 1u) << r.name;
        // A block that frees without allocating must still give a stack to report.
        EXPECT_FALSE (count.firstStack.empty()) << r.name;
    }

    {
        // Freeing or deleting null does nothing, so the counter must not take the mere call for a
        // free.
        allocationguard::ScopedCounter counter;
        std::free (nullptr);
        delete static_cast<int*> (nullptr);
        const auto count = counter.finish();
        EXPECT_EQ (count.allocations, 0u);
        EXPECT_EQ (count.frees, 0u) << "freeing nothing touches no heap";
    }
}
} // namespace
