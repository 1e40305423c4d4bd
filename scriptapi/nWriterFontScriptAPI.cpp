/*
 * Gives Squirrel scripts raster-font loading and text drawing through two functions, two getters
 * and three alignment constants. RegisterWriterFontScriptAPI installs DestroyFont as the lifetime
 * hook of the raster-font object kind and then registers both tables, so a font a script loads is
 * deleted through that hook. LoadWriterFont builds the font for the script machine's engine and
 * returns it as a script object. Write unpacks eight arguments and a colour vector and hands them
 * to the renderer for the current frame.
 */
#include "scriptapi/nWriterFontScriptAPI.h"

#include "core/nVector.h"
#include "render/nRenderer.h"
#include "resources/nRasterFont.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptObjectKinds.h"

namespace {

// Lifetime hook for raster-font script objects: native is the pointer that LoadWriterFont passed
// to ReturnObject.
void DestroyFont(void* native)
{
    delete static_cast<nRasterFont*>(native);
}

// A font for the engine of the machine the script runs on (the renderer's own engine); a
// null font object when the description or its pages do not load (logged by the font).
SQInteger LoadWriterFont(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    const char* path;
    const char* pageBase;
    // Args checks each argument against its type and fills the locals; on a mismatch the script
    // call fails with SQ_ERROR.
    if (!s.Args(renderer, path, pageBase)) return SQ_ERROR;
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    // A handle with no nSquirrelVM behind it passes a null engine, and nRasterFont::New gets to
    // decide what that means.
    nRasterFont* font = nRasterFont::New(vm ? vm->GetEngine() : 0, path, pageBase);
    // A failed load still returns an object, and font != 0 tells ReturnObject whether it wraps a
    // real font.
    return s.ReturnObject(font, objectTypeRasterFont, font != 0);
}

SQInteger Write(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nRasterFont* font;
    const char* text;
    float x, y, size;
    bool keepAspect;
    int32_t alignment;
    if (!s.Args(renderer, font, text, x, y, size, keepAspect, alignment)) return SQ_ERROR;
    nVector colour;
    // The colour is the ninth argument, after the eight that Args reads, and it is read as four
    // components.
    if (!s.GetVector4(9, colour)) return SQ_ERROR;
    renderer->Write(font, text, x, y, size, keepAspect, alignment, &colour);
    return s.Return();
}

}  // namespace

// Each entry holds the script name, the native function, the Squirrel typemask ('.' for the root,
// 'x' instance, 's' string, 'n' number, 'b' bool, 'i' integer) and the help text; the zero entry
// ends the table.
const ScriptFunctionDecl g_WriterFontScriptFunctions[] = {
    {"RendererLoadWriterFont", LoadWriterFont, ".xss", "(renderer: Renderer, description, pages) -> RasterFont | A raster font from its NML description and its TGA pages named `pages` + \"_00.tga\", \"_01.tga\" ... (as \"fonts/arial.nml\" and \"fonts/arial\"), owned by the script object; a null one, with a line, when it does not load."},
    {"RendererWrite", Write, ".xxsnnnbix", "(renderer: Renderer, font: RasterFont, text, x, y, size, keepAspect, align, colour: Vector) | Writes a line of text straight onto the output with a raster font, for the frame being drawn (call it from a render event such as OnRenderUI): (x, y) from 0 to 1 across and down from the top-left corner, `size` scaling the glyphs, `keepAspect` keeping their shape on a wide output, `align` a WriterAlign constant, the colour red, green, blue and alpha in x, y, z and w."},
    {"WriterFontGetLineHeight", ScriptGet<&nRasterFont::GetLineHeight>, ".x", "(font: RasterFont) -> float | The font's line height."},
    {"WriterFontGetBaseline", ScriptGet<&nRasterFont::GetBaseLine>, ".x", "(font: RasterFont) -> float | The font's base line."},
    {0, 0, 0}};

// The values are the raster alignment enum as it is, so RendererWrite can pass align straight
// through.
const ScriptConstantDecl g_WriterFontScriptConstants[] = {
    {"WriterAlignLeft", RasterAlignLeft, ScriptConstantInteger, "RendererWrite: the text starts at x."},
    {"WriterAlignRight", RasterAlignRight, ScriptConstantInteger, "RendererWrite: the text ends at 1 - x."},
    {"WriterAlignMiddle", RasterAlignMiddle, ScriptConstantInteger, "RendererWrite: the text is centred on x."},
    {0, 0, 0}};

void RegisterWriterFontScriptAPI(HSQUIRRELVM v)
{
    // This comes before registration so that every font object created afterwards is freed by
    // DestroyFont.
    ScriptSetObjectTypeLifetime(objectTypeRasterFont, nObjectTypeLifetime{0, 0, DestroyFont});
    ScriptRegisterFunctions(v, g_WriterFontScriptFunctions);
    ScriptRegisterConstants(v, g_WriterFontScriptConstants);
}
