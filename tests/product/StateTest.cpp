/*
 * Tests how the processor saves and restores its state. It checks the wrapped XML document it
 * writes, exact round trips into a fresh processor, and a table of documents that are applied or
 * refused both as host state blocks and as preset files. It also covers malformed wrapper blocks,
 * one direct change per parameter on load, and random damage. The fixture tests compare full value
 * snapshots taken before and after each load. The last three tests call the statetext helpers
 * directly: the XML text check, decimal and integer reading, and block unwrapping.
 */
#include "StateTestKit.h"
#include "State/StateText.h"
#include "Presets/FactoryPresets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace zeltest;

namespace
{
// Size limit for a whole state block, header and trailing zero included: 2^20 bytes, so 1048576
// bytes are read and 1048577 are ignored.
constexpr std::size_t limit = 1048576;

// Builds a root with depth - 1 nested "<a>" elements, so the element depth equals `depth`; for
// example, nested (3) gives "<ZelVoxState><a><a></a></a></ZelVoxState>".
std::string nested (int depth)
{
    std::string text = "<ZelVoxState>";
    for (int i = 1; i < depth; ++i)
        text += "<a>";
    for (int i = 1; i < depth; ++i)
        text += "</a>";
    return text + "</ZelVoxState>";
}
} // namespace

//==============================================================================
// The document: root "ZelVoxState" with "factoryProgram" then "brand", one
// "PARAM" per parameter, in the framework's state-block wrapper.
TEST_F (ProcessorFixture, StateBlockHoldsTheDocumentInTheFrameworkWrapper)
{
    processor->setCurrentProgram (9);
    setValue (*processor, "tune.key", 4.0f);
    const auto values = snapshot (*processor);

    // The 3 MiB zero-filled block would push the size past the 64 KiB check below if the state
    // were appended to it.
    juce::MemoryBlock block (3 * limit, true); // previous content is replaced, not extended
    processor->getStateInformation (block);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_LT (size, 64u * 1024u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Bytes 4 to 7 hold the text length as an unsigned 32-bit little-endian number, the same
    // layout wrapStateBlock writes.
    const auto length = static_cast<size_t> (bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24));
    // The block is 8 header bytes, the text, and one terminating zero, so a 1000-byte document
    // gives a 1009-byte block.
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "single line";
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    // rfind with start position 0 can only match at offset 0, so this is a starts-with check on
    // the declaration, the space after it, and the root's two attributes in order.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                           "<ZelVoxState factoryProgram=\"9\" brand=\"Vandrel Co: Project Ombrix\">", 0), 0u)
        << text.substr (0, 120);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZelVoxState");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "factoryProgram");
    EXPECT_EQ (xml->getAttributeName (1), "brand");
    EXPECT_EQ (xml->getIntAttribute ("factoryProgram"), 9);
    EXPECT_EQ (xml->getStringAttribute ("brand"), "Vandrel Co: Project Ombrix");

    // Known ids, no duplicates, and a count equal to ParameterCount together prove that every
    // parameter is written exactly once.
    std::set<std::string> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id").toStdString();
        const int row = rowOf (id);
        ASSERT_GE (row, 0) << id;
        EXPECT_TRUE (ids.insert (id).second) << id;
        double value = 0.0;
        ASSERT_TRUE (zel::statetext::parseDecimal (child->getStringAttribute ("value").toStdString(), value)) << id;
        // The written decimal must read back to the exact float the parameter holds, not just a
        // close one.
        EXPECT_EQ (static_cast<float> (value), values[static_cast<size_t> (row)]) << id;
    }
    EXPECT_EQ (ids.size(), static_cast<size_t> (zel::ParameterCount));

    // The program and the maker's line live on the saved copy only.
    EXPECT_FALSE (processor->parameters.state.hasProperty ("factoryProgram"));
    EXPECT_FALSE (processor->parameters.state.hasProperty ("brand"));
}

//==============================================================================
class StateRoundTrip : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

