#ifndef N_RECORDINGPOINTER_H
#define N_RECORDINGPOINTER_H

#include "ui/nUIRouter.h"

class nCallLog;

// The pointer device of a 2D scene: every read reports the frame the test put in `next` and is
// written into the call log, when given one, as "pointer.ReadFrame".
class nRecordingPointer : public nUIPointer
{
public:
    explicit nRecordingPointer(nCallLog* log = 0) : m_log(log) {}
    nUIPointerFrame ReadFrame() override;

    nUIPointerFrame next;

private:
    nCallLog* m_log;
};

#endif
