#pragma once

#include <juce_core/juce_core.h>

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <functional>

// Readers for CLI11 options that take a value whole or refuse it with a message of ours, which the
// parse then reports as it stands.
namespace OptionValues
{
using Store = std::function<void (const juce::String&)>;

[[noreturn]] inline void refuse (const juce::String& message)
{
    throw CLI::ValidationError (message.toStdString());
}

// A whole number when step is set, and then a multiple of it. Whole-string parses: "44100x", "" and
// "1e999" are refused rather than read in part.
template <typename Number>
Store number (const char* option, Number& target, double low, double high, double step, const char* rule)
{
    return [=, &target] (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        char* end = nullptr;
        const auto value =
            step > 0 ? static_cast<double> (std::strtoll (utf8.c_str(), &end, 10)) : std::strtod (utf8.c_str(), &end);
        if (utf8.empty() || *end != '\0' || !std::isfinite (value) || value < low || value > high ||
            (step > 0 && std::fmod (value, step) != 0))
            refuse (juce::String (option) + " must be " + rule + ", not \"" + text + "\"");
        target = static_cast<Number> (value);
    };
}

// A file name or "-" for a stream; given extensions (".wav, .flac or .ogg"), a name must end in one.
inline Store fileName (const char* option, const char* stream, juce::String& target, juce::String extensions = {})
{
    return [=, &target] (const juce::String& text)
    {
        const auto extension = text.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf (".", true, false);
        if (text.isEmpty())
            refuse (juce::String (option) + " needs a file name, or - for " + stream);
        if (text != "-" && extensions.isNotEmpty() &&
            !juce::StringArray::fromTokens (extensions.replace (" or ", ", "), ", ", "").contains (extension, true))
            refuse (juce::String (option) + " " + text + ": the name must end in " + extensions + " (or be - for " +
                    stream + ")");
        target = text;
    };
}
} // namespace OptionValues
