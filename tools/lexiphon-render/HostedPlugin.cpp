#include "HostedPlugin.h"

juce::String HostedPlugin::expectedName()
{
    return LEXIPHON_PRODUCT_NAME;
}

juce::String HostedPlugin::expectedVendor()
{
    return LEXIPHON_COMPANY_NAME;
}

juce::Result HostedPlugin::load (const juce::File& bundle, double sampleRate, int blockSize,
                                 std::unique_ptr<juce::AudioPluginInstance>& result)
{
    const auto path = bundle.getFullPathName();

    if (! bundle.exists())
        return juce::Result::fail ("no plug-in bundle at " + path);

    juce::VST3PluginFormat format;

    if (! format.fileMightContainThisPluginType (path))
        return juce::Result::fail (path + " is not a VST3 bundle");

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);

    if (found.isEmpty())
        return juce::Result::fail (path + " holds no loadable VST3 plug-in");

    const juce::PluginDescription* ours = nullptr;

    for (const auto* description : found)
        if (description->name == expectedName() && description->manufacturerName == expectedVendor())
            ours = description;

    if (ours == nullptr)
        return juce::Result::fail (path + " holds " + found.getFirst()->name + " by "
                                   + found.getFirst()->manufacturerName + ", not " + expectedName() + " by "
                                   + expectedVendor());

    juce::String error;
    auto instance = format.createInstanceFromDescription (*ours, sampleRate, blockSize, error);

    if (instance == nullptr)
        return juce::Result::fail ("cannot create " + expectedName() + " from " + path
                                   + (error.isNotEmpty() ? ": " + error : juce::String()));

    result = std::move (instance);
    return juce::Result::ok();
}
