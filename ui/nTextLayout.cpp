// Text layout of the window system: inline commands, UTF-8, lines, measuring and drawing.
#include "ui/nTextLayout.h"

#include <cstring>

#include "core/nLog.h"
#include "core/nMLParser.h"
#include "core/nString.h"
#include "pictures/nPicture.h"
#include "ui/nWindowSystemFont.h"

namespace {

const int32_t kMaxCommandSize = 1024;  // size commands are kept within 1..kMaxCommandSize pixels

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// True only when at least strlen(word) bytes remain before end and they match, so it never reads
// past end.
bool StartsWith(const char* p, const char* end, const char* word)
{
    const size_t length = std::strlen(word);
    return size_t(end - p) >= length && std::memcmp(p, word, length) == 0;
}

// The decoded character at p and its glyph: an invalid byte is one character of one byte, drawn
// as the replacement character.
struct nTextChar
{
    // The decoded value, or kTextInvalidCodePoint when the bytes at p were no valid sequence.
    uint32_t codePoint;
    // How far to step; always 1 to 4, never 0, so loops over text always advance.
    int32_t bytes;
};

// DecodeUTF8 returns 0 for empty, truncated or malformed input; such a byte then counts as one
// character, so bad text is walked byte by byte.
nTextChar ReadChar(const char* p, const char* end)
{
    nTextChar c;
    c.bytes = DecodeUTF8(p, end, &c.codePoint);
    if (c.bytes == 0) {
        c.codePoint = kTextInvalidCodePoint;
        c.bytes = 1;
    }
    return c;
}

// The height a line adds: its own height and the heading, in whole pixels (as drawing moves down).
int32_t LineAdvance(const nTextLine& line, const nTextParameters& parameters)
{
    // Both terms are in 64ths of a pixel: heading 8 at size 16 gives 128, a height of 1152 (18 px)
    // brings it to 1280, and 1280 >> 6 adds 20 pixels.
    return (parameters.heading * parameters.size + line.height) >> 6;
}

// Reads the comma-separated integers of a command between its '(' and ')'.
bool ReadCommandValues(const char* p, const char* close, int32_t* values, int32_t count)
{
    // Every value but the last must be followed by ',' and the last must end exactly at close: "
    // 255, 0,0 ,128" passes, "1,2" for four values or "16x" fails.
    for (int32_t i = 0; i < count; ++i) {
        p = ScanSkipBlanks(p, close);
        values[i] = nStringToInt(p);
        // The pointer is moved past the optional sign and digits here, apart from the conversion;
        // with no digits p stays put and the separator check decides.
        if (p < close && *p == '-') ++p;
        while (p < close && *p >= '0' && *p <= '9') ++p;
        p = ScanSkipBlanks(p, close);
        if (i + 1 < count) {
            if (p >= close || *p != ',') return false;
            ++p;
        } else if (p != close) {
            return false;
        }
    }
    return true;
}

// Alpha-over of a colour on one 8-bit pixel channel set: out alpha = sa + da - sa x da / 256, each
// colour (sc x sa + dc x da - sa x (dc x da) / 256) / out alpha, both clamped to 0..255.
void BlendAlphaOver(const int32_t source[4], int32_t target[4])
{
    const int32_t sa = source[3];
    const int32_t da = target[3];
    // Example: sa 128 over da 255 gives 128 + 255 - 127 = 256, clamped to 255; alpha 0 sets every
    // colour to 0 instead of dividing by zero.
    const int32_t alpha = Clamp(sa + da - sa * da / 256, 0, 255);
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t dc = target[c];
        target[c] = alpha ? Clamp((source[c] * sa + dc * da - sa * (dc * da) / 256) / alpha, 0, 255) : 0;
    }
    target[3] = alpha;
}

