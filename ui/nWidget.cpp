/*
 * Builds a reference-counted tree of window widgets that lays itself out lazily and draws into an
 * RGBA8 picture on the CPU. Invalidate marks a subtree, Refresh runs each widget's RefreshOwn
 * children first and passes needs-layout up to the widget it was called on, and Compose measures
 * weights with Measure before handing each widget its rectangle through ComposeOwn. ComposeOwn
 * returns the placements of the children to visit next. Sizers share room by weight, containers
 * place children in clipped cells, and text, drawable, canvas, bitmap and check-box widgets draw
 * themselves. Every walk, deletion included, runs from an explicit list, so stack use does not
 * grow with depth.
 */
#include "ui/nWidget.h"

#include <algorithm>

#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "pictures/nPictureFormat.h"
#include "resources/nResourceLoader.h"
#include "scriptiface/nScriptVM.h"
#include "ui/nScene2D.h"
#include "ui/nWindow.h"
#include "ui/nWindowSystemFont.h"

namespace {
// False for a null picture or one without pixels, so callers can test both before indexing pixels.
bool IsRGBA8(const nPicture* picture)
{
    return picture && picture->GetPixels() && picture->GetFormat() == PixelFormatRGBA8;
}

// A pixel coordinate or size from a float: truncated, held within +-2^20 pixels (far beyond
// any window) so that sums of two, in the 26.6 fixed point of text, stay ints; NaN gives 0.
int32_t ToPixels(float value)
{
    // NaN is the only float unequal to itself. Without this test std::min(1048576, NaN) returns
    // its first argument, so NaN would become 1048576.
    if (!(value == value))
        return 0;
    // Truncates toward zero: 12.9 gives 12, -3.7 gives -3 and 5e9 gives 1048576. Clamping first
    // keeps the cast within int32 range.
    return static_cast<int32_t>(std::max(-1048576.0f, std::min(1048576.0f, value)));
}

// Border sizes: NaN gives 0, others are held within +-4096 (a window's largest edge).
float ToBorder(float value)
{
    if (!(value == value))
        return 0.0f;
    // For example, 10000 gives 4096 and -0.5 stays -0.5, to be truncated later by InsetByBorders.
    return std::max(-4096.0f, std::min(4096.0f, value));
}

// The largest width or height the canvas constructor accepts.
const int32_t kCanvasMaxEdge = 4096;
}

// Both alignments start at 3 (middle) and every border at 2 pixels. A null scene is allowed; the
// destructor then skips the scene as well.
nWidget::nWidget(nScene2D* scene, int32_t id)
    : m_kind(WidgetKindPlain), m_scene(scene), m_id(id), m_content{0, 0, 0, 0}, m_hAlign(3), m_vAlign(3),
      m_hidden(false), m_needsLayout(true), m_borderTop(2.0f), m_borderBottom(2.0f), m_borderLeft(2.0f),
      m_borderRight(2.0f), m_parent(0), m_window(0), m_formatX(1.0f), m_formatY(1.0f), m_dying(false), m_part(false)
{
    if (m_scene)
        m_scene->NoteWidget(this);
    // The widget has no children yet, so this marks the widget alone as needing layout.
    Invalidate();
}

nWidget::~nWidget()
{
    // Set first: nWidget::ForgetChild and nContainerWidget::ForgetChild read it, so that the
    // holders called below neither release this widget again nor touch its owner window.
    m_dying = true;
    // Deleted while still held (a script deleting it at once): no holder keeps a dangling pointer.
    if (m_parent)
        m_parent->ForgetChild(this);
    if (m_window)
        m_window->ForgetWidget(this);
    if (m_scene)
        m_scene->ForgetWidget(this);
    if (m_scene && m_scene->GetVM())
        m_scene->GetVM()->InvalidateNativeObject(this);
    // The list is swapped out and each child's parent cleared before any release, so a child's
    // destructor never calls ForgetChild on this half-destroyed parent.
    std::vector<nWidget*> children;
    children.swap(m_children);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->m_parent = 0;
    ReleaseAll(children);
}

