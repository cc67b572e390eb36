// The assistant page's online road against a local HTTPS service (Custom
// provider; the test certificate authority is trusted through SSL_CERT_FILE):
// a plan arrives, an error reply is shown, Cancel, the page closing during a
// request, the 30-second limit, and the key never leaving memory.

#include "RavuzPageRig.h"

#include "assistant/LoopbackReplies.h"
#include "assistant/LoopbackSuite.h"
#include "product/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

namespace
{
using zeltest::chatReply;
using zeltest::LoopbackTLSServer;
using zeltest::mixPlan;
using zeltest::replyWith;
using zeltest::stalled;
using zeltest::RavuzPageRig;

// Drawn afresh by every run. The key is searched for in the shared temporary
// folder, where other programs may hold this file's text (a compiler's
// scratch files, a shell's saved commands, logs); a key written in the source
// would be found there although this process never wrote it.
const juce::String secretKey = "sk-loopback-" + juce::Uuid().toString();

// Sets the page up for the loopback service as a user would: Custom, its
// model and endpoint, then the key, then "Use online AI".
void connect (RavuzPageRig& rig, const LoopbackTLSServer& server, const juce::String& key = secretKey)
{
    rig.selectProvider (5);
    rig.type (rig.editor ("ravuz.model"), "loopback-model");
    rig.type (rig.editor ("ravuz.endpoint"), server.endpoint());
    rig.type (rig.editor ("ravuz.key"), key);
    rig.click (rig.button ("ravuz.useAI"));
    ASSERT_EQ (rig.statusText(), "Ready to ask " + zel::ravuzProviderName (zel::RavuzProvider::Custom)
                                     + " / key not yet verified");
}

void ask (RavuzPageRig& rig, const juce::String& description)
{
    rig.type (rig.editor ("ravuz.prompt"), description);
    rig.click (rig.button ("ravuz.ask"));
}

bool settles (RavuzPageRig& rig, int timeoutMs = 10000)
{
    return probe::pumpUntil ([&rig] { return ! rig.busy() && ! rig.cancel().isVisible(); }, timeoutMs);
}

// What the walk of the temporary folder needs to know of an entry, read
// without following a link: its file system, its kind and its size.
struct FileSystemEntry
{
    dev_t device;
    bool regular;
    off_t bytes;
};

std::optional<FileSystemEntry> fileSystemEntry (const std::string& path)
{
    struct stat info {};
    if (::lstat (path.c_str(), &info) != 0)
        return std::nullopt;
    return FileSystemEntry { info.st_dev, S_ISREG (info.st_mode), info.st_size };
}

bool holdsText (const juce::MemoryBlock& bytes, const juce::String& text)
{
    return bytes.toString().contains (text)
           || juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                      static_cast<int> (bytes.getSize()))
                  .contains (text);
}

class RavuzPageOnline : public zeltest::LoopbackSuite
{
protected:
    // Connects and asks; the service reads the request and never answers.
    void startStalledRequest()
    {
        connect (rig, *server);
        server->setReply (stalled());
        const int before = server->requests();
        ask (rig, "make it warmer");
        ASSERT_TRUE (server->waitForRequests (before + 1, 5000));
    }

    RavuzPageRig rig;
};

TEST_F (RavuzPageOnline, APlanArrivesAndShows)
{
    connect (rig, *server);
    server->setReply (replyWith (chatReply (mixPlan)));
    const int before = server->requests();

    // The reply waits until the page has been seen thinking.
    server->holdReplies (true);
    ask (rig, "make it drier");
    EXPECT_EQ (rig.statusText().upToFirstOccurrenceOf (" / ", false, false), "Thinking");
    EXPECT_FALSE (rig.button ("ravuz.ask").isEnabled());
    EXPECT_FALSE (rig.button ("ravuz.connection").isEnabled());
    server->holdReplies (false);
    ASSERT_TRUE (settles (rig));

    EXPECT_EQ (server->requests(), before + 1);
    const auto request = server->lastRequest();
    EXPECT_EQ (request.header ("Authorization"), "Bearer " + secretKey.toStdString());
    EXPECT_NE (request.body.find ("make it drier"), std::string::npos);

    EXPECT_EQ (rig.statusText(), "Online AI / no web sources returned");
    EXPECT_EQ (rig.detailsText(), "Drier mix.\n\nPROPOSED CHANGES / 1\nGlobal mix   80.00 %\nLess wet.\n\n");
    EXPECT_TRUE (rig.button ("ravuz.apply").isEnabled());
    EXPECT_TRUE (rig.button ("ravuz.ask").isEnabled());
    EXPECT_TRUE (rig.context().endsWith ("\nUser: make it drier\nRavuz: Drier mix.\nQuestion: "));

    rig.click (rig.button ("ravuz.apply"));
    EXPECT_FLOAT_EQ (rig.raw ("mix"), 80.0f);
    rig.snapshot ("ravuz-online-plan");
}

