/*
 * Turns each frame's pointer reading into script events for a 2D scene. Route drives it: it maps
 * the pointer into internal coordinates, fades or shows the cursor, moves a dragged window, finds
 * the topmost sensitive sprite and the deepest widget under the point, then sends button, move,
 * enter and leave events. m_current and m_previous are snapshots of successive frames, and every
 * event is decided by comparing them. Handlers run through the scene's script VM with an event
 * table. Deletions requested meanwhile are queued and run at the end of Route, and the Forget
 * methods clear router pointers to sprites or widgets being removed.
 */
#include "ui/nUIRouter.h"

#include <algorithm>

#include "core/nScriptObject.h"
#include "core/nScriptValue.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "scriptiface/nScriptVM.h"
#include "ui/nScene2D.h"
#include "ui/nWidget.h"
#include "ui/nWindow.h"

namespace {
// Type tags passed with window and widget pointers in event tables.
const int32_t kObjectTypeWindow = 13;
const int32_t kObjectTypeWidget = 14;

// Points on an edge are outside: for x from 0 to 10, x 0 and x 10 both miss.
bool StrictlyInside(const nRect2D& r, int32_t x, int32_t y)
{
    return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1;
}

// A widget's content rectangle mapped by its window into the space of the pointer position.
nRect2D MappedContent(const nWindow* window, const nWidget* widget)
{
    const nWidgetRect& c = widget->GetContentRect();
    return window->MapRect(nRect2D{c.x0, c.y0, c.x1, c.y1});
}

nWindow* AsWindow(nSprite2D* sprite)
{
    return sprite && sprite->IsWindow() ? static_cast<nWindow*>(sprite) : 0;
}

// Indexed by button: 0 left, 1 right, 2 middle, the order of the down flags.
const int32_t kClickEvents[3] = {EventLeftMouseClick, EventRightMouseClick, EventMiddleMouseClick};
const int32_t kUpEvents[3] = {EventLeftMouseUp, EventRightMouseUp, EventMiddleMouseUp};
const int32_t kDownEvents[3] = {EventLeftMouseDown, EventRightMouseDown, EventMiddleMouseDown};
}

// m_pointer starts at the built-in null pointer and is never null, so Route can always read a
// frame.
nUIRouter::nUIRouter(nScene2D* scene)
    : m_scene(scene), m_pointer(&m_nullPointer), m_dragged(0), m_nx(0.0f), m_ny(0.0f), m_autoHideDelay(0.0f),
      m_lastMove(0.0), m_fadeCompiled(false), m_routing(false)
{
}

void nUIRouter::SetPointer(nUIPointer* pointer)
{
    // Null falls back to the null pointer object.
    m_pointer = pointer ? pointer : &m_nullPointer;
}

void nUIRouter::SetCursorAutoHideDelay(float seconds)
{
    // A delay of zero or less turns hiding off and shows the cursor fully at once.
    m_autoHideDelay = seconds;
    nWindow* cursor = m_scene->GetCursor();
    if (seconds <= 0.0f && cursor) {
        cursor->SetOpacity(1.0f);
        cursor->SetState(Sprite2DStateVisible, true);
    }
}

