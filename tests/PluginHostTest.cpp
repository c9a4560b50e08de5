// What a VST3 host sees of the built bundle, read through the SDK's own
// hosting code rather than through JUCE.

#include "Vst3TestHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

using namespace vst3test;

// The host's side of the editor interfaces: their identifiers live with whoever implements them.
namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)
namespace Linux
{
    DEF_CLASS_IID (IRunLoop)
}
} // namespace Steinberg

namespace
{
// LEXIPHON_TEST_BUNDLE points the test at another copy of the bundle, such as a packaged one.
const std::string bundlePath = []
{
    // Read once, when this global is initialised, so a test that changes the environment later has
    // no effect. An empty value counts as unset and gives the built-in path.
    const char* other = std::getenv ("LEXIPHON_TEST_BUNDLE");
    return std::string (other != nullptr && *other != '\0' ? other : LEXIPHON_BUNDLE_PATH);
}();

// Packs four characters into one word with the first in the top byte: "byps" gives 0x62797073. The
// array reference of size 5 takes four characters plus the terminator, so a literal of another
// length doesn't compile. Going through uint8 first keeps a negative char from spreading its sign
// bit over the bytes above it.
constexpr uint32 fourCC (const char (&code)[5])
{
    return (uint32 (uint8 (code[0])) << 24) | (uint32 (uint8 (code[1])) << 16) | (uint32 (uint8 (code[2])) << 8) |
           uint32 (uint8 (code[3]));
}

// The class identifiers are derived from the manufacturer and plug-in codes:
// two words that name the interface, then the codes themselves, big-endian.
std::array<uint8, 16> expectedClassId (uint32 word1)
{
    const uint32 words[]{0xABCDEF01, word1, fourCC ("Kvro"), fourCC ("Lxph")};
    std::array<uint8, 16> id{};
    // Writes each word top byte first, whatever the byte order of the machine. For b = 0 the shift
    // is 24 and for b = 3 it is 0, so a word1 of 0x9182FAEB fills bytes 4 to 7 with 91 82 FA EB.
    for (size_t w = 0; w < 4; ++w)
        for (size_t b = 0; b < 4; ++b)
            id[w * 4 + b] = uint8 (words[w] >> (24 - 8 * b));
    return id;
}

// Copies the identifier into a std::array, so that EXPECT_EQ compares contents; two raw arrays
// would be compared by address. The parameter is really a pointer, which is why the size is
// written out as 16 and not taken with sizeof.
std::array<uint8, 16> toBytes (const TUID tuid)
{
    std::array<uint8, 16> id{};
    std::memcpy (id.data(), tuid, 16);
    return id;
}

// What one class of the factory must report. idWord is the second word of its identifier, handed
// to expectedClassId; the other three words are the same for all classes.
struct ExpectedClass
{
    const char* category;
    const char* subCategories;
    uint32 flags;
    uint32 idWord;
};

// In the factory's own order: ClassesMatchInEveryQuery uses the class index as the index here. A
// class added to this table also needs the literal 3 changed in that loop and in the countClasses
// check.
const ExpectedClass expectedClasses[]{
    {"Audio Module Class", "Instrument|Synth", 2, 0x9182FAEB},
    {"Component Controller Class", "Instrument|Synth", 2, 0x1234ABCD},
    {"Plugin Compatibility Class", "", 0, 0xC0DEF00D},
};

// A bare Xvfb has no window manager, so the atoms that one creates are missing
// and the framework would ask for properties with atom 0. Create them before
// the plug-in opens its own connection, as a desktop session would have. The
// connection stays open: an X server that loses its last client resets and
// forgets its atoms.
void createWindowManagerAtoms()
{
    static Display* display = XOpenDisplay (nullptr);
    // Without a display there is nothing to prepare. The tests that need no window still run, and
    // the editor test skips itself when it reaches its own XOpenDisplay.
    if (display == nullptr)
        return;
    // The final False of XInternAtom asks the server to create an atom that is missing; with True
    // it would just report its absence.
    for (const char* atom : {"WM_STATE", "WM_CHANGE_STATE", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS",
             "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE",
             "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_MOVERESIZE", "_NET_WM_ALLOWED_ACTIONS",
             "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
             "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"})
        XInternAtom (display, atom, False);
    XSync (display, False);
}

// All tests share one plug-in instance, created before the first and released after the last.
// Whatever a test sets on it (speaker arrangement, sample rate, restored state) is still there for
// the next, so a test has to put back what others rely on or set up what it needs itself.
class PluginHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Has to precede the Instance, through which the tests first reach the plug-in.
        createWindowManagerAtoms();
        instance = std::make_unique<Instance> (bundlePath);
    }
    // Releases the plug-in while the test program is still running normally, rather than leaving
    // it to the destruction of statics at exit.
    static void TearDownTestSuite() { instance.reset(); }

    // A borrowed pointer: callers don't release it, and it must not be used once TearDownTestSuite
    // has reset the instance.
    static IPluginFactory* factory() { return instance->module->getFactory().get(); }

    static std::unique_ptr<Instance> instance;
};

