/*
 * Turns a path, or a list of likely places, into a running instance of the one plug-in this
 * program accepts. Both public loaders end in loadBundle, which scans a bundle, matches the
 * plug-in's name and vendor, and only then creates it. A folder is tried bundle by bundle until
 * one loads, while a list of places stops at the first that exists. The layout check never rejects
 * a bundle; it only helps to explain a failure.
 */
#include "HostedPlugin.h"

namespace
{
#if defined(__x86_64__)
constexpr const char* architectureFolder = "x86_64-linux";
#elif defined(__aarch64__)
constexpr const char* architectureFolder = "aarch64-linux";
#elif defined(__i386__)
constexpr const char* architectureFolder = "i386-linux";
#else
constexpr const char* architectureFolder = "";
#endif

// What is wrong with a bundle's layout, if anything: a VST3 host loads
// Contents/<architecture>/<bundle name>.so and nothing else.
juce::String layoutProblem (const juce::File& bundle)
{
    const auto binaries = bundle.getChildFile ("Contents").getChildFile (architectureFolder);
    const auto expected = bundle.getFileNameWithoutExtension() + ".so";

    if (!binaries.isDirectory())
        return "it has no Contents/" + juce::String (architectureFolder) + " folder";

    if (binaries.getChildFile (expected).existsAsFile())
        return {};

    juce::StringArray present;

    for (const auto& entry : juce::RangedDirectoryIterator (binaries, false, "*.so", juce::File::findFiles))
        present.add (entry.getFile().getFileName());

    // Directory order is arbitrary; sorting keeps the message the same from run to run.
    present.sort (true);

    if (present.isEmpty())
        return "Contents/" + juce::String (architectureFolder) + " holds no " + expected;

    // A bundle renamed to B.vst3 that still holds A.so is reported as holding A.so, not B.so.
    return "Contents/" + juce::String (architectureFolder) + " holds " + present.joinIntoString (", ") + ", not " +
           expected + " (a bundle's folder name must match its module's)";
}
} // namespace

// Lists the places without checking that they exist. The order is the precedence, since
// loadFirstOf takes the first one present.
juce::Array<juce::File> HostedPlugin::searchPath()
{
    juce::Array<juce::File> path;
#if defined(LEXIPHON_DEFAULT_BUNDLE) && defined(LEXIPHON_BUILD_DIR)
    // An installed copy of the program must not pick up a bundle from wherever it was built.
    if (juce::File::getSpecialLocation (juce::File::currentExecutableFile).isAChildOf (juce::File (LEXIPHON_BUILD_DIR)))
        path.add (juce::File (LEXIPHON_DEFAULT_BUNDLE));
#endif
    const auto name = expectedName() + ".vst3";
    path.add (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (name));
    path.add (juce::File ("/usr/local/lib/vst3").getChildFile (name));
    path.add (juce::File ("/usr/lib/vst3").getChildFile (name));
    return path;
}

// Serves both as the bundle's file name in searchPath and as the plug-in name that loadBundle
// compares, so the two must stay equal.
juce::String HostedPlugin::expectedName()
{
    return LEXIPHON_PRODUCT_NAME;
}

juce::String HostedPlugin::expectedVendor()
{
    return LEXIPHON_COMPANY_NAME;
}

