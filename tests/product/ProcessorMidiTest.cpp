#include "ProcessorHarness.h"

using namespace zeltest;

namespace
{
const Stereo sung (size_t samples) { return Stereo (harmonicTone (220.0, 48000.0, samples, 6, 0.4)); }

juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (100)); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
}

class ProcessorMidi : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        host = std::make_unique<Host> (*processor);
        host->set ("tune.enabled", 1.0f);
        host->set ("tune.midi", 1.0f);
        host->set ("tune.speed", 0.0f);
        host->prepare (48000.0, 256);
        host->render (sung (24000), 256); // the detector locks on
    }

    // Target after a block of sung audio that carries `events` at sample 10.
    float targetAfter (std::vector<juce::MidiMessage> events)
    {
        std::vector<TimedMidi> midi;
        for (auto& e : events)
            midi.push_back ({ 10, e });
        host->render (sung (9600), 256, midi);
        return processor->meterTarget.load();
    }

    std::unique_ptr<Host> host;
};

// Held notes: the newest note is the target; releasing it falls back to the
// highest note still held; the all-notes-off controllers release everything.
TEST_F (ProcessorMidi, HeldNotesDecideTheTarget)
{
    const float unforced = processor->meterTarget.load();
    ASSERT_NEAR (unforced, 57.0f, 0.01f); // 220 Hz sung with no note held

    EXPECT_FLOAT_EQ (targetAfter ({ on (60) }), 60.0f);
    EXPECT_FLOAT_EQ (targetAfter ({ on (64, 3) }), 64.0f);
    EXPECT_FLOAT_EQ (targetAfter ({ off (64) }), 60.0f);
    EXPECT_FLOAT_EQ (targetAfter ({ on (67), on (62), off (62) }), 67.0f);
    EXPECT_FLOAT_EQ (targetAfter ({ juce::MidiMessage::noteOn (1, 67, static_cast<juce::uint8> (0)) }), 60.0f);
    EXPECT_FLOAT_EQ (targetAfter ({ off (60) }), unforced);

    for (int controller : { 120, 123 })
    {
        EXPECT_FLOAT_EQ (targetAfter ({ on (65), on (70) }), 70.0f);
        EXPECT_FLOAT_EQ (targetAfter ({ juce::MidiMessage::controllerEvent (9, controller, 0) }), unforced) << controller;
    }

    // Ignored: another controller, a program change, a note-off with nothing held.
    EXPECT_FLOAT_EQ (targetAfter ({ on (62), juce::MidiMessage::controllerEvent (1, 121, 0),
                                    juce::MidiMessage::programChange (1, 5) }), 62.0f);
}

// With "tune.midi" off the notes are still tracked but the pitch unit gets none;
// switching it on later uses the note that is held.
TEST_F (ProcessorMidi, NotesAreTrackedWhileMidiTargetsAreOff)
{
    host->set ("tune.midi", 0.0f);
    const float unforced = targetAfter ({ on (62) });
    EXPECT_NEAR (unforced, 57.0f, 0.01f);
    host->set ("tune.midi", 1.0f);
    EXPECT_FLOAT_EQ (targetAfter ({}), 62.0f);
}

// A note-on at sample 100 of a block cuts the block there: the output equals that
// of the block split at 100 by the host, and the note's timing is heard.
TEST_F (ProcessorMidi, NoteOnTakesEffectAtItsSamplePosition)
{
    const auto input = sung (256 * 20);
    auto renderFrom = [&] (std::vector<TimedMidi> midi, int block, bool split)
    {
        processor = std::make_unique<ZelVoxProcessor>();
        Host h (*processor);
        h.set ("tune.enabled", 1.0f);
        h.set ("tune.midi", 1.0f);
        h.set ("tune.speed", 0.0f);
        h.prepare (48000.0, 256);
        if (! split)
            return h.render (input, block, midi);

        // The host cuts each 256 block at 100 itself.
        Stereo out = input;
        Stereo part;
        long start = 0;
        for (int b = 0; b < 20; ++b)
            for (long length : { 100L, 156L })
            {
                part.left.assign (input.left.begin() + start, input.left.begin() + start + length);
                part.right = part.left;
                std::vector<TimedMidi> local;
                for (auto& m : midi)
                    if (m.position == start)
                        local.push_back ({ 0, m.message });
                const auto rendered = h.render (part, static_cast<int> (length), local);
                std::copy (rendered.left.begin(), rendered.left.end(), out.left.begin() + start);
                start += length;
            }
        return out;
    };

    const long at = 256 * 12 + 100;
    const auto inBlock = renderFrom ({ { at, on (64) } }, 256, false);
    const auto split = renderFrom ({ { at, on (64) } }, 256, true);
    const auto early = renderFrom ({ { at - 512, on (64) } }, 256, false);
    const auto late = renderFrom ({ { at + 512, on (64) } }, 256, false);

    const size_t from = static_cast<size_t> (at - 512);
    EXPECT_LT (maxDifference (inBlock.left, split.left), 1.0e-6);
    EXPECT_GT (maxDifference (inBlock.left, early.left, from), 1.0e-3);
    EXPECT_GT (maxDifference (inBlock.left, late.left, from), 1.0e-3);
}

// Events with a position past the block are applied after the block; malformed
// events are skipped without effect.
TEST_F (ProcessorMidi, OutOfRangeAndMalformedEvents)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    midi.addEvent (sysex, sizeof (sysex), 5);
    midi.addEvent (on (71), 500); // beyond the block of 64
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());

    EXPECT_FLOAT_EQ (targetAfter ({}), 71.0f);
}
