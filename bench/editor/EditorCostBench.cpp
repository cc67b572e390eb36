// What the open editor costs the host: main-thread CPU per page, idle and with
// audio flowing, and the process's resident memory.
//
// The benchmark starts a private Xvfb (the editor tests' probe display), opens the
// real editor of a real ZelVoxProcessor (48 kHz, blocks of 512) in a window of its
// own and, for audio, feeds the processor a sung tone (SungTone.h: voiced harmonics
// with vibrato, phrases and breaths; stereo) from a separate thread at real-time
// pace, as a host's audio thread would. It visits each of the eleven pages through
// its tab (and each Advanced state where the page has one), lets it settle, then
// runs the message loop as the standalone does (blocking in the framework's own
// dispatch) for a window of several seconds and reads the thread CPU clocks.
//
// Each benchmark is one page in one state, "idle" (no audio: a stopped host) or
// "audio". "Floor" is the same harness with a bare opaque component instead of the
// editor: the framework's own cost under this X server, which the pages are
// compared against. Counters:
//   main_pct    CPU of the message thread, % of one core
//   audio_pct   CPU of the feeding thread (the whole chain's processing), % of one core
//   other_pct   every other thread of the process (timer thread, ...), % of one core
//   rss_MB      resident memory of the process after the window
// The reported time is the window's wall-clock length.
//
// Run (from the build folder; the other benchmarks' flags apply):
//   bench/ZelEditorCostBench                                    every page, 6 s windows
//   bench/ZelEditorCostBench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   bench/ZelEditorCostBench --benchmark_filter='ZelEQ|Floor'
// Environment:
//   ZEL_EDITOR_COST_SECONDS   window length in seconds (default 6)
//   ZEL_EDITOR_COST_WIDTH     window width in pixels, the height following the editor's
//                             aspect ratio (default 1120, the design size)
// CPU figures are noisy on a shared machine: compare builds alternately, in
// several rounds, and take medians.

#include <benchmark/benchmark.h>

#include "EditorProbe.h"
#include "PrivateDisplay.h"
#include "SungTone.h"

#include "PluginEditor/Interface.h"
#include "PluginProcessor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace juce
{
// The framework's own one-message dispatch (declared only inside its sources).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleMilliseconds = 1500;

double environmentNumber (const char* name, double fallback)
{
    const char* value = std::getenv (name);
    return value != nullptr && std::atof (value) > 0.0 ? std::atof (value) : fallback;
}

double seconds (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the message loop as the standalone application does: the framework's
// dispatch sleeps in poll() until an X event, a timer or a posted message
// arrives. A one-shot timer wakes it at the end.
void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    juce::Timer::callAfterDelay (milliseconds, [] {});
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// The host's audio thread: one block of the sung tone every 512 / 48000 s,
// processed in place, on an absolute schedule (a late block is not made up for
// more than a few blocks, as a host drops out rather than racing).
class AudioFeeder
{
public:
    explicit AudioFeeder (ZelVoxProcessor& p) : processor (p), worker ([this] { run(); })
    {
        if (pthread_getcpuclockid (worker.native_handle(), &workerClock) != 0)
            workerClock = -1;
    }

    ~AudioFeeder()
    {
        quit = true;
        worker.join();
    }

    void setFlowing (bool flowing) { running = flowing; }

    // CPU time of the feeding thread so far.
    double cpuSeconds() const { return workerClock != -1 ? seconds (workerClock) : 0.0; }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        SungTone tone (sampleRate);
        auto deadline = clock::now();

        while (! quit)
        {
            deadline += period;
            if (running)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = tone.next();
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, 0.9f * x);
                }
                processor.processBlock (buffer, midi);
            }
            const auto now = clock::now();
            if (now > deadline + 4 * period)
                deadline = now;
            std::this_thread::sleep_until (deadline);
        }
    }

    ZelVoxProcessor& processor;
    std::atomic<bool> running { false }, quit { false };
    std::thread worker;
    clockid_t workerClock = -1;
};

// One processor and its editor, opened once and kept for every page, as a user
// keeps one window open and walks through it.
struct Session
{
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    AudioFeeder feeder { *processor };
    std::unique_ptr<probe::EditorWindow> window;

    ZelVoxEditor::Interface& ui() { return dynamic_cast<ZelVoxEditor&> (window->editor()).getInterface(); }

