/*
 * Looks up one-to-two-sentence help text for a parameter id. Ids of repeated families, such as
 * per-band EQ, per-band saturation and the crossover splits, are first folded onto one shared key.
 * The key is then found in a fixed table of id and description pairs. Only parameterHelp reads the
 * table, and an id with no entry yields an empty string.
 */
#include "PluginEditor/ParameterHelp.h"

namespace
{
// One row of the help table. Both fields point at string literals with static storage, so entries
// need no ownership and the whole table can be constexpr.
struct Entry
{
    // Either a plain parameter id or one of the folded family keys that parameterHelp produces,
    // for example "eq.band.gain" or "sat.crossover". The table lookup is an exact, case-sensitive
    // string match, so a key spelled slightly differently is never found.
    const char* id;
    // Stored as UTF-8 bytes and decoded with fromUTF8 when returned, so text beyond plain ASCII
    // comes out correctly.
    const char* description;
};

// One or two sentences each: what the control does, then how raising or lowering
// it sounds or what else applies. Modules are named by their page names.
constexpr Entry entries[] = {
    { "inputGain", "Sets the vocal level entering the chain, before the gate and every module. Raise it for quiet sources; lower it when the input meter reaches the top." },
    { "outputGain", "Adjusts final level after the processed/dry blend. Lower it to prevent overload or match loudness without changing earlier processing." },
    { "mix", "Blends the processed chain with the dry input after all modules. 100% is fully processed; lower values bring back the untouched voice in parallel." },
    { "chainOrder", "Reorders compression, de-essing and saturation. Gate, pitch correction and EQ stay before them; Drive, Delay and Reverb follow." },

    { "tune.enabled", "Enables ZelTune pitch correction, transposition and added vibrato. Bypass preserves the live pitch display without applying the effect." },
    { "tune.key", "Sets the song key that the correction scale starts from. Match it to the song so notes are pulled to the right pitches." },
    { "tune.scale", "Chooses the notes that correction aims for within the key. Chromatic allows every semitone; Custom uses the twelve note buttons." },
    { "tune.customMask", "Includes or excludes absolute pitch classes from the Custom scale. An empty Custom scale leaves note correction neutral." },
    { "tune.midi", "Uses a held incoming MIDI note as the correction target. With no held target, correction returns to the selected key and scale." },
    { "tune.speed", "Sets how quickly the pitch moves to its target note. Low values snap hard for a robotic effect; higher values glide naturally." },
    { "tune.amount", "Sets how far the pitch is moved towards its target note. 100% corrects fully; lower values keep part of the sung pitch." },
    { "tune.humanize", "Reduces correction when input is within 35 cents of its target. Higher values retain more small pitch variations; larger errors still receive correction." },
    { "tune.transpose", "Shifts the corrected voice by whole semitones, up to an octave either way. 0 keeps the sung register." },
    { "tune.tracking", "Sets how tolerant pitch detection is of breathy or noisy notes. Higher values follow rougher notes; lower values ignore doubtful pitches and avoid wrong corrections." },
    { "tune.vibrato", "Adds a steady vibrato to the corrected pitch, in cents. Higher values give a wider, more obvious wobble; 0 adds none." },
    { "tune.vibratoRate", "Sets the speed of the added vibrato. Around 5 Hz sounds natural; faster rates give a nervous tremble." },

    { "comp.enabled", "Enables ZelComp vocal compression. Bypass passes the voice on with its dynamics unchanged." },
    { "comp.threshold", "Sets the level above which compression starts. Lower it to compress more of the performance; raise it to touch only the loudest words." },
    { "comp.ratio", "Sets compression strength above threshold. Higher ratios allow less level increase; Limit uses a strong 100:1 ratio." },
    { "comp.attack", "Sets how quickly compression reacts once the level crosses the threshold. Faster times tame peaks; slower times let consonants punch through." },
    { "comp.release", "Sets how quickly compression lets go after the level falls. Short times sound lively and can pump; long times sound smoother." },
    { "comp.knee", "Chooses how gradually compression begins around the threshold. Hard starts abruptly; Soft eases in for a gentler, less audible action." },
    { "comp.makeup", "Raises the compressed signal to win back the level compression removed. Increase it until the voice sits as loud as before." },
    { "comp.mix", "Blends compressed and uncompressed vocal inside ZelComp. Lower values give parallel compression that keeps natural transients." },
    { "comp.type", "Chooses the detector source. New measures input level; Old feeds the compressed signal back into the detector, changing the compression response." },
    { "comp.thrust", "Weights the detector towards upper frequencies. Medium and Loud compress bright, forward words harder while low energy triggers less." },
    { "comp.link", "Links the gain reduction of both stereo channels. 100% keeps the image steady; lower values let each side compress on its own." },

    { "deess.enabled", "Enables ZelDeEss sibilance control. Bypass leaves s and t sounds at their natural level." },
    { "deess.frequency", "Sets where the detector listens for sibilance. Move it to the harshest s sound of the voice, usually between 5 and 9 kHz." },
    { "deess.threshold", "Sets the sibilance level at which reduction starts. Lower it to catch softer s sounds; raise it to treat only the sharpest." },
    { "deess.range", "Limits how much the de-esser may reduce at most. Higher values tame strong sibilance; too much can make the voice lisp." },
    { "deess.mode", "Split reduces the high-frequency portion while retaining the low portion. Wide reduces the entire vocal when sibilance triggers the detector." },
    { "deess.filter", "Chooses the detector filter. High-pass reacts to everything above the frequency; Band-pass focuses narrowly around it." },
    { "deess.listen", "Plays only the detector signal so you can hear what triggers reduction. Turn it off again before mixing." },
    { "deess.ratio", "Sets how firmly sibilance above the threshold is reduced. Higher ratios clamp harder; lower ones sound more transparent." },
    { "deess.attack", "Sets how quickly reduction reacts to a sibilant. Faster times catch the start of an s; slower times keep some of its edge." },
    { "deess.release", "Sets how quickly reduction recovers after a sibilant. Short times sound natural; long times can dull the following syllable." },

    { "sat.enabled", "Enables ZelSat multiband saturation. Bypass removes all band distortion and leaves the voice clean." },
    { "sat.bands", "Sets the number of active saturation bands, starting from the lowest band. More bands enable more crossovers and separate distortion settings." },
    { "sat.drive", "Adds drive to every saturation band at once. Higher values give more harmonics and density across the whole voice." },
    { "sat.mix", "Blends saturated and clean vocal inside ZelSat. Lower values add warmth in parallel while keeping the clean tone." },
    { "sat.crossover", "Sets an active boundary between saturation bands. Raising it assigns more low-frequency content below that boundary; active crossovers are sorted by frequency." },
    { "sat.band.drive", "Adds drive to the selected band on top of Global drive. Higher values produce stronger distortion in that frequency range." },
    { "sat.band.mix", "Blends the selected band's saturated and clean signal. Lower values keep more of that range untouched." },
    { "sat.band.level", "Sets the output level of the selected band after saturation. Raise it to bring that range forward; lower it to tuck it back." },
    { "sat.band.style", "Chooses the selected band's nonlinear shaping curve. Tape, Tube, Transformer, Soft Clip, Fold, Bitcrush and Rectify create different harmonic textures." },

    { "verb.enabled", "Enables ZelVerb reverb. Bypass removes the reverb return and leaves the voice dry." },
    { "verb.size", "Sets the size of the simulated room. Larger values spread reflections further apart for a bigger space." },
    { "verb.decay", "Sets how long the reverb tail lasts. Longer times sound more spacious; shorter times keep the voice close and clear." },
    { "verb.predelay", "Delays the reverb's onset after the dry voice. Longer predelay keeps words distinct from the room; shorter blends them." },
    { "verb.damping", "Sets the frequency above which the tail darkens as it decays. Lower values give a warmer, softer room." },
    { "verb.lowcut", "Removes low frequencies from the reverb return. Raise it to keep the tail from muddying the vocal's body." },
    { "verb.width", "Scales the stereo difference in the reverb return. 0% collapses the return to mono; values above 100% exaggerate its stereo spread." },
    { "verb.duck", "Lowers the reverb while the voice is singing and lets it bloom in the gaps. Higher values keep words clearer." },
    { "verb.mix", "Sets how much reverb is heard against the dry voice. Raise it for a more distant, ambient sound." },

    { "delay.enabled", "Enables ZelDelay echoes. Bypass fades the repeats out at once and clears them, leaving the voice without echoes." },
    { "delay.time", "Sets the spacing between repeats in milliseconds when Tempo sync is off. Short times thicken the voice; longer times give distinct echoes." },
    { "delay.feedback", "Sets how much of each repeat is fed back into the delay. Higher values give more repeats and a longer trail." },
    { "delay.mix", "Sets how loud the echoes are against the dry voice. Raise it for a more obvious delay effect." },
    { "delay.mode", "Stereo keeps channel repeats separate. Ping Pong exchanges channels between repeats; Tape adds feedback saturation and gentle pitch modulation." },
    { "delay.division", "Sets the repeat spacing as a note value of the host tempo while Tempo sync is on. Dotted values give a lilting rhythm." },
    { "delay.lowcut", "Removes low frequencies from the repeats. Raise it to keep echoes thin and out of the way of the voice." },
    { "delay.highcut", "Removes high frequencies from the repeats. Lower it for darker, more distant echoes." },
    { "delay.duck", "Lowers the echoes while the voice is singing and lets them rise in the gaps. Higher values keep the lead clearer." },
    { "delay.sync", "Uses host tempo and Beat division for repeat spacing. Turn off to use Delay time in milliseconds; unavailable host tempo falls back to 120 BPM." },

    { "drive.enabled", "Enables ZelDrive distortion. Bypass passes the voice on without the drive stage." },
    { "drive.amount", "Sets how hard the voice is driven into the distortion. Higher values add more grit and compression." },
    { "drive.tone", "Sets the cutoff of the tone filter after the distortion. Lower values sound darker and smoother; higher values add bite." },
    { "drive.bias", "Shifts the signal off-centre before the distortion. Moving away from 0 adds even harmonics for a rougher, asymmetric tone." },
    { "drive.output", "Sets the level after the distortion. Lower it to balance the extra loudness that drive adds." },
    { "drive.mix", "Blends distorted and clean vocal inside ZelDrive. Lower values add edge while keeping the words intelligible." },
    { "drive.style", "Chooses the distortion curve. Soft Clip and Tube are warm, Hard Clip is aggressive, Wavefold, Bitcrush and Rectify are more extreme." },

    { "eq.enabled", "Enables the seven EQ filters. Bypass leaves the vocal's tone unchanged while the graph keeps showing the settings." },
    { "eq.band.freq", "Sets the centre or corner frequency of the selected band. Drag a node in the graph or use this control to move it." },
    { "eq.band.gain", "Boosts with positive dB and cuts with negative dB. Applies to Bell, Low Shelf and High Shelf; pass, Notch and Off types ignore gain. Range is +/-24 dB." },
    { "eq.band.q", "Sets the bandwidth of the selected band. Higher Q affects a narrower range; lower Q a broader, gentler one." },
    { "eq.band.type", "Chooses Bell, Low Shelf, High Shelf, High-pass, Low-pass, Notch or Off. Pass and Notch use frequency and Q; gain applies only to Bell and shelves." },

    { "gate.enabled", "Enables ZelGate noise gating and expansion. Bypass lets background noise between phrases through unchanged." },
    { "gate.threshold", "Sets the level above which the gate opens. Raise it to remove more background noise; lower it if quiet words are cut." },
    { "gate.hysteresis", "Sets how far below the threshold the level must fall before the gate closes. More hysteresis stops chattering on notes near the threshold." },
    { "gate.range", "Sets how much the gate lowers the signal when closed. Higher values silence the gaps; lower values only soften them." },
    { "gate.ratio", "Sets how steeply the expander lowers signal below the threshold. Higher ratios act like a hard gate; lower ratios fade more gently." },
    { "gate.knee", "Widens the region around the threshold where the gate eases in. A wider knee makes opening and closing less noticeable." },
    { "gate.attack", "Sets how quickly the gate opens. Fast attack preserves sharp onsets; slower attack softens clicks." },
    { "gate.hold", "Keeps the gate open for this long after the level falls. Longer hold avoids cutting word endings and short pauses." },
    { "gate.release", "Sets how quickly the gate closes after the hold. Longer release lets tails and breaths fade out naturally." },
    { "gate.lookahead", "Lets detection lead the delayed audio by up to 20 ms, helping preserve onsets. Higher values anticipate more; reported gate latency remains fixed." },
    { "gate.margin", "Sets how far above the learned noise floor the adaptive threshold sits. Higher margins gate more firmly; lower margins keep quieter words." },
    { "gate.adaptive", "Sets threshold from the estimated noise floor plus Noise margin instead of manual Threshold. The noise estimate updates while the gate is closed." },
    { "gate.learn", "Continuously learns the detector signal as noise, even while the gate is open. Enable during noise-only input, then disable before singing." },
    { "gate.highpass", "Filters low frequencies out of the detector signal. Raise it so rumble and handling noise do not open the gate." },
    { "gate.lowpass", "Filters high frequencies out of the detector signal. Lower it so hiss and cymbals do not open the gate." },
    { "gate.detector", "Peak follows brief level peaks; RMS averages energy over about 10 ms. Peak catches onsets readily; RMS is smoother on sustained sound." },
    { "gate.link", "Links the gate's decision across both stereo channels. 100% opens and closes them together; lower values let each side gate on its own." },
    { "gate.keyGain", "Boosts or cuts the detector signal before the threshold. Raise it when the source is quiet so the gate opens reliably." },
    { "gate.external", "Uses the host's external sidechain as the gate detector. If no usable sidechain is supplied, the detector falls back to the vocal input." },
    { "gate.listen", "Plays the filtered detector signal instead of the vocal so you can tune the key filters. Turn it off again before mixing." },
    { "gate.mix", "Blends gated and ungated vocal inside ZelGate. Lower values soften the gate's effect while keeping some of the gaps." },
    { "gate.output", "Sets the level after ZelGate. Use it to match loudness with the gate on and off." },
};
} // namespace