// Every factory preset, with a song key and a few extra values, survives a
// state block into a fresh processor exactly, with its program.
TEST_P (StateRoundTrip, FreshProcessorReproducesEveryValueAndTheProgram)
{
    // Starts from factory program GetParam(), then sets a key, scale, mask and a few other values
    // on top of it.
    moveAwayFromDefaults (*processor, GetParam());
    const auto expected = snapshot (*processor);
    const auto block = stateBlockOf (*processor);

    auto fresh = std::make_unique<ZelVoxProcessor>();
    setStateBlock (*fresh, block);

    const auto restored = snapshot (*fresh);
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ (restored[i], expected[i]) << idOf (i);
    EXPECT_EQ (fresh->getCurrentProgram(), GetParam());
    // Saving again from the restored processor must give a byte-identical block, so both save and
    // restore lose nothing.
    EXPECT_EQ (stateBlockOf (*fresh), block);
}

// Programs 0 to 11, the same range the program clamp cases below expect.
INSTANTIATE_TEST_SUITE_P (EveryPreset, StateRoundTrip, ::testing::Range (0, 12));

//==============================================================================
// Restore cases: each document is tried as a host state block and as a preset
// file on a processor moved well away from its defaults. A refused document
// changes nothing at all; an applied one leaves exactly the defaults plus the
// listed values (the song key returns to its default too).
namespace
{
enum class Outcome
{
    Refused,
    Applied
};

// The listed values are what the case sets; expectOutcome passes each one through heldValue, so
// the expected number is clamped and snapped the way the parameter holds it. The expected program
// defaults to 0.
struct RestoreCase
{
    const char* name;
    std::string text;
    Outcome outcome;
    std::vector<std::pair<const char*, float>> values = {};
    int program = 0;
};

std::vector<RestoreCase> restoreCases()
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string hugeNesting = "<ZelVoxState>";
    for (int i = 0; i < 100000; ++i)
        hugeNesting += "<a>";

    // The explicit zero byte splits the literal, so the length is taken from sizeof minus the
    // final terminator. Building the string from the plain pointer would stop at the embedded
    // zero.
    static const char zeroInside[] = "<ZelVoxState>\0<PARAM id=\"mix\" value=\"3\"/></ZelVoxState>";
    const std::string withZeroByte (zeroInside, sizeof (zeroInside) - 1);

