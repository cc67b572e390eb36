// Real-time safety of the audio thread: every allocation and every mutex lock is
// counted while a processBlock call runs on the calling thread. The hooks replace
// the global allocation functions and pthread_mutex_lock of this test executable;
// they only count while armed, and only on the thread that armed them.
//
// ThreadSanitizer intercepts the same functions, so under it this file compiles
// to nothing; the normal build still runs it.

#if defined(__SANITIZE_THREAD__)
#define ZEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEL_THREAD_SANITIZER 1
#endif
#endif

#ifndef ZEL_THREAD_SANITIZER

#include "ProcessorHarness.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool armed = false;
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

void* countedAllocation (std::size_t size)
{
    if (armed)
        allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

using LockFunction = int (*) (pthread_mutex_t*);
LockFunction realLock = nullptr;

// Looked up before anything is armed (dlsym may allocate).
const bool lockHookReady = []
{
    realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return realLock != nullptr;
}();

struct Armed
{
    Armed() { armed = true; }
    ~Armed() { armed = false; }
};
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        allocations.fetch_add (1);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed)
        allocations.fetch_add (1);
    return std::malloc (size == 0 ? 1 : size);
}
static void countedFree (void* p) noexcept
{
    if (armed && p != nullptr)
        allocations.fetch_add (1);
    std::free (p);
}
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        locks.fetch_add (1);
    if (realLock == nullptr)
        realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return realLock (mutex);
}

using namespace zeltest;

// The hooks themselves work: an armed allocation and an armed lock are seen.
TEST (ProcessorRealtime, HooksCount)
{
    ASSERT_TRUE (lockHookReady);
    allocations = 0;
    locks = 0;
    {
        Armed a;
        auto* p = new int (3);
        delete p;
        juce::CriticalSection section;
        const juce::ScopedLock sl (section);
    }
    EXPECT_EQ (allocations.load(), 2);
    EXPECT_GE (locks.load(), 1);
}

// Blocks that run every stage, every mode, chain order, bypass in and out, the
// sidechain, the analyser, tempo changes and MIDI: no allocation, no lock.
TEST_F (ProcessorFixture, AudioThreadNeverAllocatesOrLocks)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));

    TempoPlayHead playHead;
    playHead.bpm = 100.0;
    processor->setPlayHead (&playHead);

    Host host (*processor);
    for (const char* id : { "gate.enabled", "tune.enabled", "tune.midi", "eq.enabled", "comp.enabled",
                            "deess.enabled", "sat.enabled", "drive.enabled", "delay.enabled", "verb.enabled",
                            "gate.external", "gate.adaptive" })
        host.set (id, 1.0f);
    host.prepare (48000.0, 256);
    processor->editorVisible = true;
    processor->eqAnalyzerVisible = true;

    const auto voice = harmonicTone (220.0, 48000.0, 48000, 8, 0.4);
    const auto noise = whiteNoise (48000, 0.2, 13);
    juce::AudioBuffer<float> buffer (4, 1024);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    zel::AnalyzerFIFO::Frame in {}, out {};

    struct Change
    {
        const char* id;
        float value;
    };
    const Change changes[] = {
        { "chainOrder", 1 }, { "chainOrder", 2 }, { "comp.type", 1 }, { "comp.ratio", 6 }, { "comp.knee", 2 },
        { "comp.thrust", 2 }, { "deess.mode", 1 }, { "deess.filter", 1 }, { "deess.listen", 1 },
        { "sat.bands", 5 }, { "sat.b2.style", 4 }, { "sat.b3.style", 6 }, { "drive.style", 3 }, { "drive.style", 5 },
        { "delay.mode", 0 }, { "delay.mode", 2 }, { "delay.sync", 1 }, { "delay.division", 6 }, { "delay.time", 900 },
        { "eq.b1.type", 3 }, { "eq.b2.type", 5 }, { "eq.b7.type", 4 }, { "tune.scale", 5 }, { "tune.key", 7 },
        { "tune.vibrato", 40 }, { "gate.detector", 1 }, { "gate.listen", 1 }, { "gate.learn", 1 },
        { "verb.size", 90 }, { "verb.decay", 8 }, { "comp.enabled", 0 }, { "sat.enabled", 0 }, { "drive.enabled", 0 },
        { "deess.enabled", 0 }, { "comp.enabled", 1 }, { "sat.enabled", 1 }, { "drive.enabled", 1 },
        { "mix", 40 }, { "inputGain", 6 }, { "outputGain", -12 }, { "tune.enabled", 0 }, { "eq.enabled", 0 },
        { "verb.enabled", 0 }, { "delay.enabled", 0 }, { "gate.enabled", 0 }, { "tune.midi", 0 },
    };

    allocations = 0;
    locks = 0;
    size_t position = 0;
    const int sizes[] = { 256, 1, 37, 1000, 512, 100 };

    for (int b = 0; b < 160; ++b)
    {
        // Message-thread work between blocks (allowed to allocate): parameters,
        // editor flags, the analyser's reader and the host's tempo.
        if (b % 3 == 0)
        {
            const auto& c = changes[static_cast<size_t> (b / 3) % std::size (changes)];
            host.set (c.id, c.value);
        }
        if (b % 17 == 0)
            processor->editorVisible = ! processor->editorVisible.load();
        if (b % 11 == 0)
            playHead.bpm = 60.0 + b;
        processor->readEQFrame (in, out);

        const int length = sizes[b % std::size (sizes)];
        buffer.setSize (4, length, false, false, true);
        for (int i = 0; i < length; ++i)
        {
            const size_t t = (position + static_cast<size_t> (i)) % voice.size();
            buffer.setSample (0, i, voice[t]);
            buffer.setSample (1, i, voice[t] * 0.5f);
            buffer.setSample (2, i, noise[t]);
            buffer.setSample (3, i, noise[t]);
        }
        position += static_cast<size_t> (length);

        midi.clear();
        if (b % 4 == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 12, static_cast<juce::uint8> (90)), length / 2);
        if (b % 4 == 3)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b - 2) % 12), 0);
        if (b % 29 == 0)
            midi.addEvent (juce::MidiMessage::allNotesOff (2), length - 1);

        const bool bypass = (b / 20) % 3 == 2;
        {
            Armed a;
            if (bypass)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
        }
        ASSERT_EQ (allocations.load(), 0) << "block " << b;
        ASSERT_EQ (locks.load(), 0) << "block " << b;
    }

    {
        Armed a;
        processor->reset();
    }
    EXPECT_EQ (allocations.load(), 0) << "reset";
    processor->setPlayHead (nullptr);
}

#else

#include <gtest/gtest.h>

// Visible in the test list so a sanitizer run shows what it left out.
TEST (ProcessorRealtime, SkippedUnderThreadSanitizer)
{
    GTEST_SKIP() << "the allocation and lock hooks cannot run beside ThreadSanitizer's interceptors";
}

#endif // ZEL_THREAD_SANITIZER
