#ifndef N_RECORDINGACEUNIT_H
#define N_RECORDINGACEUNIT_H

#include <cstdint>
#include <vector>

#include "ace/nACEUnit.h"

class nCallLog;

// The codes of the recording unit's vocabulary; a test defines them in its manager.
enum nRecordingACECode
{
    ACECodeToPosition = 0,      // 3 parameters: the position moves a share of its remaining way each slice
    ACECodeOffsetPosition = 1,  // 3 parameters: the position moves by them, spread over the duration
    ACECodeToAlpha = 5          // 1 parameter: the opacity moves like a position, kept in 0..1
};

// A command-list unit with a small vocabulary over a position of three floats and an opacity.
// It keeps every slice of a command it is handed (f: the share of the command's remaining time
// that slice covers) and writes it into the call log, when given one, as
// "unit.Execute(<code>,<slice>)"; the built-ins and other codes then go to the base.
class nRecordingACEUnit : public nACEUnit
{
public:
    struct Call
    {
        int32_t code;
        float slice;
        float f;
    };

    explicit nRecordingACEUnit(nCallLog* log = 0) : m_log(log) {}
    bool ExecuteCommand(nACECommand* record, float slice) override;

    int32_t CountCalls(int32_t code) const;  // slices handed of that code

    std::vector<Call> calls;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;

private:
    nCallLog* m_log;
};

#endif