    // The applied cases come first, then the refused ones. Case names must be unique and made of
    // letters and digits only, because they become test names through the name generator below.
    return {
        { "Partial", documentWith ({ { "comp.threshold", "-30" } }), Outcome::Applied, { { "comp.threshold", -30.0f } } },
        { "Clamped", documentWith ({ { "comp.threshold", "200" }, { "mix", "-5" } }), Outcome::Applied,
          { { "comp.threshold", 20.0f }, { "mix", 0.0f } } },
        { "UnknownAndNonFiniteSkipped",
          documentWith ({ { "comp.nothing", "3" }, { "comp.makeup", "nan" }, { "comp.knee", "inf" },
                          { "comp.mix", "1e999" }, { "MIX", "40" }, { "comp.ratio", "2" } }),
          Outcome::Applied, { { "comp.ratio", 2.0f } } },
        { "MissingValueSkipped",
          "<ZelVoxState><PARAM id=\"mix\"/><PARAM id=\"verb.mix\" value=\"\"/><PARAM id=\"comp.ratio\" value=\"2\"/></ZelVoxState>",
          Outcome::Applied, { { "comp.ratio", 2.0f } } },
        { "NonNumericValueSkipped",
          documentWith ({ { "mix", "abc" }, { "delay.time", "12ms" }, { "verb.mix", "0x10" }, { "comp.ratio", "2" } }),
          Outcome::Applied, { { "comp.ratio", 2.0f } } },
        { "DecimalForms",
          documentWith ({ { "comp.makeup", "1e1" }, { "outputGain", " -2.5 " }, { "drive.bias", "-.25" },
                          { "verb.mix", "+30" } }),
          Outcome::Applied,
          { { "comp.makeup", 10.0f }, { "outputGain", -2.5f }, { "drive.bias", -0.25f }, { "verb.mix", 30.0f } } },
        { "TooSmallForADoubleReadsAsZero", documentWith ({ { "mix", "1e-400" }, { "verb.mix", "-1e-400" } }),
          Outcome::Applied, { { "mix", 0.0f }, { "verb.mix", 0.0f } } },
        { "LaterEntryWins", documentWith ({ { "mix", "10" }, { "mix", "20" } }), Outcome::Applied, { { "mix", 20.0f } } },
        { "OtherTagWithKnownId",
          "<ZelVoxState><SETTING id=\"mix\" value=\"40\"/><PARAM id=\"verb.mix\" value=\"30\"/></ZelVoxState>",
          Outcome::Applied, { { "mix", 40.0f }, { "verb.mix", 30.0f } } },
        { "ProgramAboveClamped", documentWith ({}, "factoryProgram=\"20\""), Outcome::Applied, {}, 11 },
        { "ProgramBelowClamped", documentWith ({}, "factoryProgram=\"-3\""), Outcome::Applied, {}, 0 },
        { "ProgramMissing", documentWith ({}, "brand=\"x\""), Outcome::Applied, {}, 0 },
        { "ProgramHuge", documentWith ({}, "factoryProgram=\"99999999999999999999999\""), Outcome::Applied, {}, 11 },
        { "ProgramKept", documentWith ({ { "mix", "50" } }, "factoryProgram=\"6\" brand=\"Someone else\""),
          Outcome::Applied, { { "mix", 50.0f } }, 6 },
        { "DeclarationCommentsAndText",
          declaration + "<!-- saved by hand -->\n<ZelVoxState factoryProgram=\"2\">\n  text &amp; more &#65;\n"
                        "  <PARAM id=\"mix\" value=\"55\"/>\n</ZelVoxState>\n",
          Outcome::Applied, { { "mix", 55.0f } }, 2 },
        // What a text editor may leave behind: CRLF line endings, tabs, single
        // quotes, an explicit end tag, entities and character references.
        { "HandEditedDocument",
          "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n<!-- edited -->\r\n"
          "<ZelVoxState\tfactoryProgram='4'\r\n  brand=\"A &amp; B &lt;x&gt; &quot;q&quot; &apos;\">\r\n"
          "\t<PARAM id=\"mix\" value=\"4.2e1\" ></PARAM>\r\n\t<PARAM id='verb.mix' value='&#51;&#x30;'/>\r\n"
          "</ZelVoxState>\r\n<!-- end -->\r\n",
          Outcome::Applied, { { "mix", 42.0f }, { "verb.mix", 30.0f } }, 4 },
        { "NestedAtTheBound", nested (zel::statetext::maximumDepth), Outcome::Applied },
        { "NestedBeyondTheBound", nested (zel::statetext::maximumDepth + 1), Outcome::Refused },
        { "WrongRoot", "<PARAM id=\"mix\" value=\"3\"/>", Outcome::Refused },
        { "LowerCaseRoot", "<zelvoxstate factoryProgram=\"3\"><PARAM id=\"mix\" value=\"3\"/></zelvoxstate>",
          Outcome::Refused },
        { "NotXml", "hello", Outcome::Refused },
        { "Unclosed", "<ZelVoxState><PARAM id=\"mix\" value=\"3\"/>", Outcome::Refused },
        { "DoctypeNamingDevZero",
          declaration + "<!DOCTYPE ZelVoxState SYSTEM \"/dev/zero\">\n"
                        "<ZelVoxState factoryProgram=\"3\"><PARAM id=\"mix\" value=\"&x;\"/></ZelVoxState>",
          Outcome::Refused },
        { "DoctypeWithEntities",
          "<!DOCTYPE ZelVoxState [<!ENTITY e \"<PARAM id='mix' value='3'/>\">]><ZelVoxState>&e;</ZelVoxState>",
          Outcome::Refused },
        { "InvalidUtf8AtTheEnd", std::string ("<t>\xFF", 4), Outcome::Refused },
        { "InvalidUtf8InValue", "<ZelVoxState><PARAM id=\"mix\" value=\"3\xC0\xAF\"/></ZelVoxState>", Outcome::Refused },
        { "SurrogateInUtf8", "<ZelVoxState><PARAM id=\"mix\" value=\"\xED\xA0\x80\"/></ZelVoxState>", Outcome::Refused },
        { "ProcessingInstructionThenText", "<Z><?\?>g", Outcome::Refused },
        { "ProcessingInstructionInside",
          "<ZelVoxState><?pi x?><PARAM id=\"mix\" value=\"3\"/></ZelVoxState>", Outcome::Refused },
        { "HundredThousandNested", hugeNesting, Outcome::Refused },
        { "CutOffReference", "<ZelVoxState>&#x", Outcome::Refused },
        { "CutOffReferenceInValue", "<ZelVoxState><PARAM id=\"mix\" value=\"&#", Outcome::Refused },
        { "Cdata", "<ZelVoxState><![CDATA[x]]><PARAM id=\"mix\" value=\"3\"/></ZelVoxState>", Outcome::Refused },
        { "UnterminatedComment", "<ZelVoxState><!-- <PARAM id=\"mix\" value=\"3\"/></ZelVoxState>", Outcome::Refused },
        { "ZeroByteInside", withZeroByte, Outcome::Refused },
    };
}