juce::Result HostedPlugin::load (
    const juce::File& path, double sampleRate, int blockSize, std::unique_ptr<juce::AudioPluginInstance>& result)
{
    // Only a directory without the .vst3 extension counts as a folder of bundles. A missing path
    // or a plain file also goes to loadBundle, which words the error.
    if (!path.isDirectory() || path.hasFileExtension (".vst3"))
        return loadBundle (path, sampleRate, blockSize, result);

    juce::Array<juce::File> bundles;

    // Looks at the folder's direct children only, and only at bundles that are directories.
    for (const auto& entry : juce::RangedDirectoryIterator (path, false, "*.vst3", juce::File::findDirectories))
        bundles.add (entry.getFile());

    if (bundles.isEmpty())
        return juce::Result::fail (path.getFullPathName() + " is not a VST3 bundle and holds none");

    // Makes "the first" bundle mean the first by name, whatever order the file system lists them
    // in.
    std::sort (bundles.begin(), bundles.end(),
        [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });

    juce::StringArray reasons;

    for (const auto& bundle : bundles)
    {
        auto loaded = loadBundle (bundle, sampleRate, blockSize, result);

        if (loaded.wasOk())
            return loaded;

        // Cuts the message down to what follows the bundle's path, as the file name already leads
        // the entry: "cannot create X from /p/A.vst3: reason" becomes "A.vst3: reason". Every
        // failure in loadBundle must therefore contain the full path, or fromFirstOccurrenceOf
        // returns an empty string and the reason is lost.
        reasons.add (bundle.getFileName() + ": " +
                     loaded.getErrorMessage()
                         .fromFirstOccurrenceOf (bundle.getFullPathName(), false, false)
                         .trimStart()
                         .trimCharactersAtStart (":")
                         .trimStart());
    }

    return juce::Result::fail ("no " + expectedName() + " in " + path.getFullPathName() + "; found " +
                               juce::String (bundles.size()) + (bundles.size() == 1 ? " bundle" : " bundles") + ": " +
                               reasons.joinIntoString ("; "));
}

juce::Result HostedPlugin::loadFirstOf (const juce::Array<juce::File>& bundles, double sampleRate, int blockSize,
    std::unique_ptr<juce::AudioPluginInstance>& result)
{
    juce::StringArray places;

    for (const auto& bundle : bundles)
    {
        // The first bundle present decides: if it fails to load, its error is returned and later
        // places are not tried.
        if (bundle.exists())
            return loadBundle (bundle, sampleRate, blockSize, result);

        places.add (bundle.getFullPathName());
    }

    return juce::Result::fail (
        "no " + expectedName() + ".vst3 found in " + places.joinIntoString (", ") + "; install it or give --plugin");
}

juce::Result HostedPlugin::loadBundle (
    const juce::File& bundle, double sampleRate, int blockSize, std::unique_ptr<juce::AudioPluginInstance>& result)
{
    const auto path = bundle.getFullPathName();

    if (!bundle.exists())
        return juce::Result::fail ("no plug-in bundle at " + path);

    juce::VST3PluginFormat format;

    if (!format.fileMightContainThisPluginType (path))
        return juce::Result::fail (path + " is not a VST3 bundle");

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);

    // Worked out before it is needed because two different failures below quote it. A bundle that
    // loads in spite of it is accepted.
    const auto problem = layoutProblem (bundle);

    if (found.isEmpty())
        return juce::Result::fail (
            path + " holds no loadable VST3 plug-in" + (problem.isNotEmpty() ? ": " + problem : juce::String()));

    const juce::PluginDescription* ours = nullptr;

    // Name and vendor must both match, so another maker's plug-in of the same name is refused. If
    // several entries match, the last one wins.
    for (const auto* description : found)
        if (description->name == expectedName() && description->manufacturerName == expectedVendor())
            ours = description;

    // The list is known not to be empty here, so getFirst() can be dereferenced.
    if (ours == nullptr)
        return juce::Result::fail (path + " holds " + found.getFirst()->name + " by " +
                                   found.getFirst()->manufacturerName + ", not " + expectedName() + " by " +
                                   expectedVendor());

    juce::String error;
    // The description belongs to the scan's array, which must outlive this call.
    auto instance = format.createInstanceFromDescription (*ours, sampleRate, blockSize, error);

    // The scan may read the description beside the module without loading it: a bundle whose module
    // cannot load still lists its plug-in, and fails only here.
    if (instance == nullptr)
        return juce::Result::fail (problem.isNotEmpty() ? path + " holds no loadable VST3 plug-in: " + problem
                                                        : "cannot create " + expectedName() + " from " + path +
                                                              (error.isNotEmpty() ? ": " + error : juce::String()));

    // Set only on success, so a failed attempt leaves the caller's pointer as it was.
    result = std::move (instance);
    return juce::Result::ok();
}