// Blends one glyph's coverage into a 32-bit picture, every pixel inside clip (already within
// the picture), the channels where the picture's format puts them.
void DrawGlyph(nPicture* picture, const nTextBox& clip, const nGlyphBitmap& bitmap, int32_t x, int32_t y,
               const nTextGlyphStep& step)
{
    const nPictureFormat& format = picture->GetFormat();
    const uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    const uint8_t shifts[4] = {format.redShift, format.greenShift, format.blueShift, format.alphaShift};
    // The span is the glyph box cut to clip, so every pixel and coverage index touched lies inside
    // both.
    const int32_t x0 = Max(x, clip.x0), x1 = x + bitmap.width < clip.x1 ? x + bitmap.width : clip.x1;
    const int32_t y0 = Max(y, clip.y0), y1 = y + bitmap.rows < clip.y1 ? y + bitmap.rows : clip.y1;
    // Rows are taken as exactly width x 4 bytes, which holds for the 32-bit pictures RenderText
    // accepts.
    const size_t stride = size_t(picture->GetWidth()) * 4;
    for (int32_t py = y0; py < y1; ++py) {
        const uint8_t* coverage = &bitmap.coverage[size_t(py - y) * size_t(bitmap.width)];
        uint8_t* row = picture->GetPixels() + size_t(py) * stride;
        for (int32_t px = x0; px < x1; ++px) {
            const int32_t c = coverage[px - x];
            if (!c) continue;
            // Coverage scales the colour's alpha: coverage 255 with alpha 255 gives 65025 >> 8 =
            // 254.
            const int32_t source[4] = {step.red, step.green, step.blue, (c * step.alpha) >> 8};
            uint32_t word;
            std::memcpy(&word, row + size_t(px) * 4, 4);
            int32_t target[4];
            for (int32_t k = 0; k < 4; ++k)
                target[k] = masks[k] ? int32_t((word & masks[k]) >> shifts[k]) : 255;
            BlendAlphaOver(source, target);
            for (int32_t k = 0; k < 4; ++k)
                if (masks[k]) word = (word & ~masks[k]) | ((uint32_t(target[k]) << shifts[k]) & masks[k]);
            std::memcpy(row + size_t(px) * 4, &word, 4);
        }
    }
}

}

bool nTextParameters::operator==(const nTextParameters& o) const
{
    // The font is compared by pointer, so two parameter sets are equal only with the very same
    // font object.
    return font == o.font && size == o.size && red == o.red && green == o.green && blue == o.blue &&
           alpha == o.alpha && format == o.format && alignment == o.alignment &&
           columnWidth == o.columnWidth && tracking == o.tracking && heading == o.heading;
}

// ---------------------------------------------------------------------------------------------
// Commands and characters

nTextCommand ParseTextCommand(const char* p, const char* end, const char** next, bool quiet)
{
    nTextCommand command;
    *next = p;
    // Anything not starting with "~~" is returned as no command with *next left at p.
    if (end - p < 2 || p[0] != '~' || p[1] != '~') return command;
    const char* word = p + 2;
    int32_t count = 0;
    const char* open = 0;
    // Only these exact spellings are recognised; open points at the '(' (after the 5 letters of
    // Color or 4 of Size).
    if (StartsWith(word, end, "Color(") || StartsWith(word, end, "COLOR(")) {
        command.kind = TextCommandColor;
        count = 4;
        open = word + 5;
    } else if (StartsWith(word, end, "Size(") || StartsWith(word, end, "SIZE(")) {
        command.kind = TextCommandSize;
        count = 1;
        open = word + 4;
    } else {
        // Other "~~" text is no command: *next stays at p and the layout code reads the tildes as
        // ordinary characters.
        return command;
    }
    const char* close = ScanFindChar(open + 1, end, ')');
    // No ')' before end: an error with *next null, which ends the line being laid out or walked.
    if (!close) {
        command.kind = TextCommandError;
        *next = 0;
        return command;
    }
    if (!ReadCommandValues(open + 1, close, command.values, count)) {
        // Measuring logs the fault; WalkTextLine passes quiet so the same text is not reported
        // again on each draw.
        if (!quiet) *g_log << "[!] Error parsing text command components.\n";
        command.kind = TextCommandError;
        *next = 0;
        return command;
    }
    // Out-of-range values would spill into neighbouring channels or ask FreeType for absurd sizes.
    if (command.kind == TextCommandColor) {
        for (int32_t i = 0; i < 4; ++i) command.values[i] = Clamp(command.values[i], 0, 255);
    } else {
        // "~~Size(0)" becomes 1 and "~~Size(5000)" becomes 1024.
        command.values[0] = Clamp(command.values[0], 1, kMaxCommandSize);
    }
    *next = close + 1;
    return command;
}

