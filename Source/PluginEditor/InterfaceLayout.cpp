// Where every widget sits on the 1120 x 740 canvas, and which expert controls a
// module page hides until its Advanced flag is on.

#include "PluginEditor/Interface.h"

#include <algorithm>
#include <initializer_list>

namespace
{
using Box = juce::Rectangle<int>;

// The essential controls of pages 1 to 7 by index into the page's list; every
// other page shows all of its controls.
bool isEssential (int page, size_t index)
{
    // The lambda captures `index` by value and checks whether it appears in the given list.
    auto among = [index] (std::initializer_list<size_t> indices) {
        return std::find (indices.begin(), indices.end(), index) != indices.end();
    };

    // Indices are positions in controls[page]. For page 6, indices 0 to 4 and 8 are essential, so
    // index 7 stays hidden until Advanced is on.
    switch (page)
    {
        case 1: return index <= 5;
        case 2: return among ({ 0, 1, 2, 3, 5, 6 });
        case 3: return index <= 3;
        case 4: return index <= 2;
        case 5: return index <= 3;
        case 6: return index <= 4 || index == 8;
        case 7: return among ({ 0, 1, 3, 4, 5 });
        // The default covers pages 0 and 8 to 10 as well as any page outside 0..10; all of these
        // show every control.
        default: return true;
    }
}

// The pitch page's own arrangement, by control index.
const Box tunePositions[] {
    { 46, 208, 148, 75 },   { 205, 208, 170, 75 },  { 49, 297, 153, 141 },  { 217, 297, 153, 141 },
    { 746, 218, 150, 128 }, { 48, 438, 153, 97 },   { 915, 218, 150, 128 }, { 746, 359, 150, 128 },
    { 915, 359, 150, 128 }, { 211, 447, 168, 87 },
};

// Columns and pitch of the grid of pages 2, 3, 5, 6 and 7.
struct Grid
{
    int columns, pitch;
};

// Each column count times its pitch spans about the same width: 4 x 253 = 1012, 3 x 339 = 1017 and
// 5 x 207 = 1035.
Grid gridOf (int page)
{
    if (page == 5)
        return { 4, 253 };
    if (page == 7)
        return { 3, 339 };
    return { 5, 207 };
}
} // namespace

bool ZelVoxEditor::Interface::hasDisclosure() const
{
    // Page 9 offers Advanced but keeps its control list whole, because the gate page applies the
    // flag itself.
    return (page >= 1 && page <= 7) || page == 9;
}

bool ZelVoxEditor::Interface::essential (int p, size_t i) const
{
    return isEssential (p, i);
}

void ZelVoxEditor::Interface::updateDisclosure()
{
    // The flag is stored per page, so switching tabs keeps each page's own choice.
    const bool expanded = advancedPages[(size_t) page];

    advanced.setVisible (hasDisclosure());
    advanced.setToggleState (expanded, juce::dontSendNotification);

    auto& list = controls[(size_t) page];
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->setVisible (page == 0 || expanded || page < 1 || page > 7 || essential (page, i));

    // This uses the same condition bindBand uses when it rebuilds the band widgets, so rebinding
    // and disclosure agree.
    const bool bandsShown = page == 4 && expanded;
    bandSelector.setVisible (bandsShown);
    for (auto& control : bandControls)
        control->setVisible (bandsShown);

    if (page == 9 && gatePage != nullptr)
        gatePage->setAdvanced (expanded);
}