    void open()
    {
        if (window != nullptr)
            return;
        const auto width = static_cast<int> (environmentNumber ("ZEL_EDITOR_COST_WIDTH", 1120.0));
        window = std::make_unique<probe::EditorWindow> (*processor, juce::Point<int> (width, width * 740 / 1120));
        window->setSize (width, width * 740 / 1120);
    }

    void show (int page, bool advanced)
    {
        open();
        auto& interface = ui();
        probe::click (interface.tabs[(size_t) page]);
        probe::pump();
        if (interface.advancedPages[(size_t) page] != advanced)
        {
            probe::click (interface.advanced);
            probe::pump();
        }
    }

    void close() { window.reset(); }
};

// Made on first use and ended before the framework shuts down.
std::unique_ptr<Session>& sessionSlot()
{
    static std::unique_ptr<Session> slot;
    return slot;
}

Session& session()
{
    if (sessionSlot() == nullptr)
        sessionSlot() = std::make_unique<Session>();
    return *sessionSlot();
}

// A bare opaque component in a window of the editor's size: what the framework
// itself costs.
struct BareComponent : public juce::Component
{
    BareComponent() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

void measureWindow (benchmark::State& state, bool audio)
{
    auto& s = session();
    s.feeder.setFlowing (audio);
    runMessageLoop (settleMilliseconds);

    const auto windowSeconds = environmentNumber ("ZEL_EDITOR_COST_SECONDS", 6.0);
    const auto wall0 = seconds (CLOCK_MONOTONIC);
    const auto main0 = seconds (CLOCK_THREAD_CPUTIME_ID);
    const auto process0 = seconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto audio0 = s.feeder.cpuSeconds();

    runMessageLoop (static_cast<int> (windowSeconds * 1000.0));

    const auto wall = seconds (CLOCK_MONOTONIC) - wall0;
    const auto main = seconds (CLOCK_THREAD_CPUTIME_ID) - main0;
    const auto process = seconds (CLOCK_PROCESS_CPUTIME_ID) - process0;
    const auto feeding = s.feeder.cpuSeconds() - audio0;
    s.feeder.setFlowing (false);

    state.SetIterationTime (wall);
    state.counters["main_pct"] = 100.0 * main / wall;
    state.counters["audio_pct"] = 100.0 * feeding / wall;
    state.counters["other_pct"] = 100.0 * (process - main - feeding) / wall;
    state.counters["rss_MB"] = residentMegabytes();
}

void pageCost (benchmark::State& state, int page, bool advanced, bool audio)
{
    for (auto _ : state)
    {
        session().show (page, advanced);
        measureWindow (state, audio);
    }
}

void floorCost (benchmark::State& state, bool audio)
{
    for (auto _ : state)
    {
        // The editor goes while the floor is measured, and comes back for the next page.
        session().close();
        BareComponent bare;
        probe::Window window (bare, { 0, 0, 1120, 740 }, false);
        measureWindow (state, audio);
    }
}

void registerAll()
{
    const auto& names = ZelVoxEditor::Interface::pageNames();
    const auto add = [] (const std::string& name, auto&& function)
    {
        benchmark::RegisterBenchmark (name.c_str(), function)
            ->Iterations (1)
            ->UseManualTime()
            ->Unit (benchmark::kSecond);
    };

    for (const bool audio : { false, true })
        add (std::string ("Floor/") + (audio ? "audio" : "idle"),
             [audio] (benchmark::State& state) { floorCost (state, audio); });

    for (int page = 0; page < ZelVoxEditor::Interface::pageCount; ++page)
    {
        // The pages with an Advanced button: 1 to 7 and 9.
        const bool disclosure = (page >= 1 && page <= 7) || page == 9;
        for (const bool advanced : { false, true })
        {
            if (advanced && ! disclosure)
                continue;
            for (const bool audio : { false, true })
            {
                const auto name = names[page].toStdString() + (advanced ? "+Advanced" : "") + "/"
                                + (audio ? "audio" : "idle");
                add (name, [page, advanced, audio] (benchmark::State& state)
                     { pageCost (state, page, advanced, audio); });
            }
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // The editor tests' fonts, so the pages draw the same text.
    setenv ("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);

    probe::PrivateDisplay display;
    if (! display.start())
    {
        std::fprintf (stderr, "cannot start Xvfb for the editor cost benchmark\n");
        return 1;
    }

    {
        juce::ScopedJuceInitialiser_GUI gui;
        registerAll();
        benchmark::RunSpecifiedBenchmarks();
        sessionSlot().reset();
    }
    benchmark::Shutdown();
    return 0;
}