// notifications counts listener callbacks during the load. loaded is what the load lambda
// returned, and the state-block lambda always returns true.
struct LoadResult
{
    Values values;
    int program;
    size_t notifications;
    bool loaded;
};

template <typename Load>
LoadResult loadInto (ZelVoxProcessor& p, Load&& load)
{
    // The recorder is built before the load so it sees every change. It is destroyed only after
    // the snapshot is taken.
    ChangeRecorder recorder (p);
    const bool loaded = load();
    return { snapshot (p), p.getCurrentProgram(), recorder.changes.size(), loaded };
}

void expectOutcome (ZelVoxProcessor& p, const RestoreCase& c, const LoadResult& result, const Values& before,
                    int programBefore)
{
    // A refused document must leave every value and the program as they were, and must fire no
    // listener callback.
    if (c.outcome == Outcome::Refused)
    {
        EXPECT_EQ (result.values, before);
        EXPECT_EQ (result.program, programBefore);
        EXPECT_EQ (result.notifications, 0u);
        return;
    }

    // An applied document resets everything it does not list, tune.key included, to the
    // step-snapped table defaults. The number of notifications is not checked in this case.
    auto expected = defaults (p);
    for (const auto& [id, value] : c.values)
        expected[static_cast<size_t> (rowOf (id))] = heldValue (p, id, value);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (result.values[i], expected[i]) << idOf (i);
    EXPECT_EQ (result.program, c.program);
}
} // namespace

class StateRestoreCases : public ProcessorFixture, public ::testing::WithParamInterface<RestoreCase>
{
protected:
    // Each case starts on program 5 with extra values moved, and `before` records that state; the
    // tests pass 5 as the program to expect on refusal.
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        moveAwayFromDefaults (*processor, 5);
        before = snapshot (*processor);
    }

    Values before {};
};

TEST_P (StateRestoreCases, AsStateBlock)
{
    const auto& c = GetParam();
    const auto block = wrapStateBlock (c.text);
    // setStateInformation reports no result, so this lambda always returns true and `loaded` is
    // not checked here.
    const auto result = loadInto (*processor, [&] { setStateBlock (*processor, block); return true; });
    expectOutcome (*processor, c, result, before, 5);
}

TEST_P (StateRestoreCases, AsPresetFile)
{
    const auto& c = GetParam();
    ScratchFolder scratch;
    const auto file = scratch.write ("case.zelvox", c.text);
    const auto result = loadInto (*processor, [&] { return processor->loadUserPreset (file); });
    // loadUserPreset must return true for exactly the applied cases and false for the refused
    // ones.
    EXPECT_EQ (result.loaded, c.outcome == Outcome::Applied);
    expectOutcome (*processor, c, result, before, 5);
}

