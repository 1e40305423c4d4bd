/*
 * Keeps one script handler per event id in a flat vector searched in order, and owns the closure
 * and context objects each handler holds: replacing, removing or clearing a handler deletes them.
 * GetUIEventName maps the gapless nUIEvent ids to their script constant names by offset from the
 * first id.
 */
#include "ui/nEventTable.h"

#include <cstddef>

#include "core/nScriptObject.h"

namespace {
void ReleaseScriptObjects(nEventHandler& handler)
{
    delete handler.closure;
    delete handler.context;
    handler.closure = 0;
    handler.context = 0;
}
}

const char* GetUIEventName(int32_t id)
{
    static const char* const kNames[] = {
        "EventLeftMouseClick",
        "EventRightMouseClick",
        "EventMiddleMouseClick",
        "EventLeftMouseDown",
        "EventRightMouseDown",
        "EventMiddleMouseDown",
        "EventLeftMouseUp",
        "EventRightMouseUp",
        "EventMiddleMouseUp",
        "EventMouseEnter",
        "EventMouseLeave",
        "EventMouseMove",
        "EventMove",
        "EventShade",
        "EventUnshade",
    };
    // The ids run from 1 to 15 without gaps, so id 4 (EventLeftMouseDown) reads kNames[3]; 0 or
    // any id past 15 gives NULL.
    return id >= EventLeftMouseClick && id <= EventUnshade ? kNames[id - EventLeftMouseClick] : 0;
}

void nEventTable::SetHandler(int32_t id, nScriptObject* closure, nScriptObject* context, int32_t line)
{
    for (size_t i = 0; i < m_handlers.size(); ++i)
        if (m_handlers[i].id == id) {
            // The old objects are deleted before the new pointers are stored in the same slot, so
            // the handler keeps its place in the vector.
            ReleaseScriptObjects(m_handlers[i]);
            m_handlers[i].closure = closure;
            m_handlers[i].context = context;
            m_handlers[i].line = line;
            return;
        }
    // An id not yet present is appended, so handlers keep the order in which their ids were first
    // set.
    m_handlers.push_back(nEventHandler{id, closure, context, line});
}

const nEventHandler* nEventTable::Find(int32_t id) const
{
    for (size_t i = 0; i < m_handlers.size(); ++i)
        if (m_handlers[i].id == id)
            return &m_handlers[i];
    return 0;
}

void nEventTable::RemoveHandler(int32_t id)
{
    for (size_t i = 0; i < m_handlers.size(); ++i)
        if (m_handlers[i].id == id) {
            ReleaseScriptObjects(m_handlers[i]);
            m_handlers.erase(m_handlers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

void nEventTable::Clear()
{
    // The swap empties m_handlers before any script object is deleted, so the table already reads
    // as empty while the deletions run.
    std::vector<nEventHandler> handlers;
    handlers.swap(m_handlers);
    for (size_t i = 0; i < handlers.size(); ++i)
        ReleaseScriptObjects(handlers[i]);
}