void nUIRouter::Route()
{
    m_routing = true;
    // Every decision below compares this frame with the last; press slots carry over through this
    // copy.
    m_previous = m_current;
    const nUIPointerFrame frame = m_pointer->ReadFrame();
    // Placing comes first: auto-hiding and dragging read the new position.
    PlaceCursor(frame);
    AutoHideCursor();
    if (m_dragged) {
        // The dragged window moves by the pointer's change, before the hit test sees it at its new
        // place.
        m_dragged->SetPosition(m_dragged->GetPosition().x + static_cast<float>(m_current.x - m_previous.x),
                               m_dragged->GetPosition().y + static_cast<float>(m_current.y - m_previous.y));
        SendWindowEvent(m_dragged, EventMove);
    }
    m_current.window = HitTest();
    nWindow* window = AsWindow(m_current.window);
    m_current.widget = window ? FindWidgetAt(window, window->GetBaseWidget(), m_current.x, m_current.y) : 0;
    for (int32_t b = 0; b < 3; ++b) {
        m_current.down[b] = frame.down[b];
        // press holds the widget where a button went down, to tell a click from a plain release.
        if (m_current.down[b] && !m_previous.down[b])
            m_current.press[b] = m_current.widget;
    }
    // While dragging no button events are sent; releasing the left button ends the drag.
    if (!m_dragged)
        SendButtons();
    else if (!m_current.down[0])
        m_dragged = 0;
    SendEnterAndLeave();
    m_routing = false;
    // Deletions run after every handler of the frame, so none frees a sprite or widget routing
    // still uses.
    FlushDeletions();
}

void nUIRouter::PlaceCursor(const nUIPointerFrame& frame)
{
    // A frame without a position keeps the cursor where it was.
    if (frame.hasPosition) {
        m_nx = frame.nx;
        m_ny = frame.ny;
    }
    // Without engine or renderer the output size stays 0, the cursor goes to 0,0 and the internal
    // position is kept.
    nRenderer* renderer = m_scene->GetEngine() ? m_scene->GetEngine()->GetRenderer() : 0;
    nVector2 output(0.0f, 0.0f);
    if (renderer)
        renderer->GetOutputSize(output);
    const float aspect = renderer ? renderer->GetGlobalAspectRatio() : 1.0f;
    if (nWindow* cursor = m_scene->GetCursor())
        cursor->SetPosition(output.x * m_nx, output.y * m_ny);
    float internalWidth = 0.0f, internalHeight = 0.0f;
    m_scene->GetInternalResolution(&internalWidth, &internalHeight);
    // Guards the divisions below against zero sizes and aspect.
    if (internalWidth <= 0.0f || internalHeight <= 0.0f || output.x <= 0.0f || output.y <= 0.0f || aspect <= 0.0f)
        return;
    // The inverse of the 2D projection, which keeps the internal aspect whatever the output's.
    m_current.x = static_cast<int32_t>(
        internalWidth * ((m_nx - 0.5f) * (internalHeight / internalWidth) * (output.x / output.y) / aspect + 0.5f));
    m_current.y = static_cast<int32_t>(internalHeight * m_ny);
}

void nUIRouter::AutoHideCursor()
{
    nWindow* cursor = m_scene->GetCursor();
    if (!cursor || m_autoHideDelay <= 0.0f)
        return;
    nOrvex* engine = m_scene->GetEngine();
    const double now = engine ? engine->GetTotalClock() / 10000.0 : 0.0;
    // Any movement starts a new idle period and allows a new fade.
    if (m_current.x != m_previous.x || m_current.y != m_previous.y) {
        m_lastMove = now;
        m_fadeCompiled = false;
    }
    if (now - m_lastMove > m_autoHideDelay) {
        // Compiled once per idle period: compiled again every frame the fade would start over
        // and the hide would never run.
        if (!m_fadeCompiled)
            m_scene->CompileCommandList("toalpha 0.1,0; hide 0;", cursor);
        m_fadeCompiled = true;
        return;
    }
    // Before the delay passes the cursor is kept opaque and visible, undoing an earlier fade.
    cursor->SetOpacity(1.0f);
    cursor->SetState(Sprite2DStateVisible, true);
}

