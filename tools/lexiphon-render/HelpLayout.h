#pragma once

#include <juce_core/juce_core.h>

#include <CLI/CLI.hpp>

#include <map>

// CLI11's help with our usage text, names spelled "-o, --out", one blank line between groups, and a
// paragraph of notes under any group that has them.
class HelpLayout : public CLI::Formatter
{
public:
    explicit HelpLayout (juce::String usageText)
        : usage (usageText.toStdString())
    {
        column_width (20);
    }

    std::string make_usage (const CLI::App*, std::string) const override { return usage; }

    std::string make_option_name (const CLI::Option* option, bool) const override
    {
        return juce::String (option->get_name (false, true)).replace (",", ", ").toStdString();
    }

    // Without the library's blank line before each group: it already puts one between them.
    std::string make_group (std::string group, bool positional, std::vector<const CLI::Option*> options) const override
    {
        const auto text = CLI::Formatter::make_group (group, positional, options).substr (1);
        const auto note = notes.find (group);
        return note == notes.end() ? text : text + "\n  " + note->second.replace ("\n", "\n  ").toStdString() + "\n";
    }

    std::map<std::string, juce::String> notes; // by group

private:
    std::string usage;
};