std::unique_ptr<Instance> PluginHost::instance;

TEST_F (PluginHost, FactoryInfoNamesTheVendorOnly)
{
    PFactoryInfo info{};
    // Queries that fill a struct are checked with ASSERT, since the checks after them would
    // otherwise read a struct that was never filled.
    ASSERT_EQ (factory()->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Kelvaro");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 0x10);
    EXPECT_EQ (factory()->countClasses(), 3);
}

TEST_F (PluginHost, ClassesMatchInEveryQuery)
{
    // The cast asks the factory for its newer interface and gives null if it has none, hence the
    // checks before the loop uses either pointer.
    auto factory2 = U::cast<IPluginFactory2> (factory());
    auto factory3 = U::cast<IPluginFactory3> (factory());
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto& expected = expectedClasses[i];

        // The same class is described by three records of growing detail, and a host may read
        // whichever it knows, so all three must agree with the table. The basic one has no vendor,
        // version or subcategories to compare.
        PClassInfo basic{};
        PClassInfo2 info2{};
        PClassInfoW infoW{};
        ASSERT_EQ (factory()->getClassInfo (i, &basic), kResultOk);
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);

        EXPECT_STREQ (basic.category, expected.category);
        EXPECT_STREQ (basic.name, "Lexiphun");
        EXPECT_EQ (basic.cardinality, 0x7fffffff);
        EXPECT_EQ (toBytes (basic.cid), expectedClassId (expected.idWord));

        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, "Lexiphun");
        EXPECT_STREQ (info2.subCategories, expected.subCategories);
        EXPECT_EQ (info2.classFlags, expected.flags);
        EXPECT_EQ (info2.cardinality, 0x7fffffff);
        EXPECT_STREQ (info2.vendor, "Kelvaro");
        EXPECT_STREQ (info2.version, "0.5.0");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.12");
        EXPECT_EQ (toBytes (info2.cid), expectedClassId (expected.idWord));

        EXPECT_STREQ (infoW.category, expected.category);
        // Name, vendor and versions are UTF-16 in this record and need converting, while category
        // and subCategories remain plain char strings and are compared directly.
        EXPECT_EQ (toUtf8 (infoW.name), "Lexiphun");
        EXPECT_STREQ (infoW.subCategories, expected.subCategories);
        EXPECT_EQ (infoW.classFlags, expected.flags);
        EXPECT_EQ (infoW.cardinality, 0x7fffffff);
        EXPECT_EQ (toUtf8 (infoW.vendor), "Kelvaro");
        EXPECT_EQ (toUtf8 (infoW.version), "0.5.0");
        EXPECT_EQ (toUtf8 (infoW.sdkVersion), "VST 3.7.12");
        EXPECT_EQ (toBytes (infoW.cid), expectedClassId (expected.idWord));
    }
}