nSprite2D* nUIRouter::HitTest() const
{
    // Nothing changes the sprites while they are tried: one pass takes each chain of parents once.
    const uint32_t pass = m_scene->NewPass();
    // Tried from the list's tail back, so of overlapping sprites the later one in the list wins;
    // hidden, transparent, non-sensitive sprites and the cursor are passed over.
    for (nListNode<nSprite2D*>* n = m_scene->GetSprites().GetTail(); n; n = n->prev) {
        nSprite2D* sprite = n->value;
        if (!sprite->IsShownInPass(pass) || sprite->GetOpacity() <= 0.0f || sprite->TestStyle(Sprite2DStyleNonSensitive) ||
            sprite == m_scene->GetCursor())
            continue;
        if (StrictlyInside(sprite->MapRect(sprite->GetRect()), m_current.x, m_current.y))
            return sprite;
    }
    return 0;
}

nWidget* nUIRouter::FindWidgetAt(nWindow* window, nWidget* widget, int32_t x, int32_t y) const
{
    // Returns the deepest shown widget under the point, or the starting widget when no child is
    // under it, even if the point is outside it too.
    if (!window || !widget)
        return 0;
    // Down through the first shown child under the point, level after level.
    for (;;) {
        nWidget* under = 0;
        for (nWidget* child : widget->GetChildren())
            if (!child->IsHidden() && StrictlyInside(MappedContent(window, child), x, y)) {
                under = child;
                break;
            }
        if (!under)
            return widget;
        widget = under;
    }
}

void nUIRouter::SendButtons()
{
    const nScene2DInputState& now = m_current;
    const nScene2DInputState& before = m_previous;
    if (now.widget) {
        for (int32_t b = 0; b < 3; ++b)
            if (before.down[b] && !now.down[b]) {
                // Press on A, move to B, release: B gets an up, not a click.
                const bool click = now.widget == before.widget && now.widget == now.press[b];
                DispatchEvent(now.widget, now, click ? kClickEvents[b] : kUpEvents[b], true);
            }
        if (now.down[0] && !before.down[0])
            DispatchEvent(now.widget, now, EventLeftMouseDown, true);
        if (now.down[1] && !before.down[1])
            DispatchEvent(now.widget, now, EventRightMouseDown, true);
        if (now.down[2] && !before.down[2])
            DispatchEvent(now.widget, now, EventMiddleMouseDown, true);
        // A move is sent when x changes, or y changes while over the same widget.
        if (now.x != before.x || (now.y != before.y && now.widget == before.widget))
            DispatchEvent(now.widget, now, EventMouseMove, true);
        return;
    }
    // Over a window but no widget, buttons go to the window itself.
    if (!now.window)
        return;
    for (int32_t b = 0; b < 3; ++b)
        if (before.down[b] && !now.down[b])
            SendWindowEvent(now.window, now.window == before.window ? kClickEvents[b] : kUpEvents[b]);
    // A left press on a movable, unlocked window starts dragging it.
    if (now.down[0] && !before.down[0] && now.window->TestStyle(Sprite2DStyleMovable) &&
        !now.window->TestStyle(Sprite2DStyleLocked))
        m_dragged = now.window;
}

bool nUIRouter::DispatchEvent(nWidget* widget, const nScene2DInputState& state, int32_t id, bool bubble)
{
    if (!widget)
        return false;
    // With bubble the event climbs the parents until one has a handler, then goes to the window;
    // true means a handler was started.
    for (nWidget* w = widget; w; w = bubble ? w->GetParent() : 0)
        if (SendWidgetEvent(state, id, *w, w->GetId()))
            return true;
    if (bubble && SendWindowEvent(state.window, id))
        return true;
    // Built-in actions of unhandled presses; a locked window has none.
    if (!state.window || state.window->TestStyle(Sprite2DStyleLocked))
        return false;
    // A left press with no left click handler on the widget drags a movable window.
    if (id == EventLeftMouseDown && !widget->Find(EventLeftMouseClick) && state.window->TestStyle(Sprite2DStyleMovable))
        m_dragged = state.window;
    nWindow* window = AsWindow(state.window);
    // A right press with no right click handler toggles shading of a window with title and
    // decoration; the event goes out before the shade changes.
    if (id == EventRightMouseDown && !widget->Find(EventRightMouseClick) && window &&
        !window->TestStyle(Sprite2DStyleNoTitle) && !window->TestStyle(Sprite2DStyleNoDecoration)) {
        const bool shaded = window->TestState(Sprite2DStateShaded);
        SendWindowEvent(window, shaded ? EventUnshade : EventShade);
        window->Shade(!shaded);
    }
    return false;
}

