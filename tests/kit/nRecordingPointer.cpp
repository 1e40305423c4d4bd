/*
 * Each read logs itself and returns the test's next frame unchanged.
 */
#include "tests/kit/nRecordingPointer.h"

#include "tests/kit/nCallLog.h"

nUIPointerFrame nRecordingPointer::ReadFrame()
{
    if (m_log) m_log->Add("pointer.ReadFrame");
    return next;
}