// Takes the id by value so it can be rewritten in place. The three rewrites run in order, then the
// first table entry equal to the result is returned. A linear scan is enough for a table of this
// size. An entry added twice with the same key would be shadowed by the earlier one.
juce::String parameterHelp (juce::String id)
{
    // Folds every EQ id beginning "eq.b" onto "eq.band." plus its last dotted segment;
    // "eq.enabled" does not match, so it keeps its own entry. For example, an id like "eq.b3.gain"
    // becomes "eq.band.gain", and a key already in that form maps to itself.
    if (id.startsWith ("eq.b"))
        id = "eq.band." + id.fromLastOccurrenceOf (".", false, false);
    // "sat.bands" also begins "sat.b" but has its own entry. Without this exclusion it would
    // become "sat.band.bands" and find nothing. Other ids fold like the EQ ones, so something like
    // "sat.b2.drive" becomes "sat.band.drive".
    if (id.startsWith ("sat.b") && id != "sat.bands")
        id = "sat.band." + id.fromLastOccurrenceOf (".", false, false);
    // All five split ids, "sat.cross1" to "sat.cross5", share one description. None of them start
    // with "sat.b", so the rewrite above has left them unchanged by this point.
    if (id.startsWith ("sat.cross"))
        id = "sat.crossover";

    // Comparing a juce::String with a const char* compares contents, not pointers.
    for (const auto& entry : entries)
        if (id == entry.id)
            return juce::String::fromUTF8 (entry.description);
    // An empty String for any id that is not in the table, including family ids that the rewrites
    // above do not cover.
    return {};
}