bool nUIRouter::SendWidgetEvent(const nScene2DInputState& state, int32_t id, const nEventTable& table, int32_t widgetId)
{
    const nEventHandler* handler = table.Find(id);
    nScriptVM* vm = m_scene->GetVM();
    if (!handler || !state.window || state.window->TestStyle(Sprite2DStyleLocked) || !vm)
        return false;
    // True once a handler call is started, whatever the script does; id is the widget whose
    // handler runs, while the table's widget is the one under the cursor.
    if (!vm->BeginCall(0, handler->closure, handler->context))
        return false;
    vm->NameCall(GetUIEventName(id), handler->line);
    nScriptObject* event = vm->NewTable();
    if (event) {
        vm->SetValue("window", nScriptValue(kObjectTypeWindow, state.window), event);
        // The widget under the cursor goes as a widget, so widget functions accept it.
        vm->SetValue("widget", nScriptValue(kObjectTypeWidget, state.widget), event);
        vm->SetValue("id", nScriptValue(widgetId), event);
        vm->SetValue("cursor_id", nScriptValue(int32_t(0)), event);
        vm->SetValue("x", nScriptValue(state.x), event);
        vm->SetValue("y", nScriptValue(state.y), event);
        vm->SetValue("left_down", nScriptValue(state.down[0]), event);
        // Middle is button 2 and right button 1, as in the click tables.
        vm->SetValue("middle_down", nScriptValue(state.down[2]), event);
        vm->SetValue("right_down", nScriptValue(state.down[1]), event);
    }
    vm->PushArgument(nScriptValue(id));
    vm->PushArgument(nScriptValue(event, true));
    vm->ExecuteCall(0);
    return true;
}

bool nUIRouter::SendWindowEvent(nSprite2D* window, int32_t id)
{
    nScriptVM* vm = m_scene->GetVM();
    if (!window || window->TestStyle(Sprite2DStyleLocked) || !vm)
        return false;
    // A window's table carries its position as x and y, not the cursor's.
    const nEventHandler* handler = window->GetEventTable().Find(id);
    if (!handler || !vm->BeginCall(0, handler->closure, handler->context))
        return false;
    vm->NameCall(GetUIEventName(id), handler->line);
    nScriptObject* event = vm->NewTable();
    if (event) {
        vm->SetValue("window", nScriptValue(kObjectTypeWindow, window), event);
        vm->SetValue("cursor_id", nScriptValue(int32_t(0)), event);
        vm->SetValue("x", nScriptValue(window->GetPosition().x), event);
        vm->SetValue("y", nScriptValue(window->GetPosition().y), event);
    }
    vm->PushArgument(nScriptValue(id));
    vm->PushArgument(nScriptValue(event, true));
    vm->ExecuteCall(0);
    return true;
}

void nUIRouter::SendEnterAndLeave()
{
    // Order: the current window's widgets, enter for a new window, the previous window's widgets,
    // then its leave.
    nWindow* window = AsWindow(m_current.window);
    if (window)
        WalkEnterAndLeave(window, window->GetBaseWidget(), m_current);
    if (m_current.window != m_previous.window) {
        if (m_current.window)
            SendWindowEvent(m_current.window, EventMouseEnter);
        // The previous window's widgets are walked only when it is another window: walking
        // the same tree twice would send every enter and leave twice.
        if (nWindow* previous = AsWindow(m_previous.window))
            WalkEnterAndLeave(previous, previous->GetBaseWidget(), m_previous);
        if (m_previous.window)
            SendWindowEvent(m_previous.window, EventMouseLeave);
    }
}