// Example: deleting A, whose children are B and C, with D a child of B. A's destructor starts the
// loop over [B, C]. B's destructor appends D to that loop and returns, then C and D are released
// in turn. No destructor runs inside another.
void nWidget::ReleaseAll(const std::vector<nWidget*>& widgets)
{
    // While a loop runs, widgets deleted by it hand their children to it instead of releasing
    // them: deleting a tree never nests one destructor in another.
    static thread_local std::vector<nWidget*>* s_releasing = 0;
    if (s_releasing) {
        s_releasing->insert(s_releasing->end(), widgets.begin(), widgets.end());
        return;
    }
    // A growable copy, because widgets deleted during the loop append to it.
    std::vector<nWidget*> pending(widgets);
    s_releasing = &pending;
    for (size_t i = 0; i < pending.size(); ++i)
        pending[i]->Release();
    // Cleared so that a later, unrelated deletion starts a loop of its own.
    s_releasing = 0;
}

// Every widget of the subtree gets InvalidateOwn. The visiting order does not matter here, so
// children are pushed as they come.
void nWidget::Invalidate()
{
    std::vector<nWidget*> pending(1, this);
    while (!pending.empty()) {
        nWidget* w = pending.back();
        pending.pop_back();
        w->InvalidateOwn();
        pending.insert(pending.end(), w->m_children.begin(), w->m_children.end());
    }
}

// Children are pushed in reverse so the first child is popped first. For A with children B and C,
// where B has child D, the order is A, B, D, C.
void nWidget::CollectSubtree(std::vector<nWidget*>& order) const
{
    std::vector<nWidget*> pending(1, const_cast<nWidget*>(this));
    while (!pending.empty()) {
        nWidget* w = pending.back();
        pending.pop_back();
        order.push_back(w);
        pending.insert(pending.end(), w->m_children.rbegin(), w->m_children.rend());
    }
}

// For the order A, B, D, C this visits C, D, B, A. A flag raised on D reaches B, and B passes it
// to A when B is visited later.
void nWidget::Refresh()
{
    // Backwards through the pre-order, every widget comes after its whole subtree.
    std::vector<nWidget*> order;
    CollectSubtree(order);
    for (size_t i = order.size(); i-- > 0;) {
        nWidget* w = order[i];
        w->RefreshOwn();
        // Only this widget can lack a parent here, because every other widget was reached through
        // its parent's children.
        if (w != this && w->m_needsLayout)
            w->m_parent->m_needsLayout = true;
    }
}

