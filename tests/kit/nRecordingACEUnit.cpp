/*
 * Runs the recording unit's own codes on its position and opacity, keeps a record of each slice it
 * is handed along with its share of the remaining time, and counts the records by code.
 */
#include "tests/kit/nRecordingACEUnit.h"

#include <string>

#include "tests/kit/nCallLog.h"

bool nRecordingACEUnit::ExecuteCommand(nACECommand* record, float slice)
{
    // A null record or a zero slice goes straight to the base and is not recorded.
    if (!record || slice == 0.0f) return nACEUnit::ExecuteCommand(record, slice);
    // Slice 0.25 with 0.5 remaining gives f = 0.5, so the value closes half of its remaining gap.
    const float f = slice / record->remaining;
    calls.push_back({record->code, slice, f});
    if (m_log) m_log->Add("unit.Execute(" + std::to_string(record->code) + "," + FormatFloat(slice) + ")");
    switch (record->code) {
        case ACECodeToPosition:
            for (int i = 0; i < 3; ++i) position[i] += (record->parameters[i] - position[i]) * f;
            return true;
        case ACECodeOffsetPosition:
            // Offsets are spread evenly by slice over the whole duration, not by f: a slice of 0.5
            // of a 2.0 duration adds a quarter of each parameter.
            for (int i = 0; i < 3; ++i) position[i] += record->parameters[i] * (slice / record->duration);
            return true;
        case ACECodeToAlpha:
            alpha += (record->parameters[0] - alpha) * f;
            alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
            return true;
        default: return nACEUnit::ExecuteCommand(record, slice);
    }
}

int32_t nRecordingACEUnit::CountCalls(int32_t code) const
{
    int32_t n = 0;
    for (const Call& c : calls) n += c.code == code;
    return n;
}
