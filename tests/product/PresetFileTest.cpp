#include "StateTestKit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace zeltest;

namespace
{
constexpr std::size_t limit = 1048576;

std::string fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}
} // namespace

// A preset file is the state document as an XML text file with a declaration.
TEST_F (ProcessorFixture, PresetFileHoldsTheStateDocumentAsText)
{
    ScratchFolder scratch;
    processor->setCurrentProgram (9);
    setValue (*processor, "tune.scale", 3.0f);

    const auto file = scratch.file ("My Vocal.zelvox");
    ASSERT_TRUE (processor->saveUserPreset (file));

    const auto text = fileText (file);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_LT (text.size(), 64u * 1024u);

    const auto fromFile = juce::parseXML (file);
    const auto fromState = juce::parseXML (juce::String::fromUTF8 (stateTextOf (*processor).c_str()));
    ASSERT_NE (fromFile, nullptr);
    ASSERT_NE (fromState, nullptr);
    EXPECT_TRUE (fromFile->isEquivalentTo (fromState.get(), false));
    EXPECT_EQ (fromFile->getAttributeName (0), "factoryProgram");
    EXPECT_EQ (fromFile->getAttributeName (1), "brand");
    EXPECT_EQ (fromFile->getNumChildElements(), static_cast<int> (zel::ParameterCount));

    // Saving again replaces the file.
    processor->setCurrentProgram (1);
    ASSERT_TRUE (processor->saveUserPreset (file));
    EXPECT_EQ (juce::parseXML (file)->getIntAttribute ("factoryProgram"), 1);
}

TEST_F (ProcessorFixture, PresetFileSaveReportsFailure)
{
    ScratchFolder scratch;
    EXPECT_FALSE (processor->saveUserPreset (scratch.file ("missing folder").getChildFile ("x.zelvox")));
    EXPECT_FALSE (processor->saveUserPreset (scratch.folder));
}

class PresetFileRoundTrip : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

// Every factory preset, with a song key and extra values, survives a preset
// file into a fresh processor exactly, with its program.
TEST_P (PresetFileRoundTrip, FreshProcessorReproducesEveryValueAndTheProgram)
{
    ScratchFolder scratch;
    moveAwayFromDefaults (*processor, GetParam());
    const auto expected = snapshot (*processor);
    const auto file = scratch.file ("round trip.zelvox");
    ASSERT_TRUE (processor->saveUserPreset (file));

    auto fresh = std::make_unique<ZelVoxProcessor>();
    ASSERT_TRUE (fresh->loadUserPreset (file));

    const auto restored = snapshot (*fresh);
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ (restored[i], expected[i]) << idOf (i);
    EXPECT_EQ (fresh->getCurrentProgram(), GetParam());
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, PresetFileRoundTrip, ::testing::Range (0, 12));

// Files are read as bounded text from regular files only: special files and
// links to them are refused without reading, oversized files after at most one
// byte beyond the limit. A refused file changes nothing.
TEST_F (ProcessorFixture, StateRestoreFileRefusesWhatIsNotABoundedRegularFile)
{
    ScratchFolder scratch;
    moveAwayFromDefaults (*processor, 4);
    const auto before = snapshot (*processor);
    const std::string good = documentWith ({ { "mix", "33" } }, "factoryProgram=\"10\"");

    const auto overLimit = scratch.write ("over.zelvox", good + std::string (limit + 1 - good.size(), ' '));
    const auto toDevZero = scratch.file ("zero.zelvox");
    ASSERT_TRUE (toDevZero.getFullPathName().isNotEmpty());
    ASSERT_EQ (::symlink ("/dev/zero", toDevZero.getFullPathName().toRawUTF8()), 0);
    const auto toNowhere = scratch.file ("dangling.zelvox");
    ASSERT_EQ (::symlink (scratch.file ("gone").getFullPathName().toRawUTF8(), toNowhere.getFullPathName().toRawUTF8()), 0);
    const auto pipe = scratch.file ("pipe.zelvox");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = scratch.file ("folder.zelvox");
    ASSERT_TRUE (folder.createDirectory());
    const auto empty = scratch.write ("empty.zelvox", "");

    for (const auto& file : { overLimit, toDevZero, toNowhere, pipe, folder, empty, juce::File ("/dev/zero"),
                              scratch.file ("missing.zelvox") })
    {
        ChangeRecorder recorder (*processor);
        EXPECT_FALSE (processor->loadUserPreset (file)) << file.getFullPathName();
        EXPECT_EQ (snapshot (*processor), before) << file.getFullPathName();
        EXPECT_EQ (processor->getCurrentProgram(), 4);
        EXPECT_TRUE (recorder.changes.empty());
    }

    // Exactly at the limit is read; so is a link to a regular file, and a file
    // that starts with a UTF-8 byte-order mark.
    const auto atLimit = scratch.write ("limit.zelvox", good + std::string (limit - good.size(), '\n'));
    ASSERT_EQ (atLimit.getSize(), static_cast<juce::int64> (limit));
    const auto link = scratch.file ("link.zelvox");
    ASSERT_EQ (::symlink (atLimit.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto marked = scratch.write ("marked.zelvox", "\xEF\xBB\xBF" + good);

    for (const auto& file : { atLimit, link, marked })
    {
        moveAwayFromDefaults (*processor, 4);
        EXPECT_TRUE (processor->loadUserPreset (file)) << file.getFullPathName();
        EXPECT_EQ (valueOf (*processor, "mix"), 33.0f);
        EXPECT_EQ (valueOf (*processor, "tune.key"), 0.0f);
        EXPECT_EQ (processor->getCurrentProgram(), 10);
    }
}