// Measure runs first so that sizers can read their children's weights. Because children are pushed
// in reverse, each subtree is finished before the next sibling. A widget that does not push its
// children cuts its whole subtree out of this pass.
void nWidget::Compose(nPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Measure();
    // The order of a recursion, each widget before its children and they in order, from a list.
    std::vector<nWidgetPlacement> pending(1, nWidgetPlacement{this, nWidgetRect{x0, y0, x1, y1}});
    std::vector<nWidgetPlacement> children;
    while (!pending.empty()) {
        const nWidgetPlacement next = pending.back();
        pending.pop_back();
        // Cleared per widget so that only the current widget's placements are pushed.
        children.clear();
        next.widget->ComposeOwn(picture, next.area, children);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// The plain version records the area and places no children, so the children of a plain or spacer
// widget are not composed from here.
void nWidget::ComposeOwn(nPicture*, const nWidgetRect& area, std::vector<nWidgetPlacement>&)
{
    m_content = area;
    m_needsLayout = false;
}

// Only this widget is marked. Ancestors learn of the change through Refresh, which passes
// needs-layout upward.
void nWidget::SetHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    m_needsLayout = true;
}

// The whole subtree is marked for layout, not just this widget.
void nWidget::SetBorderSize(float left, float top, float right, float bottom)
{
    m_borderLeft = ToBorder(left);
    m_borderTop = ToBorder(top);
    m_borderRight = ToBorder(right);
    m_borderBottom = ToBorder(bottom);
    Invalidate();
}

// This widget is always updated, even when it already has the window. A deeper widget that already
// has it is skipped together with its subtree.
void nWidget::SetOwnerWindow(nWindow* window)
{
    // A subtree shares its owner: one that has the window already is left as it is.
    std::vector<nWidget*> pending(1, this);
    while (!pending.empty()) {
        nWidget* w = pending.back();
        pending.pop_back();
        if (w->m_window == window && w != this)
            continue;
        w->m_window = window;
        pending.insert(pending.end(), w->m_children.begin(), w->m_children.end());
    }
}

// Parts are not held in any children list, so a check box's picture or label is never found here.
nWidget* nWidget::FindById(int32_t id)
{
    std::vector<nWidget*> pending(1, this);
    while (!pending.empty()) {
        nWidget* w = pending.back();
        pending.pop_back();
        if (w->m_id == id)
            return w;
        pending.insert(pending.end(), w->m_children.rbegin(), w->m_children.rend());
    }
    return 0;
}

// Non-sizers weigh their formatting size. A vertical sizer takes the widest child and the sum of
// heights: children (1, 1) and a spacer (0.5, 0.5) give (1, 1.5), which is then scaled by its own
// formatting size. Hidden children count here, although sizers skip them when sharing room.
void nWidget::Measure() const
{
    // Children first (backwards through the pre-order), so that each widget is measured once.
    std::vector<nWidget*> order;
    CollectSubtree(order);
    for (size_t i = order.size(); i-- > 0;) {
        const nWidget* w = order[i];
        if (w->m_kind != WidgetKindVSizer && w->m_kind != WidgetKindHSizer) {
            w->m_sizeX = w->m_formatX;
            w->m_sizeY = w->m_formatY;
            continue;
        }
        float cx = 0.0f, cy = 0.0f;
        for (const nWidget* child : w->m_children) {
            if (w->m_kind == WidgetKindVSizer) {
                cx = std::max(cx, child->m_sizeX);
                cy += child->m_sizeY;
            } else {
                cx += child->m_sizeX;
                cy = std::max(cy, child->m_sizeY);
            }
        }
        w->m_sizeX = cx * w->m_formatX;
        w->m_sizeY = cy * w->m_formatY;
    }
}

// Measures the whole subtree on every call.
void nWidget::GetContentSize(float* x, float* y) const
{
    Measure();
    *x = m_sizeX;
    *y = m_sizeY;
}

// Example: content 40 wide, target 0 to 100. Middle gives 30 to 70, right gives 60 to 100, stretch
// gives 0 to 100 and any other value gives 0 to 40. The result is not clipped: content 120 wide
// centred gives -10 to 110.
nWidgetRect nWidget::PlaceInRect(const nWidgetRect& content, const nWidgetRect& target) const
{
    const int32_t width = content.x1 - content.x0;
    const int32_t height = content.y1 - content.y0;
    nWidgetRect placed;
    switch (m_hAlign) {
        case WidgetAlignMiddle:
            placed.x0 = target.x0 + (target.x1 - target.x0 - width) / 2;
            placed.x1 = placed.x0 + width;
            break;
        case WidgetAlignRight:
            placed.x1 = target.x1;
            placed.x0 = target.x1 - width;
            break;
        case WidgetAlignStretch:
            placed.x0 = target.x0;
            placed.x1 = target.x1;
            break;
        default:
            placed.x0 = target.x0;
            placed.x1 = target.x0 + width;
            break;
    }
    switch (m_vAlign) {
        case WidgetAlignMiddle:
            placed.y0 = target.y0 + (target.y1 - target.y0 - height) / 2;
            placed.y1 = placed.y0 + height;
            break;
        case WidgetAlignBottom:
            placed.y1 = target.y1;
            placed.y0 = target.y1 - height;
            break;
        case WidgetAlignStretch:
            placed.y0 = target.y0;
            placed.y1 = target.y1;
            break;
        default:
            placed.y0 = target.y0;
            placed.y1 = target.y0 + height;
            break;
    }
    return placed;
}

// Each round takes one step up from widget and one step down this subtree. The search ends when
// either walk runs out. For example, when widget is this widget's parent, the upward walk ends at
// the root after a few steps and the result is false.
bool nWidget::IsSelfOrAncestorOf(const nWidget* widget) const
{
    struct Level
    {
        const nWidget* widget;
        // An index into that widget's children.
        size_t next;  // the child to go down to next
    };
    std::vector<Level> down(1, Level{this, 0});
    for (const nWidget* up = widget; up && !down.empty(); up = up->m_parent) {
        if (up == this || down.back().widget == widget)
            return true;
        // One step of the depth-first walk of this subtree.
        while (!down.empty() && down.back().next >= down.back().widget->m_children.size())
            down.pop_back();
        if (!down.empty()) {
            const nWidget* child = down.back().widget->m_children[down.back().next++];
            down.push_back(Level{child, 0});
        }
    }
    return false;
}

// The last test calls IsSelfOrAncestorOf on widget with this widget as the argument. It asks
// whether widget is this widget or sits above it, because adopting it would close a loop.
bool nWidget::CanAdopt(const nWidget* widget) const
{
    if (!widget)
        return false;
    if (widget->m_part) {
        *g_log << "[!] Widget " << widget->m_id << " is part of another widget and joins no tree.\n";
        return false;
    }
    if (widget->m_scene != m_scene)  // it would outlive its scene in this tree
    {
        *g_log << "[!] Widget " << widget->m_id << " belongs to another window system.\n";
        return false;
    }
    if (widget->IsSelfOrAncestorOf(this)) {
        *g_log << "[!] Widget " << widget->m_id << " cannot be added inside itself.\n";
        return false;
    }
    return true;
}

// Goes through the virtual ForgetChild, so a container parent drops its cells too.
void nWidget::Detach()
{
    if (m_parent)
        m_parent->ForgetChild(this);
}

// Callers check CanAdopt and detach the child from any other parent first. Re-adopting by the same
// parent only refreshes the owner window: no second reference is taken and the child is not
// appended again.
void nWidget::AdoptChild(nWidget* child)
{
    // The base widget of a window leaves it (the caller holds a reference meanwhile): a widget
    // in two places would be lost by one of them when it is deleted.
    if (!child->m_parent && child->m_window && child->m_window->GetBaseWidget() == child)
        child->m_window->SetBaseWidget(0);
    // Read before m_parent is overwritten on the next line.
    const bool already = child->m_parent == this;  // a child is in its parent's list
    child->m_parent = this;
    child->SetOwnerWindow(m_window);
    if (already)
        return;
    child->AddRef();
    m_children.push_back(child);
    m_needsLayout = true;
}

// A child that is not in the list is ignored, so a second call does nothing. The Release comes
// last because it may delete the child.
void nWidget::ForgetChild(nWidget* child)
{
    std::vector<nWidget*>::iterator at = std::find(m_children.begin(), m_children.end(), child);
    if (at == m_children.end())
        return;
    m_children.erase(at);
    child->m_parent = 0;
    m_needsLayout = true;
    if (child->m_dying)  // deleted at once: it holds no reference of ours any more
        return;
    child->SetOwnerWindow(0);
    child->Release();
}

// Borders are truncated: 2.7 insets by 2. Negative borders grow the rectangle.
void nWidget::InsetByBorders(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const
{
    *x0 += static_cast<int32_t>(m_borderLeft);
    *y0 += static_cast<int32_t>(m_borderTop);
    *x1 -= static_cast<int32_t>(m_borderRight);
    *y1 -= static_cast<int32_t>(m_borderBottom);
}

// Sizers ------------------------------------------------------------------------------------

nSizerWidget::nSizerWidget(nScene2D* scene, int32_t id, bool horizontal) : nWidget(scene, id)
{
    // WidgetKindSizer (1) is never used here, so Measure treats only kinds 2 and 3 as sizers.
    m_kind = horizontal ? WidgetKindHSizer : WidgetKindVSizer;
}

// The AddRef and Release bracket is needed because Detach drops the old parent's reference, which
// may be the only one. AdoptChild takes this parent's reference before the bracket ends.
nWidget* nSizerWidget::AddWidget(nWidget* widget)
{
    if (!CanAdopt(widget))
        return 0;
    widget->AddRef();  // kept alive while it leaves a previous parent
    if (widget->GetParent() && widget->GetParent() != this)
        widget->Detach();
    AdoptChild(widget);
    widget->Release();
    return widget;
}

// A sizer that needs no layout places no children, so its whole subtree is skipped. When hidden or
// empty, it keeps its previous content rectangle.
void nSizerWidget::ComposeOwn(nPicture*, const nWidgetRect& area, std::vector<nWidgetPlacement>& children)
{
    if (m_hidden || m_children.empty()) {
        m_needsLayout = false;  // an empty sizer has nothing left to lay out
        return;
    }
    if (!m_needsLayout)
        return;
    int32_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    InsetByBorders(&x0, &y0, &x1, &y1);
    m_content = nWidgetRect{x0, y0, x1, y1};
    const bool horizontal = m_kind == WidgetKindHSizer;
    float sum = 0.0f;
    for (const nWidget* child : m_children) {
        if (!child->IsHidden())
            sum += MeasuredSize(child, horizontal);
    }
    // Weights summing to zero (or less) leave every child without room.
    const float scale = sum > 0.0f ? static_cast<float>(horizontal ? x1 - x0 : y1 - y0) / sum : 0.0f;
    int32_t at = horizontal ? x0 : y0;
    for (size_t i = 0; i < m_children.size(); ++i) {
        nWidget* child = m_children[i];
        if (child->IsHidden())
            continue;
        // A NaN share becomes 0, since std::max returns its first argument when the comparison
        // fails.
        const float share = std::max(0.0f, MeasuredSize(child, horizontal) * scale);
        // Caps infinite or huge shares so the cast stays in int range. Truncation can leave up to
        // one unused pixel per child at the far end.
        const int32_t extent = static_cast<int32_t>(std::min(share, 1.0e8f));
        if (horizontal)
            children.push_back(nWidgetPlacement{child, nWidgetRect{at, y0, at + extent, y1}});
        else
            children.push_back(nWidgetPlacement{child, nWidgetRect{x0, at, x1, at + extent}});
        at += extent;
    }
    m_needsLayout = false;
}

// Half the weight that a plain widget has by default (1).
nSpacerWidget::nSpacerWidget(nScene2D* scene, int32_t id) : nWidget(scene, id)
{
    m_kind = WidgetKindSpacer;
    m_formatX = 0.5f;
    m_formatY = 0.5f;
}

// Container ---------------------------------------------------------------------------------

nContainerWidget::nContainerWidget(nScene2D* scene, int32_t id) : nWidget(scene, id)
{
    m_kind = WidgetKindContainer;
}

// Runs before nWidget's destructor, so cell references are dropped before the children's own
// references. Each child still holds its children-list reference, so these releases do not delete
// it here.
nContainerWidget::~nContainerWidget()
{
    std::vector<nWidget*> held;
    for (size_t i = 0; i < m_cells.size(); ++i)
        held.push_back(m_cells[i].widget);
    m_cells.clear();
    ReleaseAll(held);
}

// A child ends up with two references from this container: one for the cell and one for the
// children list. Adding the same widget again appends a second cell with its own reference.
// Example: x 10.5, y 20, width 30.9, height 5 gives the cell {10, 20, 41, 25}.
nWidget* nContainerWidget::AddWidget(nWidget* widget, float x, float y, float width, float height)
{
    if (!widget) {
        *g_log << "[!] Cannot create a cell for a NULL widget.\n";
        return 0;
    }
    if (!CanAdopt(widget))
        return 0;
    widget->AddRef();  // kept alive while it leaves a previous parent
    if (widget->GetParent() && widget->GetParent() != this)
        widget->Detach();
    nContainerCell cell;
    cell.rect = nWidgetRect{ToPixels(x), ToPixels(y), ToPixels(x + width), ToPixels(y + height)};
    cell.widget = widget;
    // The cell's own reference, dropped in ForgetChild or in the destructor.
    widget->AddRef();
    m_cells.push_back(cell);
    AdoptChild(widget);
    widget->Release();
    return widget;
}

const nContainerCell* nContainerWidget::FindCell(const nWidget* widget) const
{
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].widget == widget)
            return &m_cells[i];
    return 0;
}

