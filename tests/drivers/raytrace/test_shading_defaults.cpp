/*
 * Checks what the raytracer's shading gives for each material channel when the material has no
 * render map, or an empty one: diffuse and specular give the material's colours, glossiness its
 * value in x, and normal, modulate, constant and opacity fixed vectors.
 */
#include <gtest/gtest.h>

#include "drivers/raytrace/nRaytracerShading.h"
#include "resources/nMaterial.h"
#include "resources/nRenderMap.h"

namespace {

// Checks each component on its own, so a failure names the component that differs.
void ExpectVector(const nVector& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Without a render map, or with a map lacking the channel's root, each channel gives the
// material's own value for it.
TEST(RaytracerShadingDefaults, ChannelsWithoutARootGiveTheMaterialDefaults)
{
    nMaterial material(nullptr);
    material.diffuse = nVector(0.25f, 0.5f, 0.75f, 1.0f);
    material.specular = nVector(0.1f, 0.2f, 0.3f, 0.4f);
    material.glossiness = 0.7f;
    nRaytracerShading shading(nullptr);
    nRaytraceHit hit;
    hit.material = &material;
    // The second pass sets an empty map, so both paths must give the same values.
    for (bool withMap : {false, true}) {
        SCOPED_TRACE(withMap ? "empty render map" : "no render map");
        if (withMap)
            material.SetRenderMap(new nRenderMap());
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapNormal), 0, 0, 1, 1);
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapDiffuse), 0.25f, 0.5f, 0.75f, 1);
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapModulate), 1, 1, 1, 1);
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapSpecular), 0.1f, 0.2f, 0.3f, 0.4f);
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapGlossiness), 0.7f, 0, 0, 1);
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapConstant), 0, 0, 0, 1);
        ExpectVector(shading.GetMaterialChannel(hit, RenderMapOpacity), 1, 0, 0, 1);
        // Channel numbers on either side of the known ones give -1 in every component.
        ExpectVector(shading.GetMaterialChannel(hit, 7), -1, -1, -1, -1);
        ExpectVector(shading.GetMaterialChannel(hit, -1), -1, -1, -1, -1);
    }
}

}
