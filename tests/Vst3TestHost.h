/*
 * Drives a VST3 plug-in in-process as a host would: Instance loads the bundle, makes the component
 * and then the controller it names, and joins the two. A test calls activate() before process(),
 * hands a block its notes in an EventList and its automation in a ParameterChanges, and gets the
 * rendered samples back in plain vectors. The plug-in reaches those lists through raw interface
 * pointers whose reference counts are fixed at 1, so the caller's objects must outlive the
 * process() call. Set-up failures throw std::runtime_error, while process() and setState() return
 * the plug-in's own result.
 */
#pragma once

// A minimal VST3 host built on the SDK's own hosting code only: it loads a
// bundle, creates and connects the component and controller, and processes
// blocks. Shared by the host-level tests and the state fuzzer.

// The SDK's interfaces have no virtual destructors by design: objects are released, never deleted through them.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/base/iplugincompatibility.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace vst3test
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Stack-owned interface objects: the host keeps them alive for as long as the plug-in may use them.
#define VST3TEST_STACK_FUNKNOWN(Interface)                                                                             \
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override                                        \
    {                                                                                                                  \
        if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid)) \
        {                                                                                                              \
            *obj = static_cast<Interface*> (this);                                                                     \
            return kResultOk;                                                                                          \
        }                                                                                                              \
        *obj = nullptr;                                                                                                \
        return kNoInterface;                                                                                           \
    }                                                                                                                  \
    uint32 PLUGIN_API addRef() override                                                                                \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }                                                                                                                  \
    uint32 PLUGIN_API release() override                                                                               \
    {                                                                                                                  \
        return 1;                                                                                                      \
    }

// The note events of one block. Nothing here sorts by sample offset, so the plug-in reads events
// in the order they were added, and process() does not clear the list: reusing it for the next
// block plays the same notes again.
class EventList : public IEventList
{
public:
    VST3TEST_STACK_FUNKNOWN (IEventList)

    int32 PLUGIN_API getEventCount() override { return static_cast<int32> (events.size()); }

    tresult PLUGIN_API getEvent (int32 index, Event& e) override
    {
        if (index < 0 || index >= getEventCount())
            return kInvalidArgument;
        e = events[static_cast<size_t> (index)];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Event& e) override
    {
        // The copy is shallow: an event that carries a pointer, such as a data event, needs the
        // bytes behind it to live until the block is processed.
        events.push_back (e);
        return kResultOk;
    }

    void addNoteOn (int32 offset, int16 pitch, float velocity, int16 channel = 0)
    {
        // Zeroing the event first leaves it on bus 0 with no flags set.
        Event e{};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = offset;
        e.noteOn.channel = channel;
        e.noteOn.pitch = pitch;
        e.noteOn.velocity = velocity;
        // An id of -1 means the note has none, so a note-off is matched to its note-on by channel
        // and pitch, which must therefore be the same in both calls.
        e.noteOn.noteId = -1;
        events.push_back (e);
    }

    void addNoteOff (int32 offset, int16 pitch, int16 channel = 0)
    {
        Event e{};
        e.type = Event::kNoteOffEvent;
        e.sampleOffset = offset;
        e.noteOff.channel = channel;
        e.noteOff.pitch = pitch;
        e.noteOff.noteId = -1;
        events.push_back (e);
    }

    std::vector<Event> events;
};

// The automation points of one parameter within a block, each a sample offset and a normalized
// value.
class ParamValueQueue final : public IParamValueQueue
{
public:
    VST3TEST_STACK_FUNKNOWN (IParamValueQueue)

    explicit ParamValueQueue (ParamID parameter)
        : id (parameter)
    {
    }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override
    {
        // The index is taken before the append, so it names the new point: the third point added
        // gets index 2. Points are neither sorted nor merged, so ascending offsets are up to the
        // caller.
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    ParamID id;
    std::vector<std::pair<int32, ParamValue>> points;
};

// The parameter changes of one block, as a host automates them.
class ParameterChanges final : public IParameterChanges
{
public:
    VST3TEST_STACK_FUNKNOWN (IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }

    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        if (index < 0 || index >= getParameterCount())
            return nullptr;
        return &queues[static_cast<size_t> (index)];
    }

    // Finds the queue for this id or appends one, so an id never has two queues when they are all
    // made here. The index is set on both paths.
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id)
            {
                index = static_cast<int32> (i);
                return &queues[i];
            }
        index = getParameterCount();
        return &queues.emplace_back (id);
    }

    // Repeated calls for one id extend its queue: set (7, 0, 0.2) and then set (7, 64, 0.8) leave
    // one queue with two points, not two queues.
    void set (ParamID id, int32 sampleOffset, ParamValue value)
    {
        int32 index = 0, point = 0;
        addParameterData (id, index)->addPoint (sampleOffset, value, point);
    }

    // A deque keeps the queues where the plug-in was told they are.
    std::deque<ParamValueQueue> queues;
};

inline std::string toUtf8 (const TChar* text)
{
    return StringConvert::convert (text);
}

// Copies the bytes out, so the result outlives the stream.
inline std::vector<char> streamBytes (const MemoryStream& stream)
{
    return {stream.getData(), stream.getData() + stream.getSize()};
}

