#pragma once

// Command line of ZelRender: what to render and how. Parsing checks every
// parameter assignment against the parameter table, so a typo in an id or a value
// outside a range stops the render instead of silently doing something else.

#include <optional>
#include <string>
#include <vector>

namespace zelrender
{

// One parameter value in the parameter's own units (dB, ms, %, choice index, 0/1).
struct Assignment
{
    std::string id;
    float value = 0.0f;
};

// A note-on or note-off at a sample position of the input (channel 1).
struct Note
{
    long position = 0;
    int note = 60;
    bool on = true;
    int velocity = 100;
};

struct Options
{
    std::string inputPath, outputPath;
    std::vector<Assignment> parameters;
    std::vector<Note> notes;
    int block = 512;
    std::optional<double> tempoBpm;
    bool compensate = false; // drop the latency so output lines up with input
    int bits = 32;
    bool listParameters = false;
    bool help = false;
};

// Fills `options` from the arguments after the program name. On failure returns
// false with a full-sentence message in `error`.
bool parse (const std::vector<std::string>& arguments, Options& options, std::string& error);

// Checks and converts "id=value" against the parameter table.
bool parseAssignment (const std::string& text, Assignment& assignment, std::string& error);

// Checks and converts "position:note:on|off[:velocity]".
bool parseNote (const std::string& text, Note& note, std::string& error);

std::string usage();

// Every parameter with its kind, range, default and unit, one per line.
std::string parameterList();

} // namespace zelrender