// Returns the bytes used (1 to 4) with the code point, or 0 with code point 0 for null or empty
// input, a bad lead byte, truncation or a bad continuation byte.
int32_t DecodeUTF8(const char* p, const char* end, uint32_t* codePoint)
{
    *codePoint = 0;
    if (!p || p >= end) return 0;
    const uint8_t lead = uint8_t(*p);
    int32_t count;
    uint32_t value, minimum;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by end is rejected instead of reading past it.
    if (end - p < count) return 0;
    for (int32_t i = 1; i < count; ++i) {
        const uint8_t next = uint8_t(p[i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past 0x10FFFF and the
    // surrogates D800..DFFF.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *codePoint = value;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Lines

const char* LayoutTextLine(const char* base, const char* text, const char* end, nTextLine* line,
                           nTextParameters& parameters, int32_t maxWidth, int32_t maxCharacters)
{
    // Lays out one line from text, with start and end as byte offsets from base; maxWidth is in
    // pixels and maxCharacters in characters, 0 meaning no limit. Size commands update parameters,
    // so the next line starts with the size in force. Returns where the next line begins, or null
    // at the end of text or on a broken command.
    nWindowSystemFont* font = parameters.font;
    while (text < end && *text == ' ') ++text;
    *line = nTextLine();
    line->start = line->end = int32_t(text - base);

    // The line as it stood before the first space of the last run of spaces: a full line goes
    // back there, so it neither ends nor starts with the spaces it broke at.
    struct
    {
        bool set;
        nTextLine line;
        // The size in force at the break, restored when the line goes back there.
        int32_t size;
        // The first space of the run; the next line starts here and skips the spaces.
        const char* at;
    } breakPoint = {false, nTextLine(), 0, 0};
    // The previous glyph for kerning; 0 means none yet, so the first character gets no kerning.
    uint32_t previous = 0;
    bool afterSpace = false;
    const char* p = text;
    const char* rest = 0;
    for (;;) {
        const char* next = p;
        // Commands are taken before each character, also at end of text; a colour command is
        // consumed without effect here since it changes no width.
        nTextCommand command = ParseTextCommand(p, end, &next);
        if (command.kind == TextCommandError) {
            rest = 0;
            break;
        }
        if (command.kind != TextCommandNone) {
            if (command.kind == TextCommandSize) parameters.size = command.values[0];
            p = next;
            continue;
        }
        if (p >= end) {
            rest = 0;
            break;
        }
        if (*p == '\n') {
            rest = p + 1;
            break;
        }
        // A two-character backslash-n in the text breaks the line like a real newline; neither is
        // counted as a character.
        if (*p == '\\' && end - p >= 2 && p[1] == 'n') {
            rest = p + 2;
            break;
        }
        // A column line ends before the character that would exceed the count; the next line
        // starts at it.
        if (maxCharacters > 0 && line->characters >= maxCharacters) {
            rest = p;
            break;
        }

        const nTextChar c = ReadChar(p, end);
        const uint32_t glyph = font->GetGlyphIndex(c.codePoint);
        const nGlyphMetrics metrics = font->GetMetrics(glyph, parameters.size);
        // Step in 64ths of a pixel: kerning, tracking times size, and the advance; a glyph whose
        // metrics did not load adds no advance.
        const int32_t step = (previous ? font->GetKerning(previous, glyph, parameters.size) : 0) +
                             parameters.tracking * parameters.size + (metrics.loaded ? metrics.advance : 0);
        // maxWidth 100 means a limit of 6400, and reaching it exactly also breaks; the check waits
        // for the first character, so an over-wide character still gets a line of its own.
        if (maxWidth > 0 && line->characters > 0 && line->width + step >= maxWidth * 64) {
            if (breakPoint.set) {
                // Back to the break point: the line as before its spaces, ending at the first
                // space, with the size of that moment.
                const int32_t start = line->start;
                *line = breakPoint.line;
                line->start = start;
                line->end = int32_t(breakPoint.at - base);
                parameters.size = breakPoint.size;
                return breakPoint.at;
            }
            // With no space to break at, the word is cut before this character.
            rest = p;
            break;
        }
        const bool space = c.codePoint == ' ';
        // Only the first space of a run after some character sets a break: in "ab  cd" the break
        // is at the first space, with the width of "ab".
        if (space && !afterSpace && line->characters > 0) {
            breakPoint.set = true;
            breakPoint.line = *line;
            breakPoint.size = parameters.size;
            breakPoint.at = p;
        }
        afterSpace = space;
        line->width += step;
        // With size commands inside a line, its height is that of the largest size used.
        line->height = Max(line->height, font->GetLineHeight(parameters.size));
        line->characters += 1;
        line->spaces += space ? 1 : 0;
        previous = glyph;
        p += c.bytes;
    }
    // The end includes any commands consumed after the last character.
    line->end = int32_t(p - base);
    // A line without characters (between two line breaks) keeps the height of a line.
    if (line->characters == 0) line->height = font->GetLineHeight(parameters.size);
    // Text ending in a newline returns null here, so no empty line follows it.
    return rest && rest < end ? rest : 0;
}

nTextBox MeasureText(nTextLayout& layout, const char* text, const nTextParameters& parameters, const nTextBox& box)
{
    // The text is copied; line offsets refer to this copy, and a null text counts as empty.
    layout.m_text.assign(text ? text : "");
    layout.m_parameters = parameters;
    layout.m_lines.clear();
    nTextBox size;
    // Without a font or text the box is empty and the layout has no lines.
    if (!parameters.font || layout.m_text.empty()) return size;

    const bool wraps = parameters.format == TextFormatParagraph || parameters.format == TextFormatColumn;
    const int32_t maxWidth = wraps ? box.Width() : 0;
    // Column format caps characters per line on top of wrapping at the box width.
    const int32_t maxCharacters = parameters.format == TextFormatColumn ? parameters.columnWidth : 0;
    const char* base = layout.m_text.c_str();
    const char* end = base + layout.m_text.size();
    // state carries size commands from line to line, while the layout keeps the starting
    // parameters so drawing can replay the commands from the first line.
    nTextParameters state = parameters;
    int32_t width = 0;
    // Each call adds one line, so non-empty text gives at least one line; the loop ends when
    // LayoutTextLine returns null.
    for (const char* p = base; p;) {
        nTextLine line;
        p = LayoutTextLine(base, p, end, &line, state, maxWidth, maxCharacters);
        layout.m_lines.push_back(line);
        width = Max(width, line.width);
        // The heading uses the size in force at the line's end, as RenderText does when moving
        // down.
        size.y1 += LineAdvance(line, state);
    }
    // Widths are in 64ths, so the box width is truncated to whole pixels.
    size.x1 = width / 64;
    return size;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void WalkTextLine(const nTextLayout& layout, size_t index, int32_t boxWidth, nTextParameters& state,
                  std::vector<nTextGlyphStep>& steps)
{
    // Fills steps with one entry per character of line index, pens in 64ths from the box's left
    // edge. state carries commands from call to call, so lines must be walked in order from the
    // first with one state, as RenderText does.
    steps.clear();
    const std::vector<nTextLine>& lines = layout.GetLines();
    nWindowSystemFont* font = state.font;
    if (index >= lines.size() || !font) return;
    const nTextLine& line = lines[index];
    const char* base = layout.GetText().c_str();
    const char* end = base + layout.GetText().size();

    // room is in whole pixels: a box of 200 and a line of 9632 (150.5 px) leave 50.
    const int32_t room = boxWidth - (line.width >> 6);
    int32_t pen = 0;
    int32_t spaceExtra = 0;
    switch (state.alignment) {
        case TextAlignRight: pen = room * 64; break;
        // Centering halves the room, rounding toward zero: room 50 starts the pen at 1600.
        case TextAlignCenter: pen = (room / 2) * 64; break;
        case TextAlignJustify:
            // The room is spread over the spaces, except on the last line: room 30 over 4 spaces
            // adds 480 (7.5 px) to each.
            if (index + 1 < lines.size() && line.spaces > 0) spaceExtra = (room * 64) / line.spaces;
            break;
        default: break;
    }

    uint32_t previous = 0;
    int32_t count = 0;
    const char* p = base + line.start;
    for (;;) {
        // Commands before every character, and those the line took after its last one; a broken
        // one was reported when the text was measured.
        const char* next = p;
        nTextCommand command = ParseTextCommand(p, end, &next, true);
        if (command.kind == TextCommandError) return;
        if (command.kind != TextCommandNone) {
            if (command.kind == TextCommandColor) {
                state.red = command.values[0];
                state.green = command.values[1];
                state.blue = command.values[2];
                state.alpha = command.values[3];
            } else {
                state.size = command.values[0];
            }
            p = next;
            continue;
        }
        // Stops after as many characters as measuring gave the line, so wrapping is replayed
        // exactly.
        if (count >= line.characters || p >= end) return;
        const nTextChar c = ReadChar(p, end);
        nTextGlyphStep step;
        step.glyph = font->GetGlyphIndex(c.codePoint);
        step.size = state.size;
        step.red = state.red;
        step.green = state.green;
        step.blue = state.blue;
        step.alpha = state.alpha;
        const nGlyphMetrics metrics = font->GetMetrics(step.glyph, state.size);
        // Kerning moves the pen before the glyph is placed and is not part of its advance.
        pen += previous ? font->GetKerning(previous, step.glyph, state.size) : 0;
        step.pen = pen;
        step.advance = state.tracking * state.size + (metrics.loaded ? metrics.advance : 0) +
                       (c.codePoint == ' ' ? spaceExtra : 0);
        pen += step.advance;
        steps.push_back(step);
        previous = step.glyph;
        ++count;
        p += c.bytes;
    }
}

// Rows this far from the picture's top are outside any picture (at most 2^28 rows fit in its block).
const int64_t kTextFarAway = (int64_t)1 << 30;

nTextBox RenderText(nPicture* picture, const nTextLayout& layout, const nTextBox& box, const nTextBox& clip)
{
    const nTextParameters& parameters = layout.GetParameters();
    // Only 32-bit pictures with pixels are drawn into; otherwise an empty box comes back, else the
    // box given.
    if (!parameters.font || !picture || !picture->GetPixels() || picture->GetFormat().bitsPerPixel != 32)
        return nTextBox();
    // The clip cut to the picture's bounds; DrawGlyph relies on this to index pixels.
    nTextBox area = clip;
    area.x0 = Max(area.x0, 0);
    area.y0 = Max(area.y0, 0);
    area.x1 = area.x1 < int32_t(picture->GetWidth()) ? area.x1 : int32_t(picture->GetWidth());
    area.y1 = area.y1 < int32_t(picture->GetHeight()) ? area.y1 : int32_t(picture->GetHeight());

    // A fresh state per call, so colour and size commands replay from the first line on each draw.
    nTextParameters state = parameters;
    std::vector<nTextGlyphStep> steps;
    // Positions in 64 bits: a box far outside the picture (a script's rectangle) must not wrap
    // round into it.
    int64_t top = box.y0;
    for (size_t i = 0; i < layout.GetLines().size(); ++i) {
        const nTextLine& line = layout.GetLines()[i];
        WalkTextLine(layout, i, box.Width(), state, steps);
        // A quarter of the line's height above its bottom.
        const int64_t baseline = ((top * 64 + line.height) >> 6) - ((line.height >> 6) / 4);
        for (const nTextGlyphStep& step : steps) {
            const int64_t pen = (int64_t)box.x0 * 64 + step.pen;
            // A glyph whose span lies wholly left or right of the area is skipped before its
            // bitmap is fetched.
            if (((pen + step.advance) >> 6) < area.x0 || (pen >> 6) >= area.x1) continue;
            const nGlyphBitmap& bitmap = parameters.font->GetBitmap(step.glyph, step.size);
            const int64_t y = baseline - bitmap.top;
            // Rows out of range are dropped before the 32-bit cast, so a faraway box cannot wrap
            // into the picture.
            if (bitmap.loaded && bitmap.width > 0 && y > -kTextFarAway && y < kTextFarAway)
                DrawGlyph(picture, area, bitmap, (int32_t)((pen >> 6) + bitmap.left), (int32_t)y, step);
        }
        // Moves down with the state left by this line's commands, as MeasureText did, so lines
        // land where they were measured.
        top += LineAdvance(line, state);
    }
    return box;
}

nTextBox MeasureFontText(const char* text, nWindowSystemFont* font, int32_t size)
{
    // Sizes text on one line: newlines are skipped, "~~" commands are read as characters, and the
    // height is the tallest glyph, not the line height.
    nTextBox box;
    if (!text || !font) return box;
    const char* end = text + std::strlen(text);
    uint32_t previous = 0;
    int32_t width = 0, height = 0;
    for (const char* p = text; p < end;) {
        const nTextChar c = ReadChar(p, end);
        p += c.bytes;
        if (c.codePoint == '\n') continue;
        const uint32_t glyph = font->GetGlyphIndex(c.codePoint);
        // Kerning is added even before a glyph whose metrics did not load.
        if (previous) width += font->GetKerning(previous, glyph, size);
        previous = glyph;
        const nGlyphMetrics metrics = font->GetMetrics(glyph, size);
        if (!metrics.loaded) continue;
        width += metrics.advance;
        height = Max(height, metrics.height);
    }
    box.x1 = width >> 6;
    box.y1 = height >> 6;
    return box;
}
