// Every page, with Advanced off and on: where each widget sits on the design
// canvas and whether it shows.

#include "ShellFixture.h"

#include <set>

namespace
{
using Box = juce::Rectangle<int>;

// What a module page's list holds and how it is arranged, as the page designs give it.
struct ModulePage
{
    // The page index, used directly to index ui.controls and, less one, ui.enables.
    int page;
    size_t count;
    // Indices of the controls shown with Advanced off. The set is ordered, so compactBounds can
    // turn an index into its slot in the compact row by counting the members before it.
    std::set<size_t> essential;
    int columns, pitch; // the full grid; 0 for the pages with their own arrangement
    int rowWidth;       // width of one slot in the compact row
};

// Pages 1 and 4 have columns 0, so fullBounds must handle them before its grid formula, which
// would otherwise take j % 0.
const ModulePage modulePages[] {
    { 1, 10, { 0, 1, 2, 3, 4, 5 }, 0, 0, 0 },
    { 2, 10, { 0, 1, 2, 3, 5, 6 }, 5, 207, 169 },
    { 3, 9, { 0, 1, 2, 3 }, 5, 207, 254 },
    { 4, 8, { 0, 1, 2 }, 0, 0, 338 },
    { 5, 8, { 0, 1, 2, 3 }, 4, 253, 254 },
    { 6, 9, { 0, 1, 2, 3, 4, 8 }, 5, 207, 169 },
    { 7, 6, { 0, 1, 3, 4, 5 }, 3, 339, 203 },
};

// Full-layout boxes of page 1, one per control, matching that page's count of 10.
const Box tuneFull[] { { 46, 208, 148, 75 },   { 205, 208, 170, 75 },  { 49, 297, 153, 141 }, { 217, 297, 153, 141 },
                       { 746, 218, 150, 128 }, { 48, 438, 153, 97 },   { 915, 218, 150, 128 },
                       { 746, 359, 150, 128 }, { 915, 359, 150, 128 }, { 211, 447, 168, 87 } };

Box fullBounds (const ModulePage& m, size_t i)
{
    const auto j = (int) i;
    if (m.page == 1)
        return tuneFull[i];
    // Page 4 lays its controls out in one row with a 128-pixel step, so control 3 sits at x = 49 +
    // 384 = 433.
    if (m.page == 4)
        return { 49 + 128 * j, 230, 119, 131 };
    // Row-major grid. For example, page 2 (5 columns, pitch 207) puts control 7 at x = 50 + 207 *
    // 2 = 464 and y = 236 + 152 = 388, in a box 186 by 137.
    return { 50 + m.pitch * (j % m.columns), 236 + 152 * (j / m.columns), m.pitch - 21, 137 };
}

// With Advanced off, essential controls move into a compact row, and the hidden ones are still
// expected at their full-layout boxes.
Box compactBounds (const ModulePage& m, size_t i)
{
    if (m.page == 1)
    {
        // On page 1 only controls 4 and 5 move; every other control keeps its full box.
        if (i == 4)
            return { 764, 274, 142, 156 };
        if (i == 5)
            return { 923, 274, 142, 156 };
        return fullBounds (m, i);
    }
    if (m.essential.count (i) == 0)
        return fullBounds (m, i);
    // k is the control's rank among the essential indices. On page 2 (essential 0, 1, 2, 3, 5, 6;
    // rowWidth 169), control 5 has rank 4 and goes to x = 52 + 676 = 728 with width 153.
    const auto k = (int) std::distance (m.essential.begin(), m.essential.find (i));
    return { 52 + k * m.rowWidth, 280, m.rowWidth - 16, 174 };
}
} // namespace

using LayoutTest = ShellFixture;