// Every cell of the widget moves, keeping its integer size: {10, 20, 41, 25} moved to (0, 0)
// becomes {0, 0, 31, 5}.
bool nContainerWidget::MoveWidget(const nWidget* widget, float x, float y)
{
    bool moved = false;
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].widget == widget) {
            nWidgetRect& r = m_cells[i].rect;
            const int32_t width = r.x1 - r.x0, height = r.y1 - r.y0;
            r.x0 = ToPixels(x);
            r.y0 = ToPixels(y);
            r.x1 = r.x0 + width;
            r.y1 = r.y0 + height;
            moved = true;
        }
    if (moved)
        Invalidate();
    return moved;
}

// Only a widget with a cell is removed. All its cells and its child reference are dropped, which
// may delete it.
bool nContainerWidget::RemoveWidget(nWidget* widget)
{
    if (!widget || !FindCell(widget))
        return false;
    ForgetChild(widget);
    return true;
}

// Example: a widget in two cells with no other holder has 3 references. The extra AddRef makes 4,
// the two cell releases leave 2, the base release leaves 1, and the final Release deletes it once.
// For a dying child only the cells are erased, because its count has already reached zero.
void nContainerWidget::ForgetChild(nWidget* child)
{
    const bool dying = child->IsDying();
    int32_t cellReferences = 0;
    for (size_t i = m_cells.size(); i-- > 0;)
        if (m_cells[i].widget == child) {
            m_cells.erase(m_cells.begin() + static_cast<std::ptrdiff_t>(i));
            ++cellReferences;
        }
    if (!dying)
        child->AddRef();  // held across the releases below so that it dies at most once
    for (int32_t i = 0; i < cellReferences && !dying; ++i)
        child->Release();
    nWidget::ForgetChild(child);
    if (!dying)
        child->Release();
}

