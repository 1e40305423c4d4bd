// The Emitter family through real Squirrel: the census against its manifest, the setters as a
// table of cases, the particle model by name, and a sweep of plausible and wrong arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/nResourceCache.h"
#include "scene/nEmitter.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nMLTestSupport.h"

namespace {

// The fixture is a scene with an emitter "smoke" and a light "lamp", both held with the item kind.
// "em" is the emitter record the script cast produces, and "wrongEmitter" is an empty CObject.
class EmitterAPI : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        nScriptAPITest::SetUp();
        // The engine gets this fixture's cache before the scene is made, so particle models load
        // through it. It is detached only at the end of TearDown.
        engine.SetResourceCache(&cache);
        CreateScene();
        smoke = scene->CreateEmitter("smoke");
        lamp = scene->CreateLight("lamp", 1, 0.5f);
        ASSERT_NE(smoke, nullptr);
        Hold("smokeItem", smoke, objectTypeItem);
        Hold("lampItem", lamp, objectTypeItem);
        Hold("nullEmitter", nullptr, objectTypeEmitter);
        // Both names are root-table slots, so every later Exec and Eval can see them.
        Exec("::em <- ItemCastToEmitter(smokeItem); ::wrongEmitter <- CObject();");
        // The model file exists only in memory. Its TTL of 1.5 is what the setter test reads back
        // from the loaded model.
        ASSERT_TRUE(nMLPutMemoryFile("puff.npm", "<NML=1.0>\n<ParticleModel= <TTL=1.5> >"));
    }
    void TearDown() override
    {
        // The emitter's model is cleared first, while smoke still exists. Only then does the base
        // teardown run.
        Emitter().SetParticleModel(nullptr);
        nScriptAPITest::TearDown();
        engine.SetResourceCache(nullptr);
    }
    // The cast relies on smoke having been made by CreateEmitter.
    nEmitter& Emitter() { return static_cast<nMEmitter*>(smoke)->GetEmitter(); }

    nResourceCache cache;
    nMItem* smoke = 0;
    nMItem* lamp = 0;
};

TEST_F(EmitterAPI, CensusAgainstTheManifest)
{
    std::vector<std::string> expected;
    std::vector<Function> registered;
    const std::vector<ManifestFunction> functions = ReadFunctionManifest("emitter_functions.tsv");
    for (const ManifestFunction& f : functions) {
        expected.push_back(f.name);
        // The mask's length is passed as each function's parameter-check entry.
        registered.push_back({f.name.c_str(), (SQInteger)f.mask.size()});
    }
    // The emitter family has exactly five functions.
    EXPECT_EQ(functions.size(), 5u);
    ExpectFunctions(registered.data(), registered.size());
}

TEST_F(EmitterAPI, SettersStoreTheirScalesAndTheModelLoadsByName)
{
    // Every setter returns null on success. A null emitter, an item that is not an emitter, and an
    // integer model name each give their own error text.
    const Expected cases[] = {
        {"EmitterSetBirthRateScale(em, 2.5)", "null"},
        {"EmitterSetBirthSpeedScale(em, 0.5)", "null"},
        {"EmitterSetBirthSizeScale(em, 3)", "null"},
        {"EmitterSetBirthOpacityScale(em, 0.25)", "null"},
        {"EmitterSetParticleModel(em, \"puff.npm\")", "null"},
        {"EmitterSetBirthRateScale(nullEmitter, 1)", "error: CObject is null"},
        {"EmitterSetBirthRateScale(smokeItem, 1)", "error: Expected 'Emitter' got 'Item'"},
        {"EmitterSetParticleModel(em, 3)", "error: EmitterSetParticleModel: parameter 2 (model) is an integer, not a string"},
    };
    ExpectEvals(cases);
    nEmitter& e = Emitter();
    EXPECT_FLOAT_EQ(e.m_birthRateScale, 2.5f);
    EXPECT_FLOAT_EQ(e.m_birthSpeedScale, 0.5f);
    EXPECT_FLOAT_EQ(e.m_birthSizeScale, 3.0f);
    EXPECT_FLOAT_EQ(e.m_birthOpacityScale, 0.25f);
    ASSERT_NE(e.GetParticleModel(), nullptr);
    EXPECT_FLOAT_EQ(e.GetParticleModel()->m_timeToLive, 1.5f);
    // Cached: a second emitter's request gives the same model.
    Exec("EmitterSetParticleModel(em, \"puff.npm\");");
    // A second load of the same name returns the very pointer LoadParticleModel gives, so the
    // cache hands out one model.
    EXPECT_EQ(e.GetParticleModel(), LoadParticleModel(&engine, "puff.npm", false));
    // A model set after the set-up leaves the emitter without a pool until the next one.
    EXPECT_EQ(e.GetPool(), nullptr);
    smoke->Setup();
    EXPECT_NE(e.GetPool(), nullptr);
}