// For every module page, in both Advanced states, checks the list size and each control's
// visibility and bounds. It also checks the Advanced button, the page's own enable switch, page
// 4's band widgets and the page-1-only instrument and notes.
TEST_F (LayoutTest, ModulePagesPlaceAndDiscloseEveryControl)
{
    for (const auto& m : modulePages)
    {
        for (bool advanced : { false, true })
        {
            show (m.page, advanced);
            SCOPED_TRACE ("page " + std::to_string (m.page) + (advanced ? " with Advanced" : " without Advanced"));

            const auto& list = ui.controls[(size_t) m.page];
            ASSERT_EQ (list.size(), m.count);
            for (size_t i = 0; i < list.size(); ++i)
            {
                SCOPED_TRACE ("control " + std::to_string (i) + " " + list[i]->getName().toStdString());
                const bool essential = m.essential.count (i) > 0;
                // A control shows when Advanced is on or when it is essential.
                EXPECT_EQ (shows (*list[i]), advanced || essential);
                // Bounds are compared even for hidden controls, so hiding never leaves a stale
                // position behind.
                EXPECT_EQ (boundsOf (*list[i]), advanced ? fullBounds (m, i) : compactBounds (m, i));
            }

            EXPECT_TRUE (shows (ui.advanced));
            EXPECT_EQ (boundsOf (ui.advanced), Box (788, 160, 126, 34));
            EXPECT_EQ (ui.advanced.getToggleState(), advanced);

            // Only this module's switch shows, in the page's corner.
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ (shows (*ui.enables[(size_t) i]), i + 1 == m.page) << "switch " << i;
            // Module pages 1 to 9 own switches 0 to 8, so the switch index is the page less one.
            EXPECT_EQ (boundsOf (*ui.enables[(size_t) m.page - 1]), Box (932, 153, 144, 61));

            // Page 4's band selector and four band controls show only with Advanced on, yet keep
            // fixed boxes either way.
            const bool bandsShown = m.page == 4 && advanced;
            EXPECT_EQ (shows (ui.bandSelector), bandsShown);
            if (m.page == 4)
            {
                ASSERT_EQ (ui.bandControls.size(), 4u);
                EXPECT_EQ (boundsOf (ui.bandSelector), Box (61, 420, 152, 35));
                for (size_t k = 0; k < 4; ++k)
                {
                    EXPECT_EQ (shows (*ui.bandControls[k]), bandsShown);
                    // Band k steps 198 pixels, so band 2 starts at x = 271 + 396 = 667.
                    EXPECT_EQ (boundsOf (*ui.bandControls[k]), Box (271 + 198 * (int) k, 390, 174, 139));
                }
            }

            EXPECT_EQ (shows (ui.instrument), m.page == 1);
            for (int j = 0; j < 12; ++j)
                EXPECT_EQ (shows (ui.customNotes[(size_t) j]), m.page == 1);
        }
    }
}

// Pages 0 to 10: the preset bar, tabs and rack stay fixed on each, while page-specific widgets
// show only on their own page.
TEST_F (LayoutTest, FixedWidgetsOnEveryPage)
{
    for (int page = 0; page < 11; ++page)
    {
        for (bool advanced : { false, true })
        {
            // Only pages 1 to 7 and 9 have the Advanced button, so the others are checked with
            // Advanced off alone.
            const bool disclosure = (page >= 1 && page <= 7) || page == 9;
            if (advanced && ! disclosure)
                continue;
            show (page, advanced);
            SCOPED_TRACE ("page " + std::to_string (page) + (advanced ? " with Advanced" : ""));

            EXPECT_EQ (boundsOf (ui.preset), Box (436, 36, 294, 35));
            EXPECT_EQ (boundsOf (ui.reload), Box (738, 36, 70, 35));
            EXPECT_EQ (boundsOf (ui.load), Box (822, 34, 116, 39));
            EXPECT_EQ (boundsOf (ui.save), Box (952, 34, 116, 39));
            for (auto* c : { (juce::Component*) &ui.preset, (juce::Component*) &ui.reload,
                             (juce::Component*) &ui.load, (juce::Component*) &ui.save })
                EXPECT_TRUE (shows (*c));

            EXPECT_EQ (shows (ui.advanced), disclosure);
            for (int j = 0; j < 11; ++j)
            {
                // Tabs step 96 pixels but are 95 wide, leaving a one-pixel gap; tab 10 starts at x
                // = 992.
                EXPECT_EQ (boundsOf (ui.tabs[(size_t) j]), Box (32 + 96 * j, 108, 95, 36));
                EXPECT_TRUE (shows (ui.tabs[(size_t) j]));
                EXPECT_EQ (ui.tabs[(size_t) j].getToggleState(), j == page);
            }

            // Input, Output and Parallel mix sit in the rack on every page.
            ASSERT_EQ (ui.controls[0].size(), 3u);
            for (int j = 0; j < 3; ++j)
            {
                EXPECT_TRUE (shows (*ui.controls[0][(size_t) j]));
                // The three rack controls sit at x = 650, 790 and 930.
                EXPECT_EQ (boundsOf (*ui.controls[0][(size_t) j]), Box (650 + 140 * j, 588, 124, 112));
            }

            EXPECT_EQ (shows (ui.chain), page == 0);
            for (int j = 0; j < 12; ++j)
                EXPECT_EQ (shows (ui.customNotes[(size_t) j]), page == 1);
            for (int i = 0; i < 9; ++i)
            {
                EXPECT_EQ (shows (ui.open[(size_t) i]), page == 0);
                // A module switch shows on the overview page and on its own module page.
                EXPECT_EQ (shows (*ui.enables[(size_t) i]), page == 0 || page == i + 1);
            }

            EXPECT_EQ (shows (ui.eqBandSelector), page == 8);
            for (auto& control : ui.eqBandControls)
                EXPECT_EQ (shows (*control), page == 8);
            // These optional pages are checked only when built, while the assistant page must
            // always exist.
            if (ui.eqInstrument != nullptr)
            {
                EXPECT_EQ (shows (*ui.eqInstrument), page == 8);
            }
            if (ui.eqGainBank != nullptr)
            {
                EXPECT_EQ (shows (*ui.eqGainBank), page == 8);
            }
            if (ui.gatePage != nullptr)
            {
                EXPECT_EQ (shows (*ui.gatePage), page == 9);
            }
            ASSERT_NE (ui.ravuzPage, nullptr);
            EXPECT_EQ (shows (*ui.ravuzPage), page == 10);
        }
    }
}

