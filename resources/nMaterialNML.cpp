// The "Material" NML tag: reading and writing of nMaterial.
#include "resources/nMaterial.h"

#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "resources/nRenderMap.h"
#include "resources/nResourceLoader.h"

namespace {

// One name and value of a lookup table; Lookup takes the first match in table order, and the
// writers index some tables directly by value.
struct NamedValue
{
    const char* name;
    int32_t value;
};

// Render mask children in the order they are written; the aliases after them are only read.
const NamedValue kRenderMaskNames[] = {
    {"Shadeless", MaterialRenderShadeless},
    {"Smoothing", MaterialRenderSmooth},
    {"Additive", MaterialRenderAdd},
    {"DoubleSided", MaterialRenderDoubleSided},
    {"Wireframe", MaterialRenderWire},
    {"VertexColor", MaterialRenderVertexColor},
    {"SoftBody", SoftBody},
    {"Subtractive", MaterialRenderSub},
    {"ForceVertexNormal", MaterialRenderVertexNormal},
    {"NormalMapTangent", MaterialRenderNormalMapTangent},
    {"ParralaxDisp", ParralaxDisp},
    {"NoZWrite", MaterialRenderNoDepthWrite},
    {"NoZTest", MaterialRenderNoDepthTest},
    {"NoFog", MaterialRenderNoFog},
    {"FixedFunction", MaterialRenderFixedFunction},
    {"Toon", MaterialRenderToonShading},
    {"AlphaToFrame", AlphaToFrame},
    {"AlphaSoftZ", AlphaSoftZ},
    {"RGB", MaterialRenderVertexColor},
    {"Substractive", MaterialRenderSub},
};
// The first 18 entries, all but the aliases "RGB" and "Substractive", so VertexColor is written
// under its own name. Bits without an entry, such as 0x8000 (Skinned), are neither read nor
// written.
const int kWrittenRenderMaskNames = 18;

// Stage channel names as read; the first nine name channels 2 to 10 when written.
const NamedValue kStageChannelNames[] = {
    {"Decal", MaterialChannelDecal},
    {"Opacity", MaterialChannelOpacity},
    {"Specular", MaterialChannelSpecular},
    {"Glossiness", MaterialChannelGlossiness},
    {"Normal", MaterialChannelNormal},
    {"Reflection", MaterialChannelReflection},
    {"SelfIllum", MaterialChannelSelfIllum},
    {"Light", MaterialChannelLightmap},
    {"BlendRGB", MaterialChannelBlendRGB},
    {"Diffuse", MaterialChannelDiffuse},
    {"Detail", MaterialChannelDecal},
    {"VertexColor", MaterialChannelLightmap},
    {"Color", MaterialChannelLightmap},
};

// Written as kOperatorNames[op - 1]: Multiply (1) at index 0, Add (2) at index 1, so the order has
// to follow the enum.
const NamedValue kOperatorNames[] = {
    {"Multiply", MaterialOperatorMultiply},
    {"Add", MaterialOperatorAdd},
};

// Written as kUVSourceNames[uvSource - 1], in enum order like the operator table.
const NamedValue kUVSourceNames[] = {
    {"UVMap", MaterialUVMap},
    {"LSNormal", MaterialLSNormal},
    {"FrontMap", MaterialFrontMap},
};

// On no match value is left as it was and false is returned.
template<size_t N>
bool Lookup(const NamedValue (&table)[N], const nString& name, int32_t* value)
{
    for (const NamedValue& entry : table) {
        if (name == entry.name) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

// The string value of tag looked up in table; false for another value type or an unknown name.
template<size_t N>
bool LookupValue(const NamedValue (&table)[N], const nMetaTag* tag, int32_t* value)
{
    // The type test comes first, so a numeric Channel or Operator is treated like an unknown name.
    return tag->GetType() == TagType_String && Lookup(table, tag->GetValue().GetText(), value);
}

// A colour of the material, read as a field: written when any component differs from the
// default (x, y, z from its number, w from 1) by 1e-6 or more, with W when AlwaysW or when the
// alpha differs.
template<nVector nMaterial::*Field, bool AlwaysW>
struct Colour : nMLFieldRow<Field>
{
    template<class T>
    static void Write(const T& material, const nMLWrite& out)
    {
        const nVector& colour = material.*Field;
        // Example: the Diffuse row has 1.0, so (1, 1, 1, 1) is not written and (1, 1, 1, 0.5) is
        // written with W; the Self row has 0.0, so (0.2, 0, 0, 1) is written without W.
        const float n = (float)out.value.number;
        const float d[4] = {colour.x - n, colour.y - n, colour.z - n, colour.w - 1.0f};
        bool differs[4];
        for (int i = 0; i < 4; ++i) differs[i] = d[i] >= 1e-6f || d[i] <= -1e-6f;
        if (differs[0] || differs[1] || differs[2] || differs[3]) out.Add(colour.ToMetaTag(out.tag, AlwaysW || differs[3]));
    }
};

void WarnBogusStage(int32_t stage, const nString& material)
{
    *g_log << "[*] Bogus channel in texture stage " << stage << " material '" << material.GetCStr() << "'.\n";
}

// A stage that has a texture, as a "TextureStage" tag; the stage's channel and UV source are
// written by name, any other (bogus) value warns.
void WriteTextureStage(const nMaterialStage& stage, int32_t i, const nString& material, const nMLWrite& write)
{
    // A stage without a texture is not written at all, whatever its other fields hold.
    if (!stage.texture.IsValid()) return;
    nMetaTag* out = new (std::nothrow) nMetaTag(write.tag);
    // When the tag cannot be added, nothing more is written for this stage, while the other stages
    // still are.
    if (!write.Add(out)) {
        *g_log << "[*] Could not serialize a texture stage in material '" << material.GetCStr() << "'.\n";
        return;
    }
    AppendTag(out, new (std::nothrow) nMetaTag("Index", i));
    // Active is written only when set; the reader starts each stage inactive, so its absence reads
    // back as inactive.
    if (stage.active) AppendTag(out, new (std::nothrow) nMetaTag("Active"));
    AppendTag(out, new (std::nothrow) nMetaTag("Texture", stage.texture->GetName().GetCStr()));
    AppendTag(out, new (std::nothrow) nMetaTag("UV", (int32_t)stage.uvIndex));
    if (!stage.wrapU) AppendTag(out, new (std::nothrow) nMetaTag("NoWrapU"));
    if (!stage.wrapV) AppendTag(out, new (std::nothrow) nMetaTag("NoWrapV"));
    // Other operator values write no Operator child, which reads back as None.
    if (stage.op == MaterialOperatorMultiply || stage.op == MaterialOperatorAdd)
        AppendTag(out, new (std::nothrow) nMetaTag("Operator", kOperatorNames[stage.op - 1].name));
    // Channel - 2 indexes the table: Decal (2) is entry 0, BlendRGB (10) entry 8. Diffuse is left
    // out because the reader takes it when Channel is absent; None or a value out of range warns
    // and also writes no Channel, so it reads back as Diffuse.
    if (stage.channel >= MaterialChannelDecal && stage.channel <= MaterialChannelBlendRGB)
        AppendTag(out, new (std::nothrow) nMetaTag("Channel", kStageChannelNames[stage.channel - 2].name));
    else if (stage.channel != MaterialChannelDiffuse)
        WarnBogusStage(i, material);
    // UVMap is left out, as Reset gives every stage UVMap before the reader sees the tag.
    if (stage.uvSource == MaterialLSNormal || stage.uvSource == MaterialFrontMap)
        AppendTag(out, new (std::nothrow) nMetaTag("UVSource", kUVSourceNames[stage.uvSource - 1].name));
    else if (stage.uvSource != MaterialUVMap)
        WarnBogusStage(i, material);
}

}

nTexture* LoadMaterialTexture(nOrvex* engine, const char* name, const nMetaTag* tag)
{
    return LoadTexture(engine, name ? name : "", false, false, tag);
}

// The children of "Material", read and written, with the defaults of the colours and
// parameters.
const nMLTagRule<nMaterial> nMaterial::kTags[] = {
    {"Id", [](nMaterial& m, nMetaFile*, nMetaTag* t) { nMLReadValue(t, m.m_name); },
     [](const nMaterial& m, const nMLWrite& out) { out.Add(new (std::nothrow) nMetaTag(out.tag, m.m_name.GetCStr())); }},
    {"Diffuse", Colour<&nMaterial::diffuse, true>(), 1.0f},
    {"Specular", Colour<&nMaterial::specular, false>(), 1.0f},
    {"Self", Colour<&nMaterial::self, false>(), 0.0f},
    {"Ambient", Colour<&nMaterial::ambient, false>(), 1.0f},
    {"Glossiness", nMLField<&nMaterial::glossiness>, 0.4f},
    {"Opacity", nMLField<&nMaterial::opacity>, 1.0f},
    {"Reflection", nMLField<&nMaterial::reflection>, 0.0f},
    {"IOR", nMLField<&nMaterial::ior>, 1.0f},
    {"AlphaThreshold", nMLField<&nMaterial::alphaThreshold>, 0.1f},
    {"MaxSmoothingAngle", nMLField<&nMaterial::maxSmoothingAngle>, 0.0f},
    {"PhysicMaterial", [](nMaterial& m, nMetaFile* d, nMetaTag* t) { m.nPhysicMaterial::Deserialize(d, t); },
     [](const nMaterial& m, const nMLWrite& out) { out.Add(m.nPhysicMaterial::Serialize(out.document)); }},
    {"RenderMask", [](nMaterial& m, nMetaFile*, nMetaTag* t) { m.ReadRenderMask(t); },
     [](const nMaterial& m, const nMLWrite& out) {
         // No RenderMask tag for flags 0; on reading, an absent tag leaves the 0 that Reset set.
         if (m.renderFlags == 0) return;
         nMetaTag* mask = new (std::nothrow) nMetaTag(out.tag);
         if (!out.Add(mask)) {
             *g_log << "[*] Could not serialize material '" << m.m_name.GetCStr() << "' render word.\n";
             return;
         }
         for (int i = 0; i < kWrittenRenderMaskNames; ++i)
             if (m.renderFlags & (uint32_t)kRenderMaskNames[i].value) AppendTag(mask, new (std::nothrow) nMetaTag(kRenderMaskNames[i].name));
     }},
    // The names are no part of the defaults (Reset keeps them).
    {"Shader", [](nMaterial& m, nMetaFile*, nMetaTag* t) { nMLReadValue(t, m.m_shaderName); },
     [](const nMaterial& m, const nMLWrite& out) {
         if (!m.m_shaderName.IsEmpty()) out.Value(m.m_shaderName);
     }},
    {"ShaderMap",
     [](nMaterial& m, nMetaFile* d, nMetaTag* t) {
         // On allocation failure the previous map stays. The new map is installed before parsing,
         // so SetRenderMap deletes any map from an earlier ShaderMap child and the last child
         // wins.
         if (nRenderMap* map = new (std::nothrow) nRenderMap()) {
             m.SetRenderMap(map);
             map->Parse(m.m_engine, d, t);
         }
     },
     [](const nMaterial& m, const nMLWrite& out) {
         // The default map is left out; reading the file again rebuilds it from the stages.
         if (m.m_renderMap && !m.m_renderMapDefault) out.Add(m.m_renderMap->Serialize(out.document));
     }},
    {"TextureStage", [](nMaterial& m, nMetaFile* d, nMetaTag* t) { m.ReadTextureStage(d, t); },
     [](const nMaterial& m, const nMLWrite& out) {
         // Each of the six stages goes out with its index, so reading puts it back at the same
         // place.
         for (int32_t i = 0; i < kStageCount; ++i) WriteTextureStage(m.m_stages[i], i, m.m_name, out);
     }},
};

void nMaterial::SetFieldDefaults()
{
    nMLSetDefaults(*this, kTags);
}

bool nMaterial::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    // The root is checked before Reset, so a tag of another name leaves the material untouched.
    if (!nMLCheckRoot(tag, "Material", "material")) return false;
    Reset();
    nMLReadChildren(*this, document, tag, kTags, "Material");
    // A NaN reads as the lowest glossiness.
    glossiness = glossiness >= 0.01f ? (glossiness <= 16.0f ? glossiness : 16.0f) : 0.01f;

    // Update runs first so the channel table holds the stages just read; AddEmbeddedOpacity below
    // reads that table.
    Update();
    // A map with all seven roots null counts as empty and gives way to the default one.
    if (m_renderMap && m_renderMap->IsEmpty()) {
        *g_log << "[*] Shader map of material '" << m_name.GetCStr()
               << "' gives no surface channel, the default map is used.\n";
        SetRenderMap(0);
    }
    if (!m_renderMap) {
        SetRenderMap(BuildDefaultRenderMap());
        m_renderMapDefault = true;
    }
    // The Opacity stage this may add reaches the channel table and the alpha flag only at the next
    // Update or Setup.
    AddEmbeddedOpacity();
    return true;
}

void nMaterial::ReadRenderMask(nMetaTag* tag)
{
    // Flags are replaced, not added to, so a second RenderMask tag overrides the first.
    renderFlags = 0;
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) {
        int32_t bit = 0;
        // A name in the table sets its bit; "Lit" is accepted and sets nothing; any other name
        // warns.
        if (Lookup(kRenderMaskNames, child->GetName(), &bit))
            renderFlags |= (uint32_t)bit;
        else if (!(child->GetName() == "Lit"))
            nMLWarningStart(child) << "Unknown tag '" << child->GetName().GetCStr() << "' in material '"
                                   << m_name.GetCStr() << "'.\n";
    }
}