// These are fixed design-canvas coordinates. The shared widgets are placed first, then the current
// page's own list. Any page's widgets that are not placed here keep their last bounds.
void ZelVoxEditor::Interface::resized()
{
    preset.setBounds (436, 36, 294, 35);
    reload.setBounds (738, 36, 70, 35);
    load.setBounds (822, 34, 116, 39);
    save.setBounds (952, 34, 116, 39);
    advanced.setBounds (788, 160, 126, 34);

    for (int j = 0; j < pageCount; ++j)
        tabs[(size_t) j].setBounds (32 + 96 * j, 108, 95, 36);

    chain.setBounds (154, 544, 916, 30);
    for (int j = 0; j < 12; ++j)
        customNotes[(size_t) j].setBounds (197 + 72 * j, 546, 65, 29);

    for (int i = 0; i < moduleCount; ++i)
    {
        const auto slot = slotOfModule (i);
        const auto c = slot % 5, r = slot / 5;
        // Slot 7 gives column 2 and row 1, which is (543, 430). On module pages all nine switches
        // share one rectangle.
        if (page == 0)
            enables[(size_t) i]->setBounds (117 + 213 * c, 269 + 161 * r, 115, 36);
        else
            enables[(size_t) i]->setBounds (932, 153, 144, 61);
        open[(size_t) i].setBounds (42 + 213 * c, 314 + 161 * r, 182, 32);
    }

    for (size_t j = 0; j < controls[0].size(); ++j)
        controls[0][j]->setBounds (650 + 140 * (int) j, 588, 124, 112);

    auto& list = controls[(size_t) page];

    switch (page)
    {
        case 1:
            // The loop is bounded by the ten entries of tunePositions, so any further controls
            // keep their earlier bounds.
            for (size_t j = 0; j < list.size() && j < std::size (tunePositions); ++j)
                list[j]->setBounds (tunePositions[j]);
            instrument.setBounds (395, 202, 330, 334);
            break;

        case 2: case 3: case 5: case 6: case 7:
        {
            const auto grid = gridOf (page);
            for (size_t j = 0; j < list.size(); ++j)
            {
                const auto k = (int) j;
                // For example, page 2 index 6 falls in column 1, row 1, giving x = 257, y = 388
                // and a width of 186.
                list[j]->setBounds (50 + grid.pitch * (k % grid.columns), 236 + 152 * (k / grid.columns),
                                    grid.pitch - 21, 137);
            }
            break;
        }

        case 4:
            for (size_t j = 0; j < list.size(); ++j)
                list[j]->setBounds (49 + 128 * (int) j, 230, 119, 131);
            bandSelector.setBounds (61, 420, 152, 35);
            for (size_t k = 0; k < bandControls.size(); ++k)
                bandControls[k]->setBounds (271 + 198 * (int) k, 390, 174, 139);
            break;

        case 8:
            if (eqInstrument != nullptr)
                eqInstrument->setBounds (27, 203, 790, 235);
            if (eqGainBank != nullptr)
                eqGainBank->setBounds (833, 203, 260, 235);
            eqBandSelector.setBounds (52, 482, 151, 35);
            for (size_t k = 0; k < eqBandControls.size(); ++k)
                eqBandControls[k]->setBounds (233 + 210 * (int) k, 448, 195, 115);
            break;

        case 9:
            if (gatePage != nullptr)
                gatePage->setBounds (30, 203, 1060, 374);
            break;

        case 10:
            if (ravuzPage != nullptr)
                ravuzPage->setBounds (30, 203, 1060, 374);
            break;

        default:
            break;
    }

    // A page without Advanced, or with it on, keeps the full arrangement; the
    // gate page places its own fields.
    if (! hasDisclosure() || page == 9 || advancedPages[(size_t) page])
        return;

    if (page == 1)
    {
        // Indices 4 and 5 are essential on page 1, so they move into the space left by the hidden
        // controls. The size check guards the indexing.
        if (list.size() > 5)
        {
            list[4]->setBounds (764, 274, 142, 156);
            list[5]->setBounds (923, 274, 142, 156);
        }
        return;
    }

    // Pages 2 to 7: the essential controls share one row.
    int count = 0;
    for (size_t i = 0; i < list.size(); ++i)
        count += essential (page, i) ? 1 : 0;

    // Page 2 has six essential controls, giving a width of 169 and 153-unit widgets. The max
    // avoids dividing by zero when no controls are essential.
    const auto width = 1016 / std::max (1, count);
    int k = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (essential (page, i))
            list[i]->setBounds (52 + width * k++, 280, width - 16, 174);
}