TEST_F (LayoutTest, OverviewCardsAndPageViews)
{
    show (0);
    EXPECT_EQ (boundsOf (ui.chain), Box (154, 544, 916, 30));
    // Module order: tune, comp, de-esser, saturation, reverb, delay, drive, EQ, gate.
    const Box switches[] { { 330, 269, 115, 36 }, { 756, 269, 115, 36 }, { 969, 269, 115, 36 },
                           { 117, 430, 115, 36 }, { 330, 430, 115, 36 }, { 543, 430, 115, 36 },
                           { 756, 430, 115, 36 }, { 543, 269, 115, 36 }, { 117, 269, 115, 36 } };
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (boundsOf (*ui.enables[(size_t) i]), switches[i]) << "module " << i;
        // Each card's Open button is its switch box moved 75 left and 45 down and resized to 182
        // by 32. Module 0's switch at (330, 269) thus gives (255, 314, 182, 32).
        EXPECT_EQ (boundsOf (ui.open[(size_t) i]), switches[i].translated (-75, 45).withSize (182, 32)) << "module " << i;
    }

    show (1);
    EXPECT_EQ (boundsOf (ui.instrument), Box (395, 202, 330, 334));
    // Note j sits at x = 197 + 72j, so note 11 starts at 989.
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ (boundsOf (ui.customNotes[(size_t) j]), Box (197 + 72 * j, 546, 65, 29));

    show (8);
    ASSERT_NE (ui.eqInstrument, nullptr);
    EXPECT_EQ (boundsOf (*ui.eqInstrument), Box (27, 203, 790, 235));
    EXPECT_EQ (boundsOf (*ui.eqGainBank), Box (833, 203, 260, 235));
    EXPECT_EQ (boundsOf (ui.eqBandSelector), Box (52, 482, 151, 35));
    ASSERT_EQ (ui.eqBandControls.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (boundsOf (*ui.eqBandControls[(size_t) k]), Box (233 + 210 * k, 448, 195, 115));

    show (9);
    ASSERT_NE (ui.gatePage, nullptr);
    EXPECT_EQ (boundsOf (*ui.gatePage), Box (30, 203, 1060, 374));
    show (10);
    EXPECT_EQ (boundsOf (*ui.ravuzPage), Box (30, 203, 1060, 374));
}

// The Advanced flag is stored per page: turning it on for page 3 leaves page 5 compact, and
// returning through the tab brings back page 3's expanded list.
TEST_F (LayoutTest, AdvancedFlagBelongsToOnePage)
{
    show (3, true);
    show (5);
    EXPECT_FALSE (ui.advancedPages[5]);
    EXPECT_FALSE (shows (*ui.controls[5][4])) << "the reverb's damping stays hidden";
    press (ui.tabs[3]);
    EXPECT_TRUE (ui.advancedPages[3]) << "the de-esser page kept its flag";
    EXPECT_TRUE (shows (*ui.controls[3][8]));

    // Hidden controls keep their parameters: an edit while hidden still reaches the tree.
    show (3, false);
    ASSERT_FALSE (shows (*ui.controls[3][8]));
    // The parameter is written directly while its control is hidden, and the pump lets the hidden
    // slider pick up the new value.
    setRaw ("deess.release", 180.0f);
    EXPECT_FLOAT_EQ (raw ("deess.release"), 180.0f);
    probe::pump();
    EXPECT_NEAR (ui.controls[3][8]->slider.getValue(), 180.0, 1e-3);
}