void nMaterial::ReadTextureStage(nMetaFile* document, nMetaTag* tag)
{
    // Without an integer Index the whole stage is skipped.
    const nMetaTag* indexTag = FirstChildNamed(tag, "Index");
    int32_t index = 0;
    if (!indexTag || !indexTag->GetValue().GetInt(&index)) {
        *g_log << "[*] Illegal index tag type in material '" << m_name.GetCStr() << "'.\n";
        return;
    }
    if (index < 0 || index >= kStageCount) {
        *g_log << "[*] Illegal texture stage index " << index << " in material '" << m_name.GetCStr()
               << "'.\n";
        return;
    }
    // Only these fields are cleared; texture, UV source, UV matrix and wrapping keep their values,
    // which after Reset are the defaults, but a second TextureStage with the same Index starts
    // from the first one's.
    nMaterialStage& stage = m_stages[index];
    stage.active = 0;
    stage.channel = MaterialChannelNone;
    stage.op = MaterialOperatorNone;
    stage.uvIndex = 0;

    // Channel is read before the other children, since the Texture child needs it to flag normal
    // maps. An unknown name warns and leaves None, so the stage counts as free to AddStage.
    if (const nMetaTag* channelTag = FirstChildNamed(tag, "Channel")) {
        int32_t channel = MaterialChannelNone;
        if (LookupValue(kStageChannelNames, channelTag, &channel))
            stage.channel = channel;
        else
            *g_log << "[*] Unknown channel for texture stage " << index << " of material '"
                   << m_name.GetCStr() << "'.\n";
    } else {
        stage.channel = MaterialChannelDiffuse;
    }

    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) {
        const nString& name = child->GetName();
        int32_t value = 0;
        if (name == "Texture") {
            nString path(stage.texture.IsValid() ? stage.texture->GetName() : nString());
            if (!nMLReadValue(child, path)) continue;  // the stage keeps its texture
            nTexture* texture = LoadMaterialTexture(m_engine, path.GetCStr(), child);
            stage.texture = texture;
            if (texture && stage.channel == MaterialChannelNormal)
                texture->SetFlag(TextureNormalMap, true);
        } else if (name == "Active") {
            stage.active = 1;
        } else if (name == "NoWrapU") {
            stage.wrapU = 0;
        } else if (name == "NoWrapV") {
            stage.wrapV = 0;
        } else if (name == "UV") {
            value = stage.uvIndex;
            // Only the low byte is kept, so 257 becomes 1; ValidateStages deactivates an active
            // UVMap stage with 3 or more.
            if (nMLReadValue(child, value)) stage.uvIndex = (uint8_t)(value & 0xff);
        } else if (name == "Operator") {
            // An unknown or non-string operator silently falls back to None, while an unknown UV
            // source warns and keeps the old one.
            stage.op = LookupValue(kOperatorNames, child, &value) ? value : MaterialOperatorNone;
        } else if (name == "UVSource") {
            if (LookupValue(kUVSourceNames, child, &value))
                stage.uvSource = value;
            else
                *g_log << "[*] Unknown UV source for texture stage " << index << " of material '"
                       << m_name.GetCStr() << "'.\n";
        }
    }
}