INSTANTIATE_TEST_SUITE_P (Documents, StateRestoreCases, ::testing::ValuesIn (restoreCases()),
                          [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
// Blocks the framework's wrapper does not describe are ignored; the size limit
// counts the whole block.
TEST_F (ProcessorFixture, StateRestoreBlocksOutsideTheFormatChangeNothing)
{
    moveAwayFromDefaults (*processor, 3);
    const auto before = snapshot (*processor);
    const std::string good = documentWith ({ { "mix", "12" } }, "factoryProgram=\"9\"");

    // Pads the document with trailing spaces so the wrapped block is exactly blockSize bytes long:
    // 9 wrapper bytes, plus the document, plus blockSize - 9 - good.size() spaces. blockSize must
    // be at least good.size() + 9.
    auto padded = [&] (size_t blockSize)
    {
        std::string text = good;
        text.append (blockSize - 9 - good.size(), ' ');
        return wrapStateBlock (text);
    };

    struct BlockCase
    {
        const char* name;
        std::string block;
        int size; // -1: the block's own size
    };
    // "empty" and "header only" pass a shorter size than the block has. The wrong magic differs
    // from the default only in its lowest byte. 0xFFFFFFF0 is -16 when read as a signed 32-bit
    // number. A stored length of 20 cuts the text inside the root element.
    const BlockCase cases[] = {
        { "empty", wrapStateBlock (good), 0 },
        { "header only", wrapStateBlock (good), 8 },
        { "wrong magic", wrapStateBlock (good, 0x21324357u), -1 },
        { "zero length", wrapStateBlock (good, 0x21324356u, 0), -1 },
        { "negative length", wrapStateBlock (good, 0x21324356u, 0xFFFFFFF0LL), -1 },
        { "length cuts the document", wrapStateBlock (good, 0x21324356u, 20), -1 },
        { "one byte over the limit", padded (limit + 1), -1 },
    };

    for (const auto& c : cases)
    {
        ChangeRecorder recorder (*processor);
        processor->setStateInformation (c.block.data(), c.size < 0 ? static_cast<int> (c.block.size()) : c.size);
        EXPECT_EQ (snapshot (*processor), before) << c.name;
        EXPECT_EQ (processor->getCurrentProgram(), 3) << c.name;
        EXPECT_TRUE (recorder.changes.empty()) << c.name;
    }
    // A null pointer with a nonzero size must also change nothing.
    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (*processor), before);

    // A stored length beyond the bytes present uses what is there.
    auto longer = wrapStateBlock (good, 0x21324356u, 100000);
    longer.pop_back();
    setStateBlock (*processor, longer);
    EXPECT_EQ (valueOf (*processor, "mix"), 12.0f);
    EXPECT_EQ (processor->getCurrentProgram(), 9);

    // Exactly at the limit is read.
    moveAwayFromDefaults (*processor, 3);
    const auto atLimit = padded (limit);
    ASSERT_EQ (atLimit.size(), limit);
    setStateBlock (*processor, atLimit);
    EXPECT_EQ (valueOf (*processor, "mix"), 12.0f);
    EXPECT_EQ (valueOf (*processor, "tune.key"), 0.0f);
    EXPECT_EQ (processor->getCurrentProgram(), 9);
}

//==============================================================================
// Loading sets each parameter once, straight from its old value to its new
// one: a block running meanwhile never sees a default in between, and stages
// that stay on (here the reverb) are never switched off and on again.
class StateLoadTransitions : public ProcessorFixture
{
protected:
    // Loads from program 7 with extra values moved. Each recorded change must already carry the
    // final value, and each parameter must be notified once if its value changed and never if it
    // did not.
    void expectDirectTransitions (const std::function<void()>& load)
    {
        moveAwayFromDefaults (*processor, 7);
        const auto old = snapshot (*processor);
        // Clears the flag first, so that true at the end proves the load itself set it.
        ZelVoxProcessorTestAccess::dirty (*processor) = false;

        ChangeRecorder recorder (*processor);
        load();
        const auto now = snapshot (*processor);

        std::vector<int> count (zel::ParameterCount, 0);
        for (const auto& [row, value] : recorder.changes)
        {
            ASSERT_GE (row, 0);
            ++count[static_cast<size_t> (row)];
            EXPECT_EQ (value, now[static_cast<size_t> (row)]) << idOf (static_cast<size_t> (row)) << " passed through "
                                                             << value;
        }
        for (size_t i = 0; i < count.size(); ++i)
            EXPECT_EQ (count[i], old[i] != now[i] ? 1 : 0) << idOf (i);

        // No notification means the value did not change, and it ends at 1, so the reverb was on
        // before the load and after it.
        EXPECT_EQ (count[zel::VerbEnabled], 0);
        EXPECT_EQ (now[zel::VerbEnabled], 1.0f);
        EXPECT_TRUE (ZelVoxProcessorTestAccess::dirty (*processor).load());
    }
};

TEST_F (StateLoadTransitions, FactoryPreset)
{
    expectDirectTransitions ([this] { processor->setCurrentProgram (2); });
}

TEST_F (StateLoadTransitions, StateBlock)
{
    // A second processor supplies program 2's block, and the final snapshot must match it exactly.
    auto other = std::make_unique<ZelVoxProcessor>();
    other->setCurrentProgram (2);
    const auto block = stateBlockOf (*other);
    expectDirectTransitions ([&] { setStateBlock (*processor, block); });
    EXPECT_EQ (snapshot (*processor), snapshot (*other));
}

TEST_F (StateLoadTransitions, PresetFile)
{
    ScratchFolder scratch;
    auto other = std::make_unique<ZelVoxProcessor>();
    other->setCurrentProgram (2);
    // Saving the other processor's state to a file lets the load go through loadUserPreset instead
    // of a state block.
    const auto file = scratch.file ("Glass to Air.zelvox");
    ASSERT_TRUE (other->saveUserPreset (file));
    expectDirectTransitions ([&] { EXPECT_TRUE (processor->loadUserPreset (file)); });
    EXPECT_EQ (snapshot (*processor), snapshot (*other));
}

//==============================================================================
// Damaged copies of a real state (bytes flipped, markup fragments spliced in,
// text cut short) load or are refused, but never leave a value out of range.
// Deterministic; meant to run under AddressSanitizer.
TEST_F (ProcessorFixture, StateRestoreSurvivesDamagedDocuments)
{
    processor->setCurrentProgram (7);
    // The same undamaged program 7 text is the starting point for every round; only the
    // processor's state carries over from one round to the next.
    const auto text = stateTextOf (*processor);
    const char* fragments[] = { "<?", "?>", "<!", "<!--", "-->", "&#x", "&#", "&", "<a>", "</a>", "\xFF", "\xC3",
                                "\xED\xA0", "\"", "'", "<", ">", "/>", "<![CDATA[", "]]>", "=", "\0" };
    // A fixed seed makes the 1500 rounds repeat identically on every run.
    juce::Random random (20240601);

    for (int round = 0; round < 1500; ++round)
    {
        std::string damaged = text;
        const int edits = 1 + random.nextInt (4);
        for (int e = 0; e < edits; ++e)
        {
            // Positions run from 0 up to and including the size, so fragments can also be inserted
            // at the very end; overwriting checks that the position is inside the string.
            const auto at = static_cast<size_t> (random.nextInt (static_cast<int> (damaged.size()) + 1));
            switch (random.nextInt (4))
            {
                case 0:
                    if (at < damaged.size())
                        damaged[at] = static_cast<char> (random.nextInt (256));
                    break;
                case 1:
                {
                    const auto* fragment = fragments[random.nextInt (static_cast<int> (std::size (fragments)))];
                    // The "\0" fragment has strlen 0, so max with 1 inserts its single zero byte.
                    damaged.insert (at, fragment, std::max<size_t> (1, std::strlen (fragment)));
                    break;
                }
                case 2:
                    damaged.resize (at);
                    break;
                default:
                    // Erases 0 to 15 bytes; std::string::erase stops at the end of the string if
                    // the count runs past it.
                    damaged.erase (at, static_cast<size_t> (random.nextInt (16)));
                    break;
            }
        }

        // Whether the damaged document loads or is refused, every value must stay within its table
        // range and the program within 0 to 11.
        setStateBlock (*processor, wrapStateBlock (damaged));
        const auto values = snapshot (*processor);
        for (size_t i = 0; i < values.size(); ++i)
        {
            ASSERT_GE (values[i], zel::parameterSpecs[i].minimum) << idOf (i) << " round " << round;
            ASSERT_LE (values[i], zel::parameterSpecs[i].maximum) << idOf (i) << " round " << round;
        }
        ASSERT_GE (processor->getCurrentProgram(), 0);
        ASSERT_LT (processor->getCurrentProgram(), 12);
    }
}

//==============================================================================
// The raw-text checks themselves.
TEST (StateRestoreText, CheckedXmlText)
{
    struct TextCase
    {
        std::string text;
        bool accepted;
    };
    // An XML declaration is allowed only once and only at the start, with leading spaces allowed;
    // other processing instructions and any DOCTYPE, in either case, are refused. A '>' may appear
    // inside an attribute value but a '<' may not. Each entity or character reference must be
    // complete. Valid two-, three- and four-byte UTF-8 is accepted. A truncated sequence, an
    // overlong form, a code point above U+10FFFF, a five-byte lead byte and a stray continuation
    // byte are refused.
    const TextCase cases[] = {
        { "<a/>", true },
        { "  <?xml version=\"1.0\"?><a b='&lt;&#60;&#x3C;'>x &amp; y</a>", true },
        { "<?xml?><a/>", true },
        { "<a b=\"x>y\"/>", true },
        { "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4</a>", true },
        { "", false },
        { "<?xml-stylesheet href='x'?><a/>", false },
        { "<a/><?xml version=\"1.0\"?>", false },
        { "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", false },
        { "<?xml version=\"1.0\"", false },
        { "<!doctype a><a/>", false },
        { "<a b=\"<\"/>", false },
        { "<a b=\"x/>", false },
        { "<a <b/>", false },
        { "</a>", false },
        { "<a>&;</a>", false },
        { "<a>& b</a>", false },
        { "<a>&#;</a>", false },
        { "<a>&#x;</a>", false },
        { "<a>&amp</a>", false },
        { "<a>\xC2</a>", false },
        { "<a>\xE0\x80\x80</a>", false },
        { "<a>\xF4\x90\x80\x80</a>", false },
        { "<a>\xF8\x88\x80\x80\x80</a>", false },
        { "<a>\x80</a>", false },
        // Malformed forms the framework would still read with the root intact,
        // refused on purpose: '<' in an attribute value, '<' inside a tag, an end
        // tag with no open element, a comment or a tag left open at the end.
        { "<ZelVoxState><PARAM id=\"mix\" value=\"<5\"/></ZelVoxState>", false },
        { "<ZelVoxState <PARAM id=\"mix\" value=\"5\"/></ZelVoxState>", false },
        { "<ZelVoxState><PARAM id=\"mix\" value=\"5\"/></ZelVoxState></PARAM>", false },
        { "<ZelVoxState><PARAM id=\"mix\" value=\"5\"/></ZelVoxState><!-- open", false },
        { "<ZelVoxState><PARAM id=\"mix\" value=\"5\"/></ZelVoxState><PARAM", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zel::statetext::isCheckedXmlText (c.text), c.accepted) << c.text;
}

TEST (StateRestoreText, DecimalAndIntegerReading)
{
    struct DecimalCase
    {
        const char* text;
        bool ok;
        double value;
    };
    // Surrounding whitespace, a single sign, and a leading or trailing dot are accepted. Hex, inf,
    // nan, a comma, two signs, trailing characters and an empty exponent are refused.
    const DecimalCase decimals[] = {
        { "0", true, 0.0 },       { "-22", true, -22.0 },     { "0.7", true, 0.7 },   { "1e-05", true, 1.0e-5 },
        { " 3.5\n", true, 3.5 },  { "+4", true, 4.0 },        { ".5", true, 0.5 },    { "5.", true, 5.0 },
        { "", false, 0.0 },       { " ", false, 0.0 },        { "abc", false, 0.0 },  { "1x", false, 0.0 },
        { "0x10", false, 0.0 },   { "inf", false, 0.0 },      { "nan", false, 0.0 },  { "-", false, 0.0 },
        { "1e", false, 0.0 },     { "1e999", false, 0.0 },    { "1,5", false, 0.0 },  { "--1", false, 0.0 },
        { "+-1", false, 0.0 },    { ".", false, 0.0 },
        // Too small for a double reads as 0 (subnormals stay as they are); too
        // large is not finite and is refused.
        { "1e-400", true, 0.0 },  { "-1e-400", true, 0.0 },   { "1e-310", true, 1.0e-310 },
        { "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
          true, 0.0 },
        { "0.001e-399", true, 0.0 }, { "1000e-400", true, 0.0 }, { "1e999999999999999999", false, 0.0 },
        { "-1e400", false, 0.0 }, { "0.0001e313", false, 0.0 }, { "1e-99999999999999999999", true, 0.0 },
    };
    for (const auto& c : decimals)
    {
        // Starting from -1 means that a 0 result proves the parser actually wrote the value.
        double value = -1.0;
        EXPECT_EQ (zel::statetext::parseDecimal (c.text, value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ (value, c.value) << c.text;
        }
    }

    EXPECT_EQ (zel::statetext::parseLeadingInteger ("9"), 9);
    EXPECT_EQ (zel::statetext::parseLeadingInteger (" -3"), -3);
    // Reading stops at the first non-digit, so "7.9" gives 7; input without digits gives 0.
    EXPECT_EQ (zel::statetext::parseLeadingInteger ("7.9"), 7);
    EXPECT_EQ (zel::statetext::parseLeadingInteger ("abc"), 0);
    EXPECT_EQ (zel::statetext::parseLeadingInteger (""), 0);
    // Overlong digit strings keep their sign and stay past the 0 to 11 program range, which is why
    // the ProgramHuge case clamps to 11.
    EXPECT_GT (zel::statetext::parseLeadingInteger ("99999999999999999999999999"), 11);
    EXPECT_LT (zel::statetext::parseLeadingInteger ("-99999999999999999999999999"), 0);
}

TEST (StateRestoreText, UnwrapStateBlock)
{
    const auto block = wrapStateBlock ("<a/>");
    std::string_view text;
    ASSERT_TRUE (zel::statetext::unwrapStateBlock (block.data(), block.size(), text));
    EXPECT_EQ (text, "<a/>");

    // The text stops at the bytes present and at the first zero byte.
    ASSERT_TRUE (zel::statetext::unwrapStateBlock (block.data(), 10, text));
    EXPECT_EQ (text, "<a");
    const auto withZero = wrapStateBlock (std::string ("<a/>\0junk", 9));
    ASSERT_TRUE (zel::statetext::unwrapStateBlock (withZero.data(), withZero.size(), text));
    EXPECT_EQ (text, "<a/>");

    // Header-only input, a null pointer, a wrong magic and a stored length of zero each make
    // unwrapping fail.
    EXPECT_FALSE (zel::statetext::unwrapStateBlock (block.data(), 8, text));
    EXPECT_FALSE (zel::statetext::unwrapStateBlock (nullptr, 100, text));
    const auto wrongMagic = wrapStateBlock ("<a/>", 0x12345678u);
    EXPECT_FALSE (zel::statetext::unwrapStateBlock (wrongMagic.data(), wrongMagic.size(), text));
    const auto zeroLength = wrapStateBlock ("<a/>", 0x21324356u, 0);
    EXPECT_FALSE (zel::statetext::unwrapStateBlock (zeroLength.data(), zeroLength.size(), text));
}