TEST_F (PluginHost, BusesAreOneOutputAndOneMidiInput)
{
    auto& c = *instance->component;
    EXPECT_EQ (c.getBusCount (kAudio, kInput), 0);
    EXPECT_EQ (c.getBusCount (kAudio, kOutput), 1);
    EXPECT_EQ (c.getBusCount (kEvent, kInput), 1);
    EXPECT_EQ (c.getBusCount (kEvent, kOutput), 0);

    BusInfo out{};
    ASSERT_EQ (c.getBusInfo (kAudio, kOutput, 0, out), kResultOk);
    EXPECT_EQ (toUtf8 (out.name), "Output");
    EXPECT_EQ (out.channelCount, 2);
    EXPECT_EQ (out.busType, kMain);
    // The flags are a bit mask, so the one bit is tested and others may be set beside it.
    EXPECT_TRUE (out.flags & BusInfo::kDefaultActive);

    BusInfo midi{};
    ASSERT_EQ (c.getBusInfo (kEvent, kInput, 0, midi), kResultOk);
    EXPECT_EQ (toUtf8 (midi.name), "MIDI Input");
    EXPECT_EQ (midi.channelCount, 16);
    EXPECT_EQ (midi.busType, kMain);
    EXPECT_TRUE (midi.flags & BusInfo::kDefaultActive);
}

TEST_F (PluginHost, OutputArrangementsStereoAndMonoOnly)
{
    auto& p = *instance->processor;
    struct Case
    {
        SpeakerArrangement arrangement;
        bool accepted;
    };
    const Case cases[]{{SpeakerArr::kStereo, true}, {SpeakerArr::kMono, true}, {SpeakerArr::k51, false},
        {SpeakerArr::kAmbi1stOrderACN, false}};
    for (const auto& c : cases)
    {
        // A copy, because the call takes a pointer to non-const and the table is const.
        auto arrangement = c.arrangement;
        // Any result other than kResultTrue counts as a refusal, so the test does not depend on
        // which code the plug-in refuses with.
        EXPECT_EQ (p.setBusArrangements (nullptr, 0, &arrangement, 1) == kResultTrue, c.accepted) << c.arrangement;
    }

    SpeakerArrangement input = SpeakerArr::kStereo, output = SpeakerArr::kStereo;
    // The output alone would be accepted, as the loop has shown, so a refusal here must come from
    // the input.
    EXPECT_NE (p.setBusArrangements (&input, 1, &output, 1), kResultTrue) << "there is no input bus to arrange";

    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // Puts the shared instance back to stereo, since the last arrangement accepted in the loop was
    // mono and the playing tests read a second output channel.
    EXPECT_EQ (p.setBusArrangements (nullptr, 0, &stereo, 1), kResultTrue);
}

TEST_F (PluginHost, ParametersAreBypassAndMidiControllers)
{
    auto& controller = *instance->controller;
    // Keyed by id, so two parameters with the same id collapse into one entry and the count below
    // falls short: one bypass plus 16 channels of 130 controllers makes 2081 distinct ids.
    std::map<ParamID, ParameterInfo> byId;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        byId[info.id] = info;
    }

    EXPECT_EQ (byId.size(), 1u + 16u * 130u);

    // Checked before the lookup because operator[] on a map would add a blank entry for a missing
    // id, and the failure would then show up as a wrong title. The controller loop does the same.
    ASSERT_EQ (byId.count (fourCC ("byps")), 1u);
    const auto& bypass = byId[fourCC ("byps")];
    EXPECT_EQ (toUtf8 (bypass.title), "Bypass");
    EXPECT_EQ (bypass.stepCount, 1);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);
    EXPECT_TRUE (bypass.flags & ParameterInfo::kIsBypass);
    EXPECT_TRUE (bypass.flags & ParameterInfo::kCanAutomate);

    for (int channel = 0; channel < 16; ++channel)
        for (int cc = 0; cc < 130; ++cc)
        {
            // Each channel takes a run of 130 consecutive ids. Channel 3, controller 1 is 3 * 130
            // + 1 = 391 above the base, and the last, channel 15, controller 129, is 2079 above
            // it.
            const auto id = ParamID (0x6d636d00 + channel * 130 + cc);
            ASSERT_EQ (byId.count (id), 1u) << channel << "|" << cc;
            const auto& info = byId[id];
            EXPECT_EQ (toUtf8 (info.title), "MIDI CC " + std::to_string (channel) + "|" + std::to_string (cc));
            EXPECT_FALSE (info.flags & ParameterInfo::kCanAutomate);
            EXPECT_EQ (info.stepCount, 0);
        }

    for (const auto& [id, info] : byId)
        EXPECT_FALSE (info.flags & ParameterInfo::kIsProgramChange) << toUtf8 (info.title);
}

