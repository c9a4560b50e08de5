/*
 * Has the editor's picture captured, encodes it as a PNG into the target and commits it, stopping
 * at the first step that fails with a message and a failing exit status.
 */
#include "EditorPicture.h"

#include "Console.h"
#include "EditorSnapshot.h"

EditorPicture::EditorPicture (juce::AudioPluginInstance& pluginToShow, const RenderOptions& optionsToUse)
    : plugin (pluginToShow)
    , options (optionsToUse)
{
}

int EditorPicture::run (OutputFile& target)
{
    juce::Image picture;

    if (auto captured = EditorSnapshot::capture (plugin, options.selectedLetter, picture); captured.failed())
        return Console::fail (captured);

    {
        // The inner block destroys the stream before commit() is called below.
        auto stream = target.createStream();

        if (!juce::PNGImageFormat().writeImageToStream (picture, *stream))
        {
            // The encoder only says that it failed, so an error recorded by the target is
            // preferred as the more exact reason.
            const auto written = target.checkWrites();
            return Console::fail (written.failed() ? written
                                                   : juce::Result::fail ("cannot write " + target.describe() +
                                                                         ": the PNG encoder failed"));
        }
    }

    if (auto committed = target.commit(); committed.failed())
        return Console::fail (committed);

    if (!options.quiet)
        std::fprintf (Console::summaryStream (options), "wrote %s: %d x %d\n", target.describe().toRawUTF8(),
            picture.getWidth(), picture.getHeight());

    return 0;
}