// Cells are offsets from the area's origin. Example: area (100, 100) to (200, 150) and cell (-10,
// 20, 50, 80) give (100, 120) to (150, 150). A cell lying wholly outside collapses to zero width
// or height through std::max.
void nContainerWidget::ComposeOwn(nPicture*, const nWidgetRect& area, std::vector<nWidgetPlacement>& children)
{
    if (m_hidden) {
        m_needsLayout = false;
        return;
    }
    if (!m_needsLayout)
        return;
    const int32_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    m_content = area;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const nContainerCell& cell = m_cells[i];
        if (cell.widget->IsHidden())
            continue;
        // Each cell is clipped to the container.
        const int32_t cx0 = std::max(x0, x0 + cell.rect.x0), cy0 = std::max(y0, y0 + cell.rect.y0);
        const int32_t cx1 = std::min(x1, x0 + cell.rect.x1), cy1 = std::min(y1, y0 + cell.rect.y1);
        children.push_back(nWidgetPlacement{cell.widget, nWidgetRect{cx0, cy0, std::max(cx0, cx1), std::max(cy0, cy1)}});
    }
    m_needsLayout = false;
}

// Text --------------------------------------------------------------------------------------

nTextWidget::nTextWidget(nScene2D* scene, int32_t id, const char* text, nWindowSystemFont* font, int32_t size)
    : nWidget(scene, id), m_text(text ? text : "")
{
    // Vertical alignment stays middle, as set by the base constructor.
    m_kind = WidgetKindText;
    m_hAlign = WidgetAlignStretch;
    m_parameters.font = font;  // NULL: the text draws nothing
    m_parameters.size = size;
    m_parameters.red = m_parameters.green = m_parameters.blue = m_parameters.alpha = 255;
    m_parameters.columnWidth = 80;
}