TEST_F (PluginHost, ControllerMapsMidiControllersToTheirParameters)
{
    auto mapping = U::cast<IMidiMapping> (instance->controller);
    ASSERT_NE (mapping, nullptr);
    ParamID id = 0;
    // Bus 0, channel 3, modulation wheel. The wheel is controller 1, which is the + 1 in the
    // expected id, and the layout is the one that ParametersAreBypassAndMidiControllers checks.
    ASSERT_EQ (mapping->getMidiControllerAssignment (0, 3, ControllerNumbers::kCtrlModWheel, id), kResultOk);
    EXPECT_EQ (id, ParamID (0x6d636d00 + 3 * 130 + 1));
}

TEST_F (PluginHost, RootUnitHoldsOneUnnamedProgram)
{
    auto units = U::cast<IUnitInfo> (instance->controller);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getUnitCount(), 1);

    UnitInfo unit{};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultOk);
    EXPECT_EQ (unit.id, kRootUnitId);
    EXPECT_EQ (toUtf8 (unit.name), "Root Unit");
    // The unit refers to its program list by id, so this must equal the id that the list itself
    // reports below.
    EXPECT_EQ (unit.programListId, ProgramListID (fourCC ("prst")));

    ASSERT_EQ (units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.id, ProgramListID (fourCC ("prst")));
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);

    String128 name{};
    // A marker: if the call left the buffer alone, the name would read "x" and the check for an
    // empty name would fail.
    name[0] = 'x';
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (toUtf8 (name), "");
}

TEST_F (PluginHost, ProcessesFloatOnlyWithoutLatencyAndReportsTheTail)
{
    auto& p = *instance->processor;
    EXPECT_EQ (p.canProcessSampleSize (kSample32), kResultTrue);
    EXPECT_NE (p.canProcessSampleSize (kSample64), kResultTrue);
    EXPECT_EQ (p.getLatencySamples(), 0u);

    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        ProcessSetup setup{kRealtime, kSample32, 512, rate};
        ASSERT_EQ (p.setupProcessing (setup), kResultOk);
        // Thirty seconds in samples at the rate just set up: 1323000 at 44100, 1440000 at 48000
        // and 2880000 at 96000.
        EXPECT_EQ (p.getTailSamples(), uint32 (std::lround (30.0 * rate))) << rate;
    }
}