TEST_F (RavuzPageOnline, AnErrorReplyShowsItsSentence)
{
    connect (rig, *server);
    server->setReply (replyWith ("{}", 401));
    ask (rig, "make it drier");
    ASSERT_TRUE (settles (rig));

    EXPECT_EQ (rig.detailsText(), "AI service returned HTTP 401. Check this provider's API key and model permissions.");
    EXPECT_EQ (rig.statusText(), "No changes applied. Retry or use offline suggestions.");
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    rig.snapshot ("ravuz-online-error");
}

TEST_F (RavuzPageOnline, WithoutAKeyNothingIsSent)
{
    connect (rig, *server);
    rig.type (rig.editor ("ravuz.prompt"), "make it drier");
    rig.openSetup();
    rig.type (rig.editor ("ravuz.key"), "  ");
    const int before = server->requests();

    // No button leads back to the main view without a key; the ask itself
    // checks again.
    RavuzPageTestAccess::ask (rig.page());
    probe::pump (100);
    EXPECT_EQ (rig.statusText(), "Online AI needs your API key in API setup. Offline works without one.");
    EXPECT_TRUE (probe::showing (rig.page(), rig.editor ("ravuz.key")));
    EXPECT_FALSE (rig.busy());
    EXPECT_EQ (server->requests(), before);
}

TEST_F (RavuzPageOnline, CancelEndsTheRequestAndTheWorker)
{
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    startStalledRequest();

    // The page's 10 Hz timer counts the seconds; on a busy machine its first
    // tick may come late, and the count then shows the seconds really gone.
    ASSERT_TRUE (probe::pumpUntil ([this] { return rig.statusText().endsWith (" / 30 seconds"); }, 10000))
        << rig.statusText();
    const auto secondsGone = static_cast<int> ((juce::Time::getMillisecondCounterHiRes() - asked) / 1000.0);
    const auto shown = rig.statusText().fromFirstOccurrenceOf ("Thinking / ", false, false).getIntValue();
    EXPECT_EQ (rig.statusText(), "Thinking / " + juce::String (shown) + " / 30 seconds");
    EXPECT_LE (shown, secondsGone);

    EXPECT_TRUE (rig.busy());
    EXPECT_TRUE (rig.cancel().isVisible());
    EXPECT_EQ (rig.cancel().getBounds(), juce::Rectangle<int> (370, 78, 84, 32));
    EXPECT_FALSE (RavuzPageTestAccess::serviceHoldsKey (rig.page()));

    rig.click (rig.cancel());
    EXPECT_FALSE (rig.busy()); // Cancel returns once the worker has ended
    EXPECT_FALSE (rig.cancel().isVisible());
    EXPECT_EQ (rig.statusText(), "Cancelled. Your settings are unchanged.");
    EXPECT_TRUE (rig.button ("ravuz.ask").isEnabled());
    EXPECT_TRUE (server->waitUntilIdle (5000)); // the connection was closed

    // Nothing arrives later.
    probe::pump (300);
    EXPECT_EQ (rig.statusText(), "Cancelled. Your settings are unchanged.");
}

TEST_F (RavuzPageOnline, ClosingThePageDuringARequestEndsCleanly)
{
    startStalledRequest();
    ASSERT_TRUE (rig.busy());

    rig.closePage();
    EXPECT_TRUE (server->waitUntilIdle (5000));
}

TEST_F (RavuzPageOnline, TheThirtySecondLimitCancels)
{
    startStalledRequest();

    RavuzPageTestAccess::rewindRequest (rig.page(), 29500.0);
    RavuzPageTestAccess::tick (rig.page());
    EXPECT_EQ (rig.statusText(), "Thinking / 29 / 30 seconds");
    EXPECT_TRUE (rig.busy());

    RavuzPageTestAccess::rewindRequest (rig.page(), 500.0);
    RavuzPageTestAccess::tick (rig.page());
    EXPECT_EQ (rig.statusText(), "30-second limit reached. Retry or use offline suggestions.");
    EXPECT_FALSE (rig.busy());
    EXPECT_FALSE (rig.cancel().isVisible());
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    EXPECT_TRUE (server->waitUntilIdle (5000));
}