TEST_F(EmitterAPI, OnlyEmittersCastToEmitters)
{
    EXPECT_EQ(Eval("ItemCastToEmitter(lampItem)"), "error: Cannot cast item to emitter");
    EXPECT_EQ(Eval("ItemCastToEmitter(smokeItem).type() == EngineTypeEmitter"), "true");
}

TEST_F(EmitterAPI, SweepOfPlausibleAndWrongArguments)
{
    const std::vector<std::string> wrong = {"null", "1.5", "7", "\"s\"", "true", "[]", "{}", "Vector(0, 0, 0)",
                                            "Matrix3()", "CObject()", "nullEmitter", "smokeItem", "wrongEmitter"};
    // Values are chosen per mask letter. 'n' gets numbers including NaN and an infinity, 's' gets
    // strings including empty, missing and path-climbing names, and any other letter gets em.
    auto plausible = [](char letter) -> std::vector<std::string> {
        switch (letter) {
            case 'n': return {"1", "0", "-1", "1e30", "0.0 / 0.0", "1e300 * 1e300"};
            case 's': return {"\"puff.npm\"", "\"\"", "\"missing.npm\"", "\"../../x\""};
            default: return {"em"};
        }
    };
    // These are the error prefixes this test hands to SweepCalls as known errors.
    const std::vector<std::string> knownErrors = {"wrong number of parameters", "parameter ", "CObject is null",
                                                  "Expected '", "Invalid instance type", "invalid type tag",
                                                  "Item is not an emitter"};
    for (const ManifestFunction& f : ReadFunctionManifest("emitter_functions.tsv")) {
        // The letters after the first describe the parameters in order.
        const std::string letters = f.mask.substr(1);
        Lines base;
        // The base call uses the first plausible value in every position.
        for (char letter : letters) base.push_back(plausible(letter)[0]);
        // For each position p, the lists built here try every plausible value and then every wrong
        // one.
        const auto argLists = SweepArgumentLists(base, [&](size_t p) {
            Lines values = plausible(letters[p]);
            values.insert(values.end(), wrong.begin(), wrong.end());
            return values;
        });
        std::vector<SweptCall> calls;
        ASSERT_NO_FATAL_FAILURE(calls = SweepCalls(f.name, argLists, knownErrors, 2));
        for (const SweptCall& c : calls) {
            // Any call that does not fail must return null, as every setter does.
            if (c.result.compare(0, 7, "error: ") != 0) {
                EXPECT_EQ(c.result, "null") << c.call;
            }
        }
    }
    // The emitter still runs a frame after whatever the sweep stored.
    Exec("EmitterSetParticleModel(em, \"puff.npm\");");
    // Setup is called again because a model set after set-up leaves the emitter without a pool.
    // The frame then runs on whatever scales the sweep left.
    smoke->Setup();
    Emitter().Update(1.0f / 60.0f);
    EXPECT_EQ(Eval("ItemGetName(smokeItem)"), "smoke");
}

}  // namespace