TEST_F (PluginHost, StateIsTheProcessorsBlockThenTheWrappersData)
{
    const auto state = instance->getState();
    // The processor's block takes 71 bytes: 4 fixed ones, 4 for the length of the text, 62 of XML
    // and a closing zero. The comparison is strict because the wrapper's data must follow.
    ASSERT_GT (state.size(), 71u);

    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lexiphon version=\"3\"/>";
    ASSERT_EQ (xml.size(), 62u);
    const std::vector<char> head (state.begin(), state.begin() + 71);
    // The length is stored low byte first, hence 62, 0, 0, 0. It does not count the closing zero
    // that is pushed after the text.
    std::vector<char> expected{0x56, 0x43, 0x32, 0x21, 62, 0, 0, 0};
    expected.insert (expected.end(), xml.begin(), xml.end());
    expected.push_back (0);
    EXPECT_EQ (head, expected);

    const std::string tail = "JUCEPrivateData";
    ASSERT_GE (state.size(), 71u + tail.size());
    // Compares the last 16 bytes of the state; no terminator follows the text.
    EXPECT_EQ (std::string (state.end() - long (tail.size()), state.end()), tail);
}

TEST_F (PluginHost, RestoringAnyStateChangesNothing)
{
    const auto before = instance->getState();

    // Fixed bytes, so a failure can be repeated: the values begin 0, 239, 222. The factor is odd,
    // so the first 256 entries already contain each byte value once.
    std::vector<char> garbage (333);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char ((i * 7919u) & 0xff);

    // Nothing at all, noise, a valid state, and a valid state cut at byte 40, which is after the 8
    // leading bytes and 32 of the 62 characters of XML.
    const std::vector<std::vector<char>> inputs{
        {},
        garbage,
        before,
        std::vector<char> (before.begin(), before.begin() + 40),
    };
    for (const auto& input : inputs)
    {
        instance->setState (input.data(), input.size());
        // Compared with the state taken before the loop and not with the previous round, so a
        // change that builds up over several restores shows as well.
        EXPECT_EQ (instance->getState(), before) << "after restoring " << input.size() << " bytes";
    }
}

TEST_F (PluginHost, CompatibilityClassReplacesNothing)
{
    // The identifier's temporary array lives until the end of the whole statement, so the
    // reference made from its data holds for the duration of the call.
    auto compatibility = instance->module->getFactory().createInstance<IPluginCompatibility> (
        VST3::UID::fromTUID (reinterpret_cast<const TUID&> (*expectedClassId (0xC0DEF00D).data())));
    ASSERT_NE (compatibility, nullptr);
    MemoryStream stream;
    ASSERT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
    const auto bytes = streamBytes (stream);
    // An empty JSON array: the class names no older plug-in that this one replaces.
    EXPECT_EQ (std::string (bytes.begin(), bytes.end()), "[]");
}

