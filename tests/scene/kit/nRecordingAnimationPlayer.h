#ifndef N_RECORDINGANIMATIONPLAYER_H
#define N_RECORDINGANIMATIONPLAYER_H

#include <cstdint>
#include <map>

#include "core/nQuaternion.h"
#include "scene/nAnimationPlayer.h"

class nCallLog;

// An animation player whose item has every channel id it is asked about, each starting at 0, and
// a rotation. It keeps the channels' values and counts the writes of each, and writes every write
// into the call log, when given one: "player.SetChannel(<id>,<value>)", "player.SetOrientation".
class nRecordingAnimationPlayer : public nAnimationPlayer
{
public:
    explicit nRecordingAnimationPlayer(nCallLog* log = 0) : m_log(log) {}

    bool GetChannel(int32_t id, float& value) override;
    bool SetChannel(int32_t id, float value) override;
    void GetOrientation(nQuaternion& q) override { q = orientation; }
    bool SetOrientation(const nQuaternion& q) override;

    std::map<int32_t, float> channels;
    std::map<int32_t, int> writes;
    nQuaternion orientation;
    int orientationWrites = 0;

private:
    nCallLog* m_log;
};

#endif