// Until Compose runs, m_content holds the measured box at the origin. Sizers weigh text by its
// formatting size, not by this box.
void nTextWidget::RefreshOwn()
{
    if (m_parameters.font && m_needsLayout) {
        const nTextBox box = MeasureFontText(m_text.c_str(), m_parameters.font, m_parameters.size);
        m_content = nWidgetRect{0, 0, box.x1, box.y1};
    }
}

// No needs-layout test here: the text is measured, placed and drawn each time a parent places it.
// With the default stretch alignment, the placed box spans the full width of rect.
void nTextWidget::ComposeOwn(nPicture* picture, const nWidgetRect& rect, std::vector<nWidgetPlacement>&)
{
    const int32_t x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    nTextLayout layout;
    nTextBox area;
    area.x0 = x0;
    area.y0 = y0;
    area.x1 = x1;
    area.y1 = y1;
    const nTextBox measured = MeasureText(layout, m_text.c_str(), m_parameters, area);
    const nWidgetRect placed = PlaceInRect(nWidgetRect{0, 0, measured.x1, measured.y1}, nWidgetRect{x0, y0, x1, y1});
    nTextBox box;
    box.x0 = placed.x0;
    box.y0 = placed.y0;
    box.x1 = placed.x1;
    box.y1 = placed.y1;
    const nTextBox drawn = RenderText(picture, layout, box, area);
    m_content = nWidgetRect{drawn.x0, drawn.y0, drawn.x1, drawn.y1};
    m_needsLayout = false;
}

// A null text becomes empty.
void nTextWidget::SetText(const char* text)
{
    m_text = text ? text : "";
    Invalidate();
}