// The committed recording of letter A as floats: a fixed 106-byte header, then 16-bit mono samples.
std::vector<float> recordingOfA()
{
    std::ifstream file (std::string (LEXIPHON_SOURCE_DIR) + "/resources/letters/A.wav", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that can't be opened gives no bytes and so no samples, which the
    // caller's size check catches.
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    // The i + 1 in the condition drops an odd byte at the end instead of reading past it.
    for (size_t i = 106; i + 1 < bytes.size(); i += 2)
    {
        // Joins low byte and high byte, then reads the result as signed: the bytes 00 80 make
        // 0x8000, which is -32768 and becomes -1.0 on the next line. Without the uint8 casts a low
        // byte above 0x7f would be sign-extended and spoil the high one.
        const auto value = int16 (uint16 (uint8 (bytes[i])) | uint16 (uint16 (uint8 (bytes[i + 1])) << 8));
        samples.push_back (float (value) / 32768.0f);
    }
    return samples;
}

TEST_F (PluginHost, NoteSixtyPlaysLetterAThroughTheWrapper)
{
    const auto a = recordingOfA();
    ASSERT_GT (a.size(), 10000u);

    instance->activate (44100.0, 512);
    std::vector<std::vector<float>> out;

    EventList silence;
    ASSERT_EQ (instance->process (out, 512, &silence), kResultOk);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_EQ (s, 0.0f) << "a block without notes must be exact silence";

    // A note-off right after the note-on must not cut the letter short.
    EventList notes;
    notes.addNoteOn (0, 60, 1.0f);
    notes.addNoteOff (64, 60);

    std::vector<float> left, right;
    // Runs at least 1024 samples past the end of the recording, so that the silence after it can
    // be checked. With 10001 samples the loop makes 22 blocks, or 11264 samples.
    for (int block = 0; block * 512 < int (a.size()) + 1024; ++block)
    {
        EventList none;
        // The notes go in with the first block alone; passing them again would strike the letter
        // anew in each block.
        ASSERT_EQ (instance->process (out, 512, block == 0 ? &notes : &none), kResultOk);
        left.insert (left.end(), out[0].begin(), out[0].end());
        right.insert (right.end(), out[1].begin(), out[1].end());
    }
    // Comes before the comparisons, whose ASSERTs leave the test at once and would leave the
    // shared instance active.
    instance->deactivate();

    // The first 45 samples, just over 1 ms at 44.1 kHz, are not compared with the recording. They
    // are still covered by the comparison of left and right at the end.
    const size_t attack = 45;
    for (size_t i = attack; i < a.size(); ++i)
        ASSERT_NEAR (left[i], a[i] * 0.65f, 1e-6f) << i;
    for (size_t i = a.size(); i < left.size(); ++i)
        ASSERT_EQ (left[i], 0.0f) << i;
    EXPECT_EQ (left, right) << "a mono recording goes equally to both sides";
}

// Bypass automated by the host: note 60, the bypass on 58 ms later for 1.16 s, then off. The
// bypassed blocks are silent, and the rest of letter A must not play once the bypass ends.
TEST_F (PluginHost, NothingStruckBeforeABypassSoundsAfterIt)
{
    constexpr int32 blockSize = 512;
    // Counted in blocks of 512 samples. The 40 blocks after the bypass ends listen for another
    // 0.46 s for anything left of the letter.
    constexpr int bypassFrom = 5, bypassUntil = 105, lastBlock = bypassUntil + 40;
    const auto bypassId = ParamID (fourCC ("byps"));

    instance->activate (44100.0, blockSize);
    std::vector<std::vector<float>> out;
    bool soundedBefore = false;

    for (int block = 0; block < lastBlock; ++block)
    {
        EventList events;
        ParameterChanges changes;
        if (block == 0)
            events.addNoteOn (0, 60, 1.0f);
        // The change is sent just in the two blocks where the value switches, at the start of the
        // block; the blocks between rely on the plug-in keeping the last value.
        if (block == bypassFrom || block == bypassUntil)
            changes.set (bypassId, 0, block == bypassFrom ? 1.0 : 0.0);
        // Notes sent while bypassed are not played either.
        if (block == bypassFrom + 1)
            events.addNoteOn (100, 62, 1.0f);

        ASSERT_EQ (instance->process (out, blockSize, &events, &changes), kResultOk);

        bool audible = false;
        for (const auto& channel : out)
            for (float s : channel)
                audible = audible || s != 0.0f;
        // Before the bypass one audible block is enough, so a quiet start to the letter does no
        // harm. From block 5 on, the block carrying the change included, each sample must be
        // exactly zero, which leaves no room for a fade-out.
        if (block < bypassFrom)
            soundedBefore = soundedBefore || audible;
        else
            ASSERT_FALSE (audible) << "block " << block << (block < bypassUntil ? ", bypassed" : ", after the bypass");
    }
    instance->deactivate();
    EXPECT_TRUE (soundedBefore) << "letter A should have begun before the bypass";
}

// The editor view, attached to a real X11 window as a Linux host does.
class PlugFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    // The two interfaces are separate base subobjects, so each identifier needs its own
    // static_cast to give the right address. FUnknown is a base of both and is answered through
    // IPlugFrame, so that the object has one identity whichever way it is asked.
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (queried, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The frame lives on the test's stack and is not reference counted: these constant results
    // mean that a release never deletes it. The test must therefore detach the view from it before
    // it goes out of scope.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView*, ViewRect*) override { return kResultFalse; }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers[handler] = fd;
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        return handlers.erase (handler) > 0 ? kResultOk : kInvalidArgument;
    }
    // The interval is ignored; a timer fires once for each call of pump, however much time has
    // passed.
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval) override
    {
        timers[handler] = true;
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        return timers.erase (handler) > 0 ? kResultOk : kInvalidArgument;
    }

    // Stands in for the host's event loop: calls each registered handler once, without checking
    // that its descriptor is ready to read. It walks copies of the maps because a callback may
    // register or unregister handlers, and erasing the current entry would invalidate the
    // iterator.
    void pump()
    {
        for (auto [handler, fd] : std::map<Linux::IEventHandler*, Linux::FileDescriptor> (handlers))
            handler->onFDIsSet (fd);
        for (auto [timer, unused] : std::map<Linux::ITimerHandler*, bool> (timers))
            timer->onTimer();
    }

    std::map<Linux::IEventHandler*, Linux::FileDescriptor> handlers;
    std::map<Linux::ITimerHandler*, bool> timers;
};

