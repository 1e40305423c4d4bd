/*
 * Tests the animation player's blending through a recording player, whose motions are two-key
 * ramps or quaternion turns placed in the player's motion list. The tests check the weighted mean
 * of channels and the slerped orientation, cross-fades and immediate replacement, and weight
 * fades. They also check ignored channel ids, the done rules of a motion source across loop modes,
 * and a source list held outside the player that outlives it. The last test reads and writes the
 * player as NML. Update does all blending, so values on the recording player are checked after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/nMetaTag.h"
#include "core/nQuaternion.h"
#include "scene/nAnimationPlayer.h"
#include "scene/nMotion.h"
#include "tests/scene/kit/nRecordingAnimationPlayer.h"
#include "tests/support/nLogCapture.h"

namespace {

// A motion whose channel holds value + slope * t over [0, length].
nMotion* RampMotion(const char* name, int32_t channel, float value, float slope = 0.0f, float length = 10.0f)
{
    // Only key 1's time is set; the cross-fade test reads 2.5 at t 0.25 from value 0 and slope 10,
    // so the ramp is read as value + slope * t.
    nMotion* motion = new nMotion(name);
    nMotionChannel* c = motion->AddChannel(channel);
    c->SetKeyCount(2);
    c->GetKey(0)->value = value;
    c->GetKey(1)->time = length;
    c->GetKey(1)->value = value + slope * length;
    return motion;
}

nMotion* Own(nRecordingAnimationPlayer& player, nMotion* motion)
{
    // The motion goes into the player's own motion list, which FindMotion searches, and the tests
    // never delete it themselves.
    player.GetMotions().InsertAfter(motion, 0);
    return motion;
}

// sqrt(2)/2, the axis part and w of a quarter turn about one axis.
const float kHalfSqrt = 0.70710678f;

TEST(AnimationPlayer, WeightedMeanOfSourcesWritingOneChannel)
{
    nRecordingAnimationPlayer player;
    // A value on a channel that no motion drives, to show Update leaves it alone.
    player.channels[ChannelYPos] = 123.0f;
    nMotion* zero = Own(player, RampMotion("zero", ChannelXPos, 0.0f));
    nMotion* eight = Own(player, RampMotion("eight", ChannelXPos, 8.0f));
    player.PlayMotion(zero, nullptr, 0.0f, true, 1.0f);
    // Both sources are played with true and fade 0 and stay side by side; weights 1 and 3 average
    // 0 and 8 into (1*0 + 3*8) / 4 = 6.
    player.PlayMotion(eight, nullptr, 0.0f, true, 3.0f);
    player.channels[ChannelXPos] = 50.0f;  // the first source overwrites what was there
    player.Update(0.0f);
    EXPECT_FLOAT_EQ(player.channels[ChannelXPos], 6.0f);
    EXPECT_EQ(player.channels[ChannelYPos], 123.0f);  // nobody writes it
    EXPECT_EQ(player.writes[ChannelYPos], 0);
    EXPECT_EQ(player.orientationWrites, 0);  // no source drives the rotation
}

TEST(AnimationPlayer, CrossFadeBlendsTwoMotionsOntoTheChannels)
{
    nRecordingAnimationPlayer player;
    nMotion* ramp = Own(player, RampMotion("ramp", ChannelXPos, 0.0f, 10.0f));  // 10 per second
    nMotion* hold = Own(player, RampMotion("hold", ChannelXPos, 2.0f));
    Own(player, RampMotion("scale", ChannelYScl, 4.0f));
    EXPECT_EQ(player.FindMotion("hold"), hold);
    EXPECT_EQ(player.FindMotion("Hold"), nullptr);

    // With false and no fade, a is the only source; 0.25 s at 10 per second gives 2.5.
    nAnimationSource* a = player.PlayMotion(ramp, nullptr, 0.0f, false, 1.0f);
    player.Update(0.25f);
    EXPECT_FLOAT_EQ(player.channels[ChannelXPos], 2.5f);

    nAnimationSource* b = player.PlayMotion(hold, nullptr, 1.0f, false, 1.0f);  // a fades out, b fades in
    EXPECT_FLOAT_EQ(a->GetWeightSpeed(), -1.0f);
    EXPECT_TRUE(a->GetDropWhenFaded());
    EXPECT_FLOAT_EQ(b->GetWeight(), 0.0f);
    // Each step moves b up and a down by 0.25 in weight while a's clock keeps running. At step 1:
    // wb 0.25, wa 0.75, va = 10 * 0.5 = 5, so the channel is (0.75*5 + 0.25*2) / 1 = 4.25.
    for (int step = 1; step <= 4; ++step) {
        player.Update(0.25f);
        float wb = 0.25f * step, wa = 1.0f - wb;
        float va = 10.0f * (0.25f + 0.25f * step);
        // At step 4, wa is 0 and a is already gone, so that step is checked after the loop
        // instead.
        if (step < 4) {
            ASSERT_EQ(player.GetSourceList().GetCount(), 2);
            EXPECT_FLOAT_EQ(player.channels[ChannelXPos], (wa * va + wb * 2.0f) / (wa + wb)) << "step " << step;
        }
    }
    // At the end of the fade a has weight 0 and is dropped in that same update.
    EXPECT_EQ(player.GetSourceList().GetCount(), 1);
    EXPECT_EQ(player.GetSourceList().GetAt(0), b);
    EXPECT_FLOAT_EQ(player.channels[ChannelXPos], 2.0f);
    EXPECT_FLOAT_EQ(b->GetWeight(), 1.0f);
    EXPECT_EQ(b->GetWeightSpeed(), 0.0f);
    // "scale" is in the motion list but never played, so its channel is never written.
    EXPECT_EQ(player.writes[ChannelYScl], 0);
}

TEST(AnimationPlayer, FadeInReachesItsTargetAndStops)
{
    nRecordingAnimationPlayer player;
    // With fade 0.5 the weight starts at 0 and rises 1 per 0.5 s, so four updates of 0.125 s reach
    // exactly 1.
    nAnimationSource* s = player.PlayMotion(Own(player, RampMotion("m", ChannelXPos, 1)), nullptr, 0.5f, false, 1.0f);
    for (int i = 0; i < 4; ++i) player.Update(0.125f);
    EXPECT_EQ(s->GetWeight(), 1.0f);
    EXPECT_EQ(s->GetWeightSpeed(), 0.0f);
    // A fifth update keeps the weight at 1 instead of passing it, while the clock goes on to 5 *
    // 0.125 = 0.625.
    player.Update(0.125f);
    EXPECT_EQ(s->GetWeight(), 1.0f);
    EXPECT_FLOAT_EQ(s->GetClock(), 0.625f);
}

TEST(AnimationPlayer, ImmediateReplacementDropsEveryOtherSourceInTheNextUpdate)
{
    // Counts live sources in its constructor and destructor, so the test sees when the player
    // deletes them.
    struct Counted : nMotionAnimationSource
    {
        Counted(nMotion* m, int* alive) : nMotionAnimationSource(m, nullptr), alive(alive) { ++*alive; }
        ~Counted() override { --*alive; }
        int* alive;
    };
    nRecordingAnimationPlayer player;
    nMotion* m = Own(player, RampMotion("m", ChannelXPos, 5));
    int alive = 0;
    player.AddSource(new Counted(m, &alive), 0.0f, true, 1.0f);
    player.AddSource(new Counted(m, &alive), 0.0f, true, 1.0f);
    // The third source is added with false and fade 0. The first source reads weight 0 at once,
    // the next Update deletes both earlier sources, and last stays at its weight of 0.5.
    nAnimationSource* last = player.AddSource(new Counted(m, &alive), 0.0f, false, 0.5f);
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(player.GetSourceList().GetAt(0)->GetWeight(), 0.0f);
    player.Update(0.01f);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(player.GetSourceList().GetCount(), 1);
    EXPECT_EQ(player.GetSourceList().GetAt(0), last);
    EXPECT_FLOAT_EQ(last->GetWeight(), 0.5f);
    // Clear deletes the remaining source, leaving the player neither playing nor with anything
    // left to do.
    player.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsDone());
}

nMotion* TurnMotion(const char* name, const nQuaternion& to)
{
    // The track holds the same rotation at both of its keys, so the turn is constant over time.
    // The one-key alpha channel gives the motion a plain channel to write beside the track.
    nMotion* motion = RampMotion(name, ChannelXRot, 7.0f);  // replaced by the track
    motion->SetUseQuaternion(true);
    motion->GetQuaternionTrack().AddKey(0.0f, to);
    motion->GetQuaternionTrack().AddKey(10.0f, to);
    nMotionChannel* alpha = motion->AddChannel(ChannelAlpha);
    alpha->SetKeyCount(1);
    alpha->GetKey(0)->value = 0.25f;
    return motion;
}

TEST(AnimationPlayer, OrientationBlendBySlerpAboveTheWeightThreshold)
{
    const nQuaternion turnY(0, kHalfSqrt, 0, kHalfSqrt);
    const nQuaternion turnX(kHalfSqrt, 0, 0, kHalfSqrt);
    nRecordingAnimationPlayer player;
    nMotion* y = Own(player, TurnMotion("y", turnY));
    nMotion* x = Own(player, TurnMotion("x", turnX));
    player.PlayMotion(y, nullptr, 0.0f, true, 1.0f);
    // Weights 1 for y and 3 for x, both kept since both are played with true.
    player.PlayMotion(x, nullptr, 0.0f, true, 3.0f);
    player.Update(0.0f);
    nQuaternion expected = nQuaternion::Slerp(0.25f, turnX, turnY);  // weight 1 of 4 stays with y
    EXPECT_NEAR(player.orientation.x, expected.x, 1e-5f);
    EXPECT_NEAR(player.orientation.y, expected.y, 1e-5f);
    EXPECT_NEAR(player.orientation.w, expected.w, 1e-5f);
    EXPECT_EQ(player.writes[ChannelXRot], 0);  // the track replaces the rotation channels
    // Both motions write alpha 0.25, so their weighted mean is 0.25 as well.
    EXPECT_FLOAT_EQ(player.channels[ChannelAlpha], 0.25f);

    // A source of weight 0.005 is left out of the rotation but still writes its channels.
    nRecordingAnimationPlayer light;
    nMotion* lx = Own(light, TurnMotion("x", turnX));
    nMotion* solo = Own(light, RampMotion("solo", ChannelAlpha, 0.75f));
    // Two sources of weight 0.005: lx's alpha is 0.25 and solo's is 0.75, so the mean (0.005*0.25
    // + 0.005*0.75) / 0.01 is 0.5. lx's rotation is not written at all.
    light.PlayMotion(lx, nullptr, 0.0f, true, 0.005f);
    light.PlayMotion(solo, nullptr, 0.0f, true, 0.005f);
    light.Update(0.0f);
    EXPECT_EQ(light.orientationWrites, 0);
    EXPECT_FLOAT_EQ(light.channels[ChannelAlpha], 0.5f);
}

TEST(AnimationPlayer, ChannelsOutsideTheTableAndOutsideUpdateAreIgnored)
{
    nRecordingAnimationPlayer player;
    nMotion* m = Own(player, RampMotion("m", ChannelXPos, 1.0f));
    // Id 0 is a valid channel; the channels moved to ids 40 and -3 lie outside the player's
    // channel table.
    m->AddChannel(0)->SetKeyCount(1);
    nMotionChannel* far = m->AddChannel(ChannelXPos);
    far->SetId(40);
    far->SetKeyCount(1);
    nMotionChannel* negative = m->AddChannel(ChannelXPos);
    negative->SetId(-3);
    negative->SetKeyCount(1);
    player.PlayMotion(m, nullptr, 0.0f, false, 1.0f);
    player.Update(0.1f);
    EXPECT_EQ(player.writes.count(40), 0u);
    EXPECT_EQ(player.writes.count(-3), 0u);
    // Each valid channel is written exactly once in the Update.
    EXPECT_EQ(player.writes[0], 1);
    EXPECT_EQ(player.writes[ChannelXPos], 1);

    player.ApplyChannel(ChannelXPos, 99.0f, 1.0f);  // no accumulators outside Update
    // The value stays the 1 written by the ramp in the last Update.
    EXPECT_EQ(player.channels[ChannelXPos], 1.0f);
}

TEST(AnimationSource, IsDoneTable)
{
    // The keys span times 1 to 3, which become the source's loop start and end; "inside", "past"
    // and "before" are judged against that span.
    nMotion motion("m");
    nMotionChannel* c = motion.AddChannel(ChannelXPos);
    c->SetKeyCount(2);
    c->GetKey(0)->time = 1.0f;
    c->GetKey(1)->time = 3.0f;
    nMotion empty("empty");
    nMotion turnOnly("turn");
    turnOnly.SetUseQuaternion(true);
    turnOnly.GetQuaternionTrack().AddKey(0.5f, nQuaternion());
    turnOnly.GetQuaternionTrack().AddKey(2.0f, nQuaternion());

    struct Case
    {
        const char* name;
        nMotion* motion;
        int32_t mode;
        float scale;
        float clock;
        bool done;
    };
    // In this table the repeating modes never end. A forward source is done past the end (3.01 >
    // 3), a backwards one before the start (0.99 < 1), and a paused one (scale 0) before the start
    // too. With no motion, or a motion with neither keys nor a track, the source is done at once.
    // A track-only motion is judged by its track's 0.5 to 2 span.
    const Case cases[] = {
        {"repeat never ends", &motion, LoopRepeat, 1.0f, 100.0f, false},
        {"oscillate never ends", &motion, LoopOscillate, 1.0f, 100.0f, false},
        {"offset never ends", &motion, LoopOffsetRepeat, -1.0f, -100.0f, false},
        {"constant inside", &motion, LoopConstant, 1.0f, 3.0f, false},
        {"constant past the end", &motion, LoopConstant, 1.0f, 3.01f, true},
        {"backwards inside", &motion, LoopConstant, -1.0f, 1.0f, false},
        {"backwards before the start", &motion, LoopConstant, -1.0f, 0.99f, true},
        {"paused before the start", &motion, LoopReset, 0.0f, 0.5f, true},
        {"no motion", nullptr, LoopConstant, 1.0f, 0.0f, true},
        {"nothing to play", &empty, LoopConstant, 1.0f, 0.0f, true},
        {"track only, inside", &turnOnly, LoopConstant, 1.0f, 1.5f, false},
        {"track only, past", &turnOnly, LoopConstant, 1.0f, 2.5f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case uses a fresh source, set up as mode, then scale, then clock, before IsDone is
        // asked.
        nMotionAnimationSource source(k.motion, nullptr);
        source.SetLoopMode(k.mode);
        source.SetClockScale(k.scale);
        source.SetClock(k.clock);
        EXPECT_EQ(source.IsDone(), k.done);
    }
    nMotionAnimationSource fromMotion(&motion, nullptr);
    EXPECT_EQ(fromMotion.GetLoopStart(), 1.0f);
    EXPECT_EQ(fromMotion.GetLoopEnd(), 3.0f);
    nMotionAnimationSource fromEmpty(&empty, nullptr);
    // A motion without keys leaves the loop at the widest curve range.
    EXPECT_EQ(fromEmpty.GetLoopStart(), kCurveRangeFirst);
    EXPECT_EQ(fromEmpty.GetLoopEnd(), kCurveRangeLast);
}

TEST(AnimationSourceList, ScriptListOutlivesThePlayer)
{
    // The list is declared outside the player's scope, so it survives the player's destruction.
    nAnimationSourceList list;
    {
        nRecordingAnimationPlayer player;
        nMotion* m = Own(player, RampMotion("m", ChannelXPos, 0.0f, 1.0f));
        // Both plays of the same motion go into the list.
        player.PlayMotion(m, &list, 0.0f, true, 1.0f);
        player.PlayMotion(m, &list, 0.0f, true, 1.0f);
        EXPECT_EQ(list.GetCount(), 2);
        // Each list setter applies to every source in the list: clock 2 at half speed, a repeating
        // loop of [0.5, 1.5], and a weight target of 0.5 at speed 1.
        list.SetClock(2.0f);
        list.SetClockScale(0.5f);
        list.SetWeight(0.5f, 1.0f);
        list.SetLoop(0.5f, 1.5f);
        list.SetLoopMode(LoopRepeat);
        // One second at scale 0.5 moves the clock from 2 to 2.5. Then 2.5 - 0.5 is exactly two
        // loop lengths of 1, so the motion time is 0.5 and the ramp of slope 1 gives 0.5 from both
        // sources.
        player.Update(1.0f);
        EXPECT_FLOAT_EQ(list.GetClock(), 2.5f);
        EXPECT_FLOAT_EQ(list.GetAt(1)->GetWeight(), 0.5f);    // ramped down from 1 and stopped there
        EXPECT_FLOAT_EQ(player.channels[ChannelXPos], 0.5f);  // 2.5 wrapped into [0.5, 1.5]
    }
    // The player and its motions are gone; the list still reaches its sources' own fields.
    list.SetClock(4.0f);
    // With the player gone, the list still sets its sources' own clock and weight; asking for
    // weight -2 at speed 0 reads back as 0.
    list.SetWeight(-2.0f, 0.0f);
    EXPECT_EQ(list.GetClock(), 4.0f);
    EXPECT_EQ(list.GetAt(0)->GetWeight(), 0.0f);
    // An index past the two sources gives null.
    EXPECT_EQ(list.GetAt(2), nullptr);

    nAnimationSourceList none;
    // An empty list reports clock 0.
    EXPECT_EQ(none.GetClock(), 0.0f);
}

TEST(MotionPlayerNML, ReadAppendsMotionsAndWriteRoundTrips)
{
    nRecordingAnimationPlayer player;
    // The motion already in the list shows that reading appends: 1 existing plus 2 read gives 3.
    Own(player, RampMotion("existing", ChannelXPos, 1.0f));
    std::unique_ptr<nMetaTag> tag(new nMetaTag("MotionPlayer"));
    tag->AddChild(new nMetaTag("Flag", 3));
    nMetaTag* motions = tag->AddChild(new nMetaTag("Motions"));
    motions->AddChild(new nMetaTag("Motion"))->AddChild(new nMetaTag("Id", "Run"));
    // A Motion tag without an Id is read under the name "NewMotion", as FindMotion shows below.
    motions->AddChild(new nMetaTag("Motion"));
    {
        // The capture is scoped, so only the first read is required to log nothing.
        nLogCapture log;
        ASSERT_TRUE(player.Deserialize(nullptr, tag.get()));
        EXPECT_TRUE(log.Lines().empty());
    }
    ASSERT_EQ(player.GetMotions().GetCount(), 3);
    EXPECT_NE(player.FindMotion("Run"), nullptr);
    EXPECT_NE(player.FindMotion("NewMotion"), nullptr);

    // Serialize returns a new tag owned here; reading it into a fresh player restores the three
    // motions in order, keys included.
    std::unique_ptr<nMetaTag> written(player.Serialize(nullptr));
    ASSERT_TRUE(written);
    nRecordingAnimationPlayer other;
    ASSERT_TRUE(other.Deserialize(nullptr, written.get()));
    ASSERT_EQ(other.GetMotions().GetCount(), 3);
    EXPECT_TRUE(other.GetMotions().GetAt(0)->GetName() == "existing");
    EXPECT_EQ(other.GetMotions().GetAt(0)->GetChannels().GetAt(0)->GetKey(0)->value, 1.0f);

    // Unknown tags at either level are logged with a "[*]" line and skipped, and the read still
    // succeeds.
    motions->AddChild(new nMetaTag("Path"));
    tag->AddChild(new nMetaTag("Speed", 1.0f));
    nLogCapture log;
    EXPECT_TRUE(other.Deserialize(nullptr, tag.get()));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[*] Unknown tag 'Path' in <Motions>.\n",
                                                     "[*] Unknown tag 'Speed' in <MotionPlayer>.\n"}));
    // A root tag other than MotionPlayer fails the whole read with a "[!]" line.
    nMetaTag wrong("Motions");
    log.Clear();
    EXPECT_FALSE(other.Deserialize(nullptr, &wrong));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[!] Could not parse motion player. Root tag id is incorrect (Motions).\n"});
}

}