// Equal parameters change nothing and trigger no relayout.
void nTextWidget::SetParameters(const nTextParameters& parameters)
{
    if (parameters == m_parameters)
        return;
    m_parameters = parameters;
    Invalidate();
}

// Drawables ---------------------------------------------------------------------------------

void nWidgetPixels::BlendOver(uint8_t* d, const uint8_t* s)
{
    // Example: sa 128 over da 255 gives 128 + 255 - 127 = 256, capped at 255. A white source over
    // black gives 32640 / 255 = 128. A source with alpha 0 leaves an opaque destination unchanged.
    const int32_t sa = s[3], da = d[3];
    const int32_t outAlpha = std::min(255, sa + da - sa * da / 256);
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t sc = s[c], dc = d[c];
        d[c] = outAlpha <= 0 ? 0 : static_cast<uint8_t>(std::min(255, (sc * sa + dc * da - sa * (dc * da) / 256) / outAlpha));
    }
    d[3] = static_cast<uint8_t>(std::max(0, outAlpha));
}

nDrawableWidget::nDrawableWidget(nScene2D* scene, int32_t id) : nWidget(scene, id), m_picture(0)
{
    m_kind = WidgetKindDrawable;
}

// Without an RGBA8 picture the method returns early and keeps needs-layout set. With a target that
// is not RGBA8, the placement is recorded but nothing is drawn.
void nDrawableWidget::ComposeOwn(nPicture* target, const nWidgetRect& area, std::vector<nWidgetPlacement>&)
{
    const int32_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    if (m_hidden) {
        m_needsLayout = false;
        return;
    }
    if (!m_needsLayout || !IsRGBA8(m_picture))
        return;
    const int32_t width = static_cast<int32_t>(m_picture->GetWidth());
    const int32_t height = static_cast<int32_t>(m_picture->GetHeight());
    // Example: a 40 by 20 picture in (0, 0) to (100, 100) with middle alignments is placed at (30,
    // 40) to (70, 60).
    const nWidgetRect placed = PlaceInRect(nWidgetRect{0, 0, width, height}, nWidgetRect{x0, y0, x1, y1});
    if (IsRGBA8(target)) {
        // Clipped to the rectangle, to the picture drawn and to the window picture.
        const int32_t cx0 = std::max({x0, placed.x0, 0});
        const int32_t cy0 = std::max({y0, placed.y0, 0});
        // The clip includes placed.x0 + width, so under stretch the picture is drawn at its own
        // size rather than scaled.
        const int32_t cx1 = std::min({x1, placed.x1, placed.x0 + width, static_cast<int32_t>(target->GetWidth())});
        const int32_t cy1 = std::min({y1, placed.y1, placed.y0 + height, static_cast<int32_t>(target->GetHeight())});
        for (int32_t y = cy0; y < cy1; ++y)
            for (int32_t x = cx0; x < cx1; ++x) {
                // The clip keeps y - placed.y0 and x - placed.x0 within the picture. Converting to
                // size_t before multiplying keeps large offsets out of int arithmetic.
                const uint8_t* source = m_picture->GetPixels() + (static_cast<size_t>(y - placed.y0) * width + (x - placed.x0)) * 4;
                uint8_t* destination = target->GetPixels() + (static_cast<size_t>(y) * target->GetWidth() + x) * 4;
                nWidgetPixels::BlendOver(destination, source);
            }
    }
    m_content = placed;
    m_needsLayout = false;
}

// A rejected size, such as 0 or 4097, or a failed allocation leaves a picture without pixels.
// IsRGBA8 then refuses it, so the canvas never draws.
nCanvasWidget::nCanvasWidget(nScene2D* scene, int32_t id, int32_t width, int32_t height) : nDrawableWidget(scene, id)
{
    m_kind = WidgetKindCanvas;
    m_picture = new nPicture();
    m_picture->AddRef();  // the canvas's own reference: scripts drawing into it hold theirs
    if (width <= 0 || height <= 0 || width > kCanvasMaxEdge || height > kCanvasMaxEdge ||
        !m_picture->Allocate(static_cast<uint32_t>(width), static_cast<uint32_t>(height), PixelFormatRGBA8))
        *g_log << "[!] Failed to allocate a canvas picture of " << width << " x " << height << ".\n";
    else
        std::fill(m_picture->GetPixels(), m_picture->GetPixels() + m_picture->GetByteSize(), 0);
    m_needsLayout = true;
}