TEST_F (PluginHost, EditorViewIs620By760AndAttachesToAnX11Window)
{
    // createView hands over a reference, and owned takes it without adding another, so the view is
    // released when the pointer is cleared.
    IPtr<IPlugView> view = owned (instance->controller->createView (ViewType::kEditor));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->canResize(), kResultFalse);

    ViewRect size{};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 620);
    EXPECT_EQ (size.getHeight(), 760);

    Display* display = XOpenDisplay (nullptr);
    // Placed after the size and platform checks, so those still count on a machine without a
    // display.
    if (display == nullptr)
        GTEST_SKIP() << "no X display: run the suite under xvfb-run";

    // Hosts report X errors rather than exit on them; none is expected here.
    static int xErrors = 0;
    // Static because the handler must be a plain function pointer and so can't capture a local;
    // reset here for when the suite is repeated in one process.
    xErrors = 0;
    // Xlib's default handler ends the process on an error. The setting applies to the whole
    // process, which is why the previous handler is kept and put back.
    const auto previousHandler = XSetErrorHandler (
        [] (Display*, XErrorEvent*)
        {
            ++xErrors;
            return 0;
        });

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 620, 760, 0, 0, 0);
    XMapWindow (display, parent);
    // Requests are buffered on this connection; the sync makes sure the window exists on the
    // server before the plug-in uses it as a parent.
    XSync (display, False);

    PlugFrame frame;
    // Set before attaching, so the view can already get the run loop from the frame through
    // queryInterface.
    ASSERT_EQ (view->setFrame (&frame), kResultOk);
    // The pointer argument carries the window's id itself, not the address of a variable holding
    // it.
    ASSERT_EQ (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    for (int i = 0; i < 10; ++i)
        frame.pump();

    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    XSync (display, False);
    ASSERT_NE (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren), 0);
    EXPECT_GE (numChildren, 1u) << "the editor should have embedded its own window";
    if (numChildren > 0)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, children[0], &attributes);
        EXPECT_EQ (attributes.width, 620);
        EXPECT_EQ (attributes.height, 760);
    }
    // Xlib allocates the list of children, and the caller frees it; it stays null when there are
    // none.
    if (children != nullptr)
        XFree (children);

    // The view lets go of its window, then of the frame, and is released last. The explicit order
    // matters because frame was declared after view and would otherwise be destroyed first.
    EXPECT_EQ (view->removed(), kResultOk);
    view->setFrame (nullptr);
    view = nullptr;
    // One more pass with the view gone: a handler or timer it had left registered would be called
    // here.
    frame.pump();

    XDestroyWindow (display, parent);
    // Closing performs a final sync, so errors from the last requests still reach the counting
    // handler; restoring the previous handler or reading xErrors earlier could miss them.
    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
    EXPECT_EQ (xErrors, 0);
}

} // namespace
