// The calls a scene's own handlers ask for while the scene walks or empties its lists: kept,
// and carried out once the evaluation, set-up, reset, deletion or drawing has ended.

#include "scene/nScene.h"

void nScene::AskCall(nSceneCall call)
{
    if (call < 0 || call >= SceneCallCount) return;
    for (int32_t i = 0; i < m_askedCount; ++i)
        if (m_asked[i] == call) return;
    m_asked[m_askedCount++] = (uint8_t)call;
    CarryOutAskedCalls();
}

void nScene::CarryOutAskedCalls()
{
    if (IsBusy() || m_carryingOut || m_askedCount == 0) return;
    // Calls the handlers of these ask for wait for the next end: a reset asking for a reset
    // is carried out once a frame, never in a loop.
    uint8_t calls[SceneCallCount];
    const int32_t count = m_askedCount;
    for (int32_t i = 0; i < count; ++i) calls[i] = m_asked[i];
    m_askedCount = 0;
    m_carryingOut = true;
    for (int32_t i = 0; i < count; ++i) CarryOut((nSceneCall)calls[i]);
    m_carryingOut = false;
}

void nScene::CarryOut(nSceneCall call)
{
    switch (call) {
        case SceneCallReset: Reset(); break;
        case SceneCallSetup: Setup(true, 1); break;
        case SceneCallFlushDeletions: FlushDeletionQueue(); break;
        case SceneCallDeleteContent: DeleteContent(true); break;
        case SceneCallEnd: m_flags |= SceneFlagQuit; break;
        default: break;
    }
}