nCanvasWidget::~nCanvasWidget()
{
    // Drops only the canvas's own reference.
    m_picture->Release();
}

nBitmapWidget::nBitmapWidget(nScene2D* scene, int32_t id) : nDrawableWidget(scene, id)
{
    m_kind = WidgetKindBitmap;
}

// A failed or non-RGBA8 load keeps the previous picture, so the result is true whenever any
// picture remains. The name always belongs to the picture shown. A null name or a missing engine
// loads nothing.
bool nBitmapWidget::SetPicture(const char* name)
{
    nOrvex* engine = m_scene ? m_scene->GetEngine() : 0;
    // Held here: without a resource cache a picture left unused is freed on the way out.
    nSharedPtr<nPicture> loaded(name && engine ? LoadPicture(engine, name, false) : 0);
    if (loaded.IsValid() && IsRGBA8(loaded.Get())) {
        m_held = loaded;
        m_picture = loaded.Get();
        m_name = name;
        Invalidate();
    }
    return m_picture != 0;
}

// Check box ---------------------------------------------------------------------------------

nCheckWidget::nCheckWidget(nScene2D* scene, int32_t id, const char* label, nWindowSystemFont* font, int32_t size)
    : nWidget(scene, id), m_picturePart(scene, -1), m_label(scene, -1, label, font, size), m_state(false),
      m_pictureRect{0, 0, 0, 0}, m_labelRect{0, 0, 0, 0}
{
    m_kind = WidgetKindCheck;
    m_picturePart.MarkAsPart();
    m_label.MarkAsPart();
}

// Parts are not children, so Invalidate's walk never reaches them; this forwards it.
void nCheckWidget::InvalidateOwn()
{
    m_picturePart.Invalidate();
    m_label.Invalidate();
    nWidget::InvalidateOwn();
}

// Each part is its own one-widget tree. The check box takes over their needs-layout flags so that
// its parent learns of them in the same Refresh.
void nCheckWidget::RefreshOwn()
{
    m_picturePart.Refresh();
    m_label.Refresh();
    if (m_picturePart.NeedsLayout() || m_label.NeedsLayout())
        m_needsLayout = true;
}

// Example: a 16-pixel picture with x0 at 10 splits at 10 + 24 = 34. Without a picture, both parts
// share the whole inset rectangle. Parts are composed here directly, not through the children
// list.
void nCheckWidget::ComposeOwn(nPicture* picture, const nWidgetRect& area, std::vector<nWidgetPlacement>&)
{
    if (!m_hidden && m_needsLayout) {
        int32_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
        InsetByBorders(&x0, &y0, &x1, &y1);
        m_content = nWidgetRect{x0, y0, x1, y1};  // where the mouse finds it, as a sizer's
        if (const nPicture* part = m_picturePart.GetPicture()) {
            const int32_t split = x0 + static_cast<int32_t>(part->GetWidth()) * 3 / 2;
            m_pictureRect = nWidgetRect{x0, y0, split, y1};
            m_labelRect = nWidgetRect{split, y0, x1, y1};
        } else {
            m_pictureRect = m_labelRect = nWidgetRect{x0, y0, x1, y1};
        }
        m_picturePart.Compose(picture, m_pictureRect.x0, m_pictureRect.y0, m_pictureRect.x1, m_pictureRect.y1);
        m_label.Compose(picture, m_labelRect.x0, m_labelRect.y0, m_labelRect.x1, m_labelRect.y1);
    }
    m_needsLayout = false;
}

// The state changes even when no picture loads. Because SetPicture keeps the previous picture on
// failure, the name comparison tells whether this state's picture is the one shown. When the scene
// exists, a log line is written only if NoteMissingPicture returns true.
void nCheckWidget::SetState(bool state)
{
    m_state = state;
    const char* name = state ? "ui/ui_check_true.tga" : "ui/ui_check_false.tga";
    // The game brings the pictures: without one the box shows its label alone (or the other
    // state's picture), which one line says, once for the scene.
    if (m_picturePart.SetPicture(name) && m_picturePart.GetPictureName() == name) return;
    if (!m_scene || m_scene->NoteMissingPicture(name))
        *g_log << "[*] Check box picture '" << name << "' could not be loaded: check boxes show their label without it.\n";
}