void nMaterial::AddEmbeddedOpacity()
{
    nMaterialStage* diffuseStage = m_channels[MaterialChannelDiffuse];
    if (!diffuseStage || !diffuseStage->active || !diffuseStage->texture.IsValid())
        return;
    // Any Opacity stage in the table, even an inactive one, blocks this, as does a texture without
    // translucent content.
    if (m_channels[MaterialChannelOpacity] || !diffuseStage->texture->HasTranslucentContent())
        return;
    // The new stage shares the diffuse texture; AddStage starts it on UV set 0, then it takes the
    // diffuse stage's UV set.
    nMaterialStage* opacityStage = AddStage(MaterialChannelOpacity, diffuseStage->texture.Get(), MaterialUVMap, 0);
    if (opacityStage)
        opacityStage->uvIndex = diffuseStage->uvIndex;
    else
        *g_log << "[*] Diffuse channel texture has embedded alpha but there is no texture stage left to "
               << "enable opacity in material '" << m_name.GetCStr() << "'.\n";
}

nMetaTag* nMaterial::Serialize(nMetaFile* document) const
{
    nMetaTag* root = nMLNewRecordTag("Material", 0);
    if (!root) {
        *g_log << "[!] Could not serialize material '" << m_name.GetCStr() << "'. Failed to create root tag.\n";
        return 0;
    }
    nMLWriteChildren(*this, document, root, kTags);
    return root;
}
