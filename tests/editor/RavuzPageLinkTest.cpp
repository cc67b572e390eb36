// Links on the assistant page start the desktop's launcher with the address as
// its one argument, never through a shell. A recording "xdg-open" put first on
// PATH writes the arguments it was given.

#include "RavuzPageRig.h"

#include "product/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
using zeltest::RavuzPageRig;

class RecordingLauncher
{
public:
    // `pause` is how long each launch runs (in whole seconds, as sleep takes them).
    explicit RecordingLauncher (int pause = 0)
    {
        const auto script = folder.getChildFile ("xdg-open");
        // Every argument, each ended by a NUL, in a file of its own per launch.
        script.replaceWithText ("#!/bin/sh\nsleep " + juce::String (pause) + "\nprintf '%s\\0' \"$@\" > \"" + folder.getFullPathName()
                                + "/launch.$$.tmp\"\nmv \"" + folder.getFullPathName() + "/launch.$$.tmp\" \""
                                + folder.getFullPathName() + "/launch.$$\"\n",
                                false, false, "\n");
        script.setExecutePermission (true);

        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    ~RecordingLauncher()
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
    }

    // The argument lists of every finished launch so far.
    std::vector<std::vector<std::string>> launches() const
    {
        std::vector<std::vector<std::string>> result;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "launch.*"))
        {
            if (file.getFileExtension() == ".tmp")
                continue;
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            std::vector<std::string> arguments;
            const auto* data = static_cast<const char*> (bytes.getData());
            size_t start = 0;
            for (size_t i = 0; i < bytes.getSize(); ++i)
                if (data[i] == 0)
                {
                    arguments.emplace_back (data + start, i - start);
                    start = i + 1;
                }
            result.push_back (arguments);
            file.deleteFile();
        }
        return result;
    }

    zeltest::ScratchFolder scratch;
    const juce::File& folder = scratch.folder;

private:
    juce::String oldPath;
};

// Children of this process that have ended but were never reaped.
int zombieChildren()
{
    namespace fs = std::filesystem;
    const auto self = std::to_string (::getpid());
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator ("/proc", error))
    {
        std::ifstream stat (entry.path() / "stat");
        std::string line;
        if (! std::getline (stat, line))
            continue;
        // "pid (command) state ppid ...": the command may hold spaces and brackets.
        const auto close = line.rfind (')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest (line.substr (close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (state == "Z" && parent == self)
            ++count;
    }
    return count;
}

TEST (RavuzPageLinks, ClickingALinkStartsTheLauncherWithTheAddressAsOneArgument)
{
    RecordingLauncher launcher;
    RavuzPageRig rig;

    // The key page, from the setup view.
    rig.click (rig.keyLink());
    std::vector<std::vector<std::string>> launches;
    using Arguments = std::vector<std::string>;
    ASSERT_TRUE (probe::pumpUntil ([&] { launches = launcher.launches(); return ! launches.empty(); }));
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], Arguments { zel::ravuzKeyURL (zel::RavuzProvider::OpenAI).toStdString() });

    // A source whose address a shell would split, or run as a command (the
    // plan check drops such addresses; the launcher must not depend on that).
    const auto marker = launcher.folder.getChildFile ("ran");
    const juce::String address = "https://mix.example/a$(touch " + marker.getFullPathName() + ")';x;'&b=1*c#d";
    rig.click (rig.button ("ravuz.offline"));
    zel::RavuzPlan plan;
    plan.summary = "Sourced.";
    plan.sources.push_back ({ "Tricky", address });
    plan.sources.push_back ({ "Plain", "https://plain.example/vocals" });
    rig.showPlan (plan);
    ASSERT_TRUE (rig.link (0).isShowing());

    rig.click (rig.link (0));
    ASSERT_TRUE (probe::pumpUntil ([&] { launches = launcher.launches(); return ! launches.empty(); }));
    ASSERT_EQ (launches.size(), 1u);
    EXPECT_EQ (launches[0], Arguments { address.toStdString() });
    EXPECT_FALSE (marker.exists());

    rig.click (rig.link (1));
    ASSERT_TRUE (probe::pumpUntil ([&] { launches = launcher.launches(); return ! launches.empty(); }));
    EXPECT_EQ (launches[0], Arguments { "https://plain.example/vocals" });

    // The page's timer reaps the launchers once they have ended.
    EXPECT_TRUE (probe::pumpUntil ([&] { return RavuzPageTestAccess::launchersRunning (rig.page()) == 0; }));
}

TEST (RavuzPageLinks, OnlyWebAddressesAreOpened)
{
    RecordingLauncher launcher;
    LinkLauncher opener;
    EXPECT_FALSE (opener.open ("file:///etc/passwd"));
    EXPECT_FALSE (opener.open ("--help"));
    EXPECT_EQ (opener.running(), 0);
    EXPECT_TRUE (opener.open ("https://plain.example/"));
    EXPECT_TRUE (probe::pumpUntil ([&] { return ! launcher.launches().empty(); }));
}

TEST (RavuzPageLinks, EndedLaunchersAreReapedNeverLeftAsZombies)
{
    ASSERT_EQ (zombieChildren(), 0);
    {
        RecordingLauncher launcher;
        LinkLauncher opener;
        ASSERT_TRUE (opener.open ("https://plain.example/a"));
        ASSERT_TRUE (probe::pumpUntil ([&] { return ! launcher.launches().empty(); }));
        EXPECT_TRUE (probe::pumpUntil ([&] { opener.reap(); return opener.running() == 0; }));
        EXPECT_EQ (zombieChildren(), 0);
    }

    // A launcher still running when the page goes is left to finish, then reaped.
    RecordingLauncher slow (1);
    {
        LinkLauncher opener;
        ASSERT_TRUE (opener.open ("https://plain.example/b"));
    }
    EXPECT_TRUE (probe::pumpUntil ([&] { return ! slow.launches().empty(); }));
    EXPECT_TRUE (probe::pumpUntil ([] { return zombieChildren() == 0; }));
}

} // namespace