// One loaded module with one instance of its audio module class, its
// controller, and the two connected the way a host connects them.
class Instance
{
public:
    explicit Instance (const std::string& bundlePath)
    {
        std::string error;
        module = VST3::Hosting::Module::create (bundlePath, error);
        if (module == nullptr)
            throw std::runtime_error ("cannot load " + bundlePath + ": " + error);

        // The loop does not stop at a match, so if a factory lists several audio module classes
        // the last one is used.
        for (const auto& info : module->getFactory().classInfos())
            if (info.category() == kVstAudioEffectClass)
                componentClass = info.ID();

        component = module->getFactory().createInstance<IComponent> (componentClass);
        if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
            throw std::runtime_error ("cannot create the component");

        processor = U::cast<IAudioProcessor> (component);

        // A component that names no separate controller class leaves the controller null and is
        // refused by the check below.
        TUID controllerId{};
        if (component->getControllerClassId (controllerId) == kResultOk)
            controller = module->getFactory().createInstance<IEditController> (VST3::UID (controllerId));
        if (controller == nullptr || controller->initialize (&hostApplication) != kResultOk)
            throw std::runtime_error ("cannot create the controller");

        componentConnection = U::cast<IConnectionPoint> (component);
        controllerConnection = U::cast<IConnectionPoint> (controller);
        // The connection points are optional, so either cast may give null. When both exist they
        // are connected directly, each as the other's peer, with no proxy between them.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }
    }

    // Undoes the set-up in reverse: processing stops first, then the two sides are disconnected
    // while both are still initialized, and only then are they terminated. The controller and
    // component need no null check, because the constructor throws without them and a destructor
    // does not run for an object whose constructor threw.
    ~Instance()
    {
        if (active)
            deactivate();
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        // These are further references to the same two objects, dropped first so that the
        // component and controller pointers are the last ones held here.
        componentConnection = nullptr;
        controllerConnection = nullptr;
        processor = nullptr;
        controller->terminate();
        component->terminate();
        controller = nullptr;
        component = nullptr;
    }

    // The order is the one VST3 asks for: arrangements, buses and setupProcessing() while the
    // component is inactive, then setActive(), then setProcessing(). Pass 1 or 2 channels: any
    // other count still requests stereo, while process() would supply that many buffers.
    void activate (double sampleRate, int32 maxBlock, int32 channels = 2)
    {
        SpeakerArrangement out = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        processor->setBusArrangements (nullptr, 0, &out, 1);
        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);
        ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
        if (processor->setupProcessing (setup) != kResultOk)
            throw std::runtime_error ("setupProcessing refused");
        component->setActive (true);
        processor->setProcessing (true);
        numChannels = channels;
        // Set last, so that a refused set-up leaves it false and the destructor does not stop
        // processing that never started.
        active = true;
    }

    // Mirrors activate() backwards. Clearing the flag keeps the destructor from doing this a
    // second time, and activate() may then be called again with other settings.
    void deactivate()
    {
        processor->setProcessing (false);
        component->setActive (false);
        active = false;
    }

    // Renders one block into `channels`, which the call resizes to the block.
    tresult process (std::vector<std::vector<float>>& channels, int32 numSamples, EventList* events = nullptr,
        ParameterChanges* changes = nullptr)
    {
        // Filling with 0.5 rather than 0 makes output the plug-in never wrote distinguishable from
        // silence. numSamples should not exceed the maxBlock given to activate().
        channels.assign (
            static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (numSamples), 0.5f));
        // Gathered after the resize, since assign() may move the samples. The pointer array must
        // itself last until process() returns, as the bus buffers only refer to it.
        std::vector<float*> pointers;
        for (auto& c : channels)
            pointers.push_back (c.data());

        AudioBusBuffers output{};
        output.numChannels = numChannels;
        output.channelBuffers32 = pointers.data();

        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = numSamples;
        data.numInputs = 0;
        data.numOutputs = 1;
        data.outputs = &output;
        // Both may be null, which tells the plug-in that the block has no events or no automation.
        data.inputEvents = events;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

    std::vector<char> getState()
    {
        MemoryStream stream;
        if (component->getState (&stream) != kResultOk)
            throw std::runtime_error ("getState failed");
        return streamBytes (stream);
    }

    // The stream reads straight from the caller's memory without copying it, and the const_cast is
    // there only because its constructor takes a non-const pointer. The state goes to the
    // component alone, and a refusal comes back as the result rather than as an exception.
    tresult setState (const void* data, size_t size)
    {
        MemoryStream stream (const_cast<void*> (data), static_cast<TSize> (size));
        return component->setState (&stream);
    }

    // Declared first and so destroyed last: the plug-in's code must stay loaded until the pointers
    // below have released their objects. When the constructor throws, this member order alone
    // ensures it. The host application likewise outlives the objects that were initialized with
    // it.
    VST3::Hosting::Module::Ptr module;
    VST3::UID componentClass;
    HostApplication hostApplication;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentConnection, controllerConnection;
    // The channel count of the last activate(), which sizes the buffers in process().
    int32 numChannels = 2;
    bool active = false;
};

} // namespace vst3test