TEST_F (RavuzPageOnline, TheKeyIsNeverWrittenAnywhere)
{
    const auto started = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2.0);
    const zeltest::ScratchFolder scratch;
    const auto& folder = scratch.folder;

    connect (rig, *server);
    server->setReply (replyWith (chatReply (mixPlan)));
    ask (rig, "make it drier");
    ASSERT_TRUE (settles (rig));
    ASSERT_EQ (server->lastRequest().header ("Authorization"), "Bearer " + secretKey.toStdString());
    rig.click (rig.button ("ravuz.apply"));

    // The plug-in state, as a host or the standalone saves it.
    juce::MemoryBlock state;
    rig.processor().getStateInformation (state);
    EXPECT_FALSE (holdsText (state, secretKey));

    // The standalone's settings file, with the state in it as the standalone keeps it.
    juce::PropertiesFile::Options options;
    options.applicationName = "ZelVox+";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    juce::PropertiesFile settings (folder.getChildFile ("ZelVox+.settings"), options);
    settings.setValue ("filterState", state.toBase64Encoding());
    ASSERT_TRUE (settings.saveIfNeeded());

    // A user preset file.
    const auto preset = folder.getChildFile ("After online.zelvox");
    ASSERT_TRUE (rig.processor().saveUserPreset (preset));

    int searched = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
        EXPECT_FALSE (holdsText (bytes, secretKey)) << entry.getFile().getFullPathName();
        ++searched;
    }
    EXPECT_EQ (searched, 2);

    // Nothing written to the temporary folder while the test ran holds it
    // either. Only the folder's own file system is walked: another one mounted
    // below it (a chroot's /proc, say) is never entered, for its files may block
    // a reader for ever. Only regular files are read (a pipe would block too, and
    // a link may lead anywhere), and files that vanish meanwhile are skipped.
    namespace fs = std::filesystem;
    std::error_code error;
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString();
    const auto home = fileSystemEntry (temporary);
    ASSERT_TRUE (home.has_value()) << temporary;
    for (fs::recursive_directory_iterator it (temporary, fs::directory_options::skip_permission_denied, error), end;
         it != end; it.increment (error))
    {
        const auto entry = fileSystemEntry (it->path().string());
        if (! entry || entry->device != home->device)
        {
            it.disable_recursion_pending();
            continue;
        }
        if (! entry->regular || entry->bytes > 16 * 1024 * 1024)
            continue;
        const juce::File file (it->path().string());
        if (file.getLastModificationTime() < started)
            continue;
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes))
        {
            EXPECT_FALSE (holdsText (bytes, secretKey)) << it->path().string();
        }
    }

    // The key stays in its box, in memory, for the rest of the session.
    EXPECT_EQ (rig.editor ("ravuz.key").getText(), secretKey);
    EXPECT_FALSE (RavuzPageTestAccess::serviceHoldsKey (rig.page()));
}

TEST_F (RavuzPageOnline, ItSendsTheBodyOfItsDescriptionConversationAndSettings)
{
    // The page asks with a typed ask; what reaches the service is, byte for byte,
    // the body the text form of the request writes (whose bytes the request
    // tests pin), also once the conversation has a turn.
    connect (rig, *server);
    server->setReply (replyWith (chatReply (mixPlan)));
    const zel::RavuzProviderConfig config { zel::RavuzProvider::Custom, "loopback-model", server->endpoint() };
    for (const juce::String description : { "make it drier", "now warmer, \"quoted\" \\ and\ttabbed" })
    {
        SCOPED_TRACE (description);
        const auto expected = zel::ravuzRequest (description, rig.context(), rig.page().currentSettings(),
                                                 rig.research().getToggleState(), config);
        ASSERT_TRUE (expected.isNotEmpty());
        ask (rig, description);
        ASSERT_TRUE (settles (rig));
        EXPECT_EQ (server->lastRequest().body, expected.toStdString());
    }
    EXPECT_TRUE (rig.context().contains ("\nUser: make it drier\n"));
}

TEST_F (RavuzPageOnline, ASongKeyChangeNeedsAKeyAndScaleInTheDescription)
{
    const std::string scalePlan
        = R"({"summary":"Minor scale.","question":"","changes":[{"id":"tune.scale","value":2,"reason":"Minor."}]})";
    const juce::String refused = "Ravuz tried to change the song key without an explicit key and scale. No changes applied.";
    connect (rig, *server);

    const struct
    {
        const char* description;
        bool allowed;
    } cases[] {
        { "an E minor ballad", true },
        { "make it warmer", false }, // E minor is in the conversation now, which authorises nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        server->setReply (replyWith (chatReply (scalePlan)));
        ask (rig, c.description);
        ASSERT_TRUE (settles (rig));
        if (c.allowed)
        {
            EXPECT_TRUE (rig.detailsText().startsWith ("Minor scale.\n\nPROPOSED CHANGES / 1\n")) << rig.detailsText();
            EXPECT_TRUE (rig.button ("ravuz.apply").isEnabled());
        }
        else
        {
            EXPECT_EQ (rig.detailsText(), refused);
            EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
        }
    }
}

// The real limit: the page's 30 seconds race the transport's own deadline, so
// either sentence may end the request; both leave the settings alone.
TEST (RavuzPageOnlineDeadline, AStalledServiceEndsAtThirtySeconds)
{
    ASSERT_TRUE (zeltest::loopbackCertificatesReady());
    LoopbackTLSServer silent (60.0);
    ASSERT_TRUE (silent.running());
    silent.setReply (stalled());

    RavuzPageRig rig;
    connect (rig, silent);
    ask (rig, "make it warmer");
    ASSERT_TRUE (silent.waitForRequests (1, 5000));

    ASSERT_TRUE (settles (rig, 40000));
    const auto status = rig.statusText();
    EXPECT_TRUE (status == "30-second limit reached. Retry or use offline suggestions."
                 || status == "No changes applied. Retry or use offline suggestions.")
        << status;
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
}

} // namespace