void nUIRouter::WalkEnterAndLeave(nWindow* window, nWidget* widget, const nScene2DInputState& state)
{
    if (!widget)
        return;
    // Each widget before its children, they in order, as they stand once its handler returned.
    // A handler may take widgets out of the tree (a window's base widget replaced): every widget
    // still to visit is held meanwhile.
    std::vector<nWidget*> pending(1, widget);
    // Every pushed widget gets a reference, released once it is visited, so counts balance; hidden
    // widgets are skipped with their subtrees.
    widget->AddRef();
    while (!pending.empty()) {
        nWidget* w = pending.back();
        pending.pop_back();
        if (!w->IsHidden()) {
            const nRect2D r = MappedContent(window, w);
            // Enter and leave follow from the previous and current cursor positions against the
            // same mapped rectangle.
            const bool wasIn = StrictlyInside(r, m_previous.x, m_previous.y);
            const bool isIn = StrictlyInside(r, m_current.x, m_current.y);
            if (wasIn && !isIn)
                SendWidgetEvent(state, EventMouseLeave, *w, w->GetId());
            else if (isIn && !wasIn)
                SendWidgetEvent(state, EventMouseEnter, *w, w->GetId());
            const std::vector<nWidget*>& children = w->GetChildren();
            // Children are pushed in reverse so they are popped in their own order.
            for (size_t i = children.size(); i-- > 0;) {
                children[i]->AddRef();
                pending.push_back(children[i]);
            }
        }
        w->Release();
    }
}

void nUIRouter::DeferDeleteWindow(nSprite2D* sprite)
{
    // Duplicates are ignored, so each sprite is deleted once per flush.
    if (sprite && std::find(m_deferredWindows.begin(), m_deferredWindows.end(), sprite) == m_deferredWindows.end())
        m_deferredWindows.push_back(sprite);
}

void nUIRouter::DeferDeleteWidget(nWidget* widget)
{
    if (widget && std::find(m_deferredWidgets.begin(), m_deferredWidgets.end(), widget) == m_deferredWidgets.end())
        m_deferredWidgets.push_back(widget);
}

void nUIRouter::FlushDeletions()
{
    std::vector<nWidget*> widgets;
    // Swapped out first: deletions deferred while these run wait for the next flush instead of
    // changing the list being walked. Widgets go before windows.
    widgets.swap(m_deferredWidgets);
    for (size_t i = 0; i < widgets.size(); ++i)
        m_scene->DeleteWidget(widgets[i]);
    std::vector<nSprite2D*> windows;
    windows.swap(m_deferredWindows);
    for (size_t i = 0; i < windows.size(); ++i)
        m_scene->DeleteWindow(windows[i]);
}

void nUIRouter::ForgetSprite(nSprite2D* sprite)
{
    // Clears every router reference and pending deletion of the sprite so none outlives it.
    if (m_current.window == sprite) m_current.window = 0;
    if (m_previous.window == sprite) m_previous.window = 0;
    if (m_dragged == sprite) m_dragged = 0;
    m_deferredWindows.erase(std::remove(m_deferredWindows.begin(), m_deferredWindows.end(), sprite), m_deferredWindows.end());
}

void nUIRouter::ForgetWidget(nWidget* widget)
{
    nScene2DInputState* states[2] = {&m_current, &m_previous};
    for (int32_t s = 0; s < 2; ++s) {
        if (states[s]->widget == widget) states[s]->widget = 0;
        // Press slots are cleared too, so a later release cannot compare against a deleted widget.
        for (int32_t b = 0; b < 3; ++b)
            if (states[s]->press[b] == widget) states[s]->press[b] = 0;
    }
    m_deferredWidgets.erase(std::remove(m_deferredWidgets.begin(), m_deferredWidgets.end(), widget), m_deferredWidgets.end());
}
