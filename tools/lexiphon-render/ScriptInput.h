#pragma once

#include "MidiScript.h"
#include "RenderOptions.h"

// Reads what the options ask to play (--text, --text-file or --midi, from a file or standard
// input) into a script.
class ScriptInput
{
public:
    // Returns the exit status, 0 when the script is ready, having said what went wrong.
    static int load (const RenderOptions& options, MidiScript& script);
};
