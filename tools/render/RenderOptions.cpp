/*
 * Turns the render tool's command-line arguments into Options. Known flags and valued options are
 * matched first, any other argument starting with "--" is an error, an argument holding '='
 * becomes a parameter assignment checked against the parameter table, and the rest are file paths.
 * Exactly two paths are required unless help or the parameter list is asked for. Each parse
 * function returns false at the first bad input with a message in error, leaving whatever it has
 * already filled in place. usage and parameterList build the help text and the table listing.
 */
#include "RenderOptions.h"

#include "Parameters/ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zelrender
{

namespace
{
std::string number (double value)
{
    // %g keeps six significant digits, so 0.45 x 48000 prints as "21600" and 1e6 as "1e+06".
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

std::string quoted (const std::string& text) { return "\"" + text + "\""; }

// The whole text must be one finite number.
bool toNumber (const std::string& text, double& value)
{
    // An empty text would otherwise make strtod report zero with end at the start, which equals
    // the end of an empty string and would pass.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod skips leading spaces but may stop early, so "12abc" and "12 " fail the end check.
    // "inf" and "nan" parse but are rejected by isfinite.
    value = std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite (value);
}

bool toWhole (const std::string& text, long& value)
{
    double d = 0.0;
    // Anything toNumber accepts counts if it has no fraction, so "1e3" gives 1000 and "2.0" gives
    // 2, while "2.5" fails. Magnitudes above 1e12 are refused.
    if (! toNumber (text, d) || d != std::floor (d) || std::abs (d) > 1.0e12)
        return false;
    value = static_cast<long> (d);
    return true;
}

const zel::ParameterSpec* findSpec (const std::string& id)
{
    // Linear search returning the first spec whose id matches exactly, or null when none does.
    for (const auto& spec : zel::parameterSpecs)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

std::vector<std::string> choiceLabels (const zel::ParameterSpec& spec)
{
    std::vector<std::string> labels;
    // The choices text is '|'-separated, and a label's position is its value: "Clean|Tube" gives 0
    // for Clean and 1 for Tube.
    std::stringstream stream (spec.choices);
    std::string label;
    while (std::getline (stream, label, '|'))
        labels.push_back (label);
    return labels;
}

std::string rangeText (const zel::ParameterSpec& spec)
{
    std::string text = number (spec.minimum) + " to " + number (spec.maximum);
    // The unit is appended only when it is non-empty.
    if (spec.unit[0] != '\0')
        text += std::string (" ") + spec.unit;
    return text;
}

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream (text);
    std::string part;
    while (std::getline (stream, part, separator))
        parts.push_back (part);
    // getline drops a trailing empty piece, so it is added back here. "480:60:on:" then has four
    // parts with an empty last one, which toWhole rejects instead of being read as three parts. An
    // empty text gives no parts.
    if (! text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}
} // namespace

bool parseAssignment (const std::string& text, Assignment& assignment, std::string& error)
{
    const auto equals = text.find ('=');
    // A leading '=' would leave an empty id. The split is at the first '=', so the value may
    // itself contain '='.
    if (equals == std::string::npos || equals == 0)
    {
        error = "The argument " + quoted (text) + " is not a parameter assignment of the form id=value.";
        return false;
    }

    const std::string id = text.substr (0, equals);
    const std::string valueText = text.substr (equals + 1);
    const auto* spec = findSpec (id);
    if (spec == nullptr)
    {
        error = "Unknown parameter " + quoted (id) + "; ZelRender --list shows every parameter id.";
        return false;
    }

    double value = 0.0;
    // Numbers are tried before labels, so a choice can also be given by its index, and a label
    // that reads as a number is taken as that number.
    bool parsed = toNumber (valueText, value);

    if (! parsed && spec->kind == zel::ParameterKind::Choice)
    {
        const auto labels = choiceLabels (*spec);
        // There is no break, so if a label appears twice, the later index wins.
        for (size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == valueText)
            {
                value = static_cast<double> (i);
                parsed = true;
            }
    }
    if (! parsed && spec->kind == zel::ParameterKind::Bool && (valueText == "on" || valueText == "off"))
    {
        value = valueText == "on" ? 1.0 : 0.0;
        parsed = true;
    }
    if (! parsed)
    {
        error = "The value " + quoted (valueText) + " of " + quoted (id) + " is not a number.";
        return false;
    }

    // The range check also applies to a choice index or an on/off value, so an out-of-range index
    // fails here.
    if (value < spec->minimum || value > spec->maximum)
    {
        error = "The value " + number (value) + " of " + quoted (id) + " is outside its range " + rangeText (*spec) + ".";
        return false;
    }
    // Bool, choice and int parameters need whole values. For example, 0.5 for a bool is inside 0
    // to 1 but is rejected here.
    if (spec->kind != zel::ParameterKind::Float && value != std::floor (value))
    {
        error = "The value " + number (value) + " of " + quoted (id) + " must be a whole number"
              + (spec->kind == zel::ParameterKind::Bool ? " (0 or 1)." : ".");
        return false;
    }

    assignment.id = id;
    assignment.value = static_cast<float> (value);
    return true;
}

bool parseNote (const std::string& text, Note& note, std::string& error)
{
    const auto parts = split (text, ':');
    // Velocity defaults to 100 when the optional fourth part is missing.
    long position = 0, number = 0, velocity = 100;

    // The part count is checked before parts[2] is read, and the short-circuit keeps the index in
    // range. "480:60:on" gives position 480, note 60, on, velocity 100.
    const bool shapeOk = (parts.size() == 3 || parts.size() == 4) && (parts[2] == "on" || parts[2] == "off");
    if (! shapeOk || ! toWhole (parts[0], position) || ! toWhole (parts[1], number)
        || (parts.size() == 4 && ! toWhole (parts[3], velocity)))
    {
        error = "The note " + quoted (text) + " is not of the form position:note:on|off[:velocity].";
        return false;
    }
    if (position < 0)
    {
        error = "The note " + quoted (text) + " has a negative sample position.";
        return false;
    }
    if (number < 0 || number > 127)
    {
        error = "The note " + quoted (text) + " has a note number outside 0 to 127.";
        return false;
    }
    if (velocity < 1 || velocity > 127)
    {
        error = "The note " + quoted (text) + " has a velocity outside 1 to 127.";
        return false;
    }

    note.position = position;
    note.note = static_cast<int> (number);
    note.on = parts[2] == "on";
    note.velocity = static_cast<int> (velocity);
    return true;
}

bool parse (const std::vector<std::string>& arguments, Options& options, std::string& error)
{
    std::vector<std::string> files;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        auto next = [&] (std::string& value)
        {
            // The error names the option, such as "--block", when it is the last argument.
            if (i + 1 >= arguments.size())
            {
                error = "The option " + argument + " needs a value.";
                return false;
            }
            // Advancing i here consumes the value, so the loop does not read it again as an
            // argument. A value that starts with "--" is still taken as the value.
            value = arguments[++i];
            return true;
        };
        std::string value;

        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--list")
            options.listParameters = true;
        else if (argument == "--compensate")
            options.compensate = true;
        else if (argument == "--block")
        {
            long block = 0;
            if (! next (value))
                return false;
            if (! toWhole (value, block) || block < 1 || block > 65536)
            {
                error = "The block size " + quoted (value) + " is not a whole number from 1 to 65536.";
                return false;
            }
            options.block = static_cast<int> (block);
        }
        else if (argument == "--tempo")
        {
            double bpm = 0.0;
            if (! next (value))
                return false;
            if (! toNumber (value, bpm) || bpm < 20.0 || bpm > 400.0)
            {
                error = "The tempo " + quoted (value) + " is not a number of beats per minute from 20 to 400.";
                return false;
            }
            options.tempoBpm = bpm;
        }
        else if (argument == "--bits")
        {
            long bits = 0;
            if (! next (value))
                return false;
            if (! toWhole (value, bits) || (bits != 16 && bits != 24 && bits != 32))
            {
                error = "The bit depth " + quoted (value) + " is not 16, 24 or 32.";
                return false;
            }
            options.bits = static_cast<int> (bits);
        }
        else if (argument == "--note")
        {
            Note note;
            if (! next (value) || ! parseNote (value, note, error))
                return false;
            options.notes.push_back (note);
        }
        else if (argument.rfind ("--", 0) == 0)
        {
            error = "Unknown option " + argument + "; ZelRender --help shows the options.";
            return false;
        }
        else if (argument.find ('=') != std::string::npos)
        {
            Assignment assignment;
            if (! parseAssignment (argument, assignment, error))
                return false;
            options.parameters.push_back (assignment);
        }
        else
            files.push_back (argument);
    }

    // With help or list set, the file count is not checked. Bad options or assignments earlier in
    // the arguments still fail.
    if (options.help || options.listParameters)
        return true;
    if (files.size() != 2)
    {
        // The message reports how many paths were given, such as 1 or 3.
        error = "Give exactly one input and one output WAV file (" + std::to_string (files.size()) + " given); ZelRender --help shows the usage.";
        return false;
    }
    options.inputPath = files[0];
    options.outputPath = files[1];
    return true;
}

std::string usage()
{
    return "Usage: ZelRender input.wav output.wav [id=value ...] [options]\n"
           "Runs a WAV file (mono or stereo) through the whole ZelVox+ processor as a host\n"
           "would and writes the result. Prints the latency the processor reports.\n"
           "\n"
           "  id=value                 a parameter in its own units, e.g. comp.enabled=1\n"
           "                           mix=50 drive.style=Tube (see --list)\n"
           "  --note POS:NOTE:on|off[:VEL]  MIDI note at an input sample position\n"
           "  --block N                host block size (default 512)\n"
           "  --tempo BPM              host tempo (default: none, the processor uses 120)\n"
           "  --compensate             feed the latency's worth of silence after the input\n"
           "                           and drop the first latency samples of output, so the\n"
           "                           output lines up with the input\n"
           "  --bits 16|24|32          output sample format (default 32, floating point)\n"
           "  --list                   list every parameter with its range and default\n"
           "\n"
           "Exit status: 0 rendered, 1 file could not be read or written, 2 bad arguments.\n";
}

std::string parameterList()
{
    // The array is indexed by the kind's integer value, so its order has to follow the
    // enumeration's order.
    static const char* kinds[] = { "float", "bool", "choice", "int" };
    std::string list;
    for (const auto& spec : zel::parameterSpecs)
    {
        list += std::string (spec.id) + "  " + kinds[static_cast<int> (spec.kind)] + "  " + rangeText (spec)
              + "  default " + number (spec.initial);
        // Only choice parameters list their labels, in the raw '|'-separated form.
        if (spec.kind == zel::ParameterKind::Choice)
            list += std::string ("  [") + spec.choices + "]";
        list += "\n";
    }
    return list;
}

} // namespace zelrender
