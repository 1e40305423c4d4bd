#include "ui/nFontTitleWriter.h"

#include "ui/nTextLayout.h"
#include "ui/nWindowSystemFont.h"

void nFontTitleWriter::WriteTitle(const nWindow& window, nPicture& target, const nRect2D& area)
{
    if (!m_fonts || !m_fonts->IsOpen() || area.x1 <= area.x0 || area.y1 <= area.y0)
        return;
    nTextParameters parameters;
    parameters.font = m_fonts->FindWindowSystemFont(window.GetTitleFont().GetCStr());
    parameters.size = window.GetTitleSize();
    const uint32_t colour = window.GetTitleColor();  // red in the low byte
    parameters.red = colour & 0xFF;
    parameters.green = (colour >> 8) & 0xFF;
    parameters.blue = (colour >> 16) & 0xFF;
    parameters.alpha = (colour >> 24) & 0xFF;
    parameters.alignment = TextAlignCenter;
    nTextBox clip;
    clip.x0 = area.x0;
    clip.y0 = area.y0;
    clip.x1 = area.x1;
    clip.y1 = area.y1;
    nTextLayout layout;
    const nTextBox measured = MeasureText(layout, window.GetTitle().GetCStr() ? window.GetTitle().GetCStr() : "", parameters, clip);
    // Centred across by the alignment, and down by its line box, as a text widget placed in the
    // middle of the title rows.
    nTextBox box = clip;
    box.y0 = clip.y0 + (clip.Height() - measured.Height()) / 2;
    box.y1 = box.y0 + measured.Height();
    RenderText(&target, layout, box, clip);
}
