/*
 * Backs the recording player's channels with maps. A read returns the stored value, or 0 for a
 * channel never written, since operator[] inserts it. Each channel or orientation write stores the
 * value, counts the write and, with a log, adds a line.
 */
#include "tests/scene/kit/nRecordingAnimationPlayer.h"

#include <string>

#include "tests/kit/nCallLog.h"

bool nRecordingAnimationPlayer::GetChannel(int32_t id, float& value)
{
    value = channels[id];
    return true;
}

bool nRecordingAnimationPlayer::SetChannel(int32_t id, float value)
{
    channels[id] = value;
    ++writes[id];
    if (m_log) m_log->Add("player.SetChannel(" + std::to_string(id) + "," + FormatFloat(value) + ")");
    return true;
}

bool nRecordingAnimationPlayer::SetOrientation(const nQuaternion& q)
{
    orientation = q;
    ++orientationWrites;
    if (m_log) m_log->Add("player.SetOrientation");
    return true;
}
