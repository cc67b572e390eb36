#pragma once

// A folder of scratch files for one test, created atomically under the
// temporary directory and removed with everything in it.

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <stdlib.h>
#include <string>

namespace zeltest
{

// A directory of scratch files, removed with everything in it.
struct ScratchFolder
{
    // mkdtemp picks and creates the folder in one step, so test processes
    // running side by side never share (and delete) each other's folder.
    ScratchFolder() : folder (makeUniqueFolder()) {}
    ~ScratchFolder() { folder.deleteRecursively (false); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    juce::File write (const char* name, const std::string& bytes) const
    {
        auto f = file (name);
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }

    juce::File folder;

private:
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("zelvox-test-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            throw std::runtime_error ("cannot create a scratch folder");
        return juce::File (pattern);
    }
};

} // namespace zeltest
