// Input routing through real Squirrel handlers: frames of a fake pointer over a window holding
// a horizontal sizer with widgets A and B (a check box C after them in some). Clicks need the press and release on one widget,
// events bubble to the first handler, unhandled presses drag and shade, a locked window hides
// the sprites beneath it and receives nothing, enter and leave come once each, and handlers may
// delete their own window or widget.
#include <gtest/gtest.h>

#include <squirrel.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hub/nOrvex.h"
#include "pictures/nPictureFormat.h"
#include "pictures/nPictureTGA.h"
#include "script/nCObject.h"
#include "script/nSquirrelVM.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingPointer.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"
#include "ui/nScene2D.h"
#include "ui/nWidget.h"
#include "ui/nWindow.h"

namespace {

// Drives a scene's 2D layer with a recording pointer and checks, through the lines that real
// Squirrel handlers print, which widget or window each pointer frame reached. SetUp opens the VM
// and renderer, registers two native functions and runs kScript so its handlers sit in the root
// table, then makes the scene and publishes it in g_scene for those natives. Build stacks a window
// over one beneath it, lays both out with one frame and stores the scene point of each Place, so
// later steps aim at where things were built even after a drag. Each scenario rebuilds the
// fixture, attaches handlers by owner and event, plays its steps through Frame (one Render per
// step), and compares the printed lines, the window's movement and its shade state.
typedef std::vector<std::string> Lines;

// Every handler prints one line that Printed picks out later. rec prints "w", the widget's id,
// then the id it was attached with, so a handler on A (built with id 2) attached as 4 prints "w2
// 4". The kill handlers call the natives that SetUp registers.
const char* kScript =
    "function rec(id, e) { print(\"w\" + e.id + \" \" + id); }\n"
    "function recWindow(id, e) { print(\"win \" + id); }\n"
    "function recBeneath(id, e) { print(\"beneath \" + id); }\n"
    "function killWindow(id, e) { print(\"kill window\"); KillWindow(e.window); }\n"
    "function killWidget(id, e) { print(\"kill widget \" + e.id); KillWidget(e.widget); }\n";

// The natives get no user pointer, so they reach the scene through this. SetUp sets it to each new
// scene and TearDown clears it.
nScene2D* g_scene = 0;

// Argument 2 is the first one after the implicit this. A value that is not a native object of the
// tag fails with a script error; otherwise the window goes through the scene. Returning 0 pushes
// no result.
SQInteger KillWindow(HSQUIRRELVM v)
{
    void* window = 0;
    if (!ScriptGetNativeObject(v, 2, &window, 13)) return sq_throwerror(v, "not a window");
    g_scene->DeleteWindow(static_cast<nSprite2D*>(window));
    return 0;
}

// Same shape as KillWindow, for a widget, with its own tag.
SQInteger KillWidget(HSQUIRRELVM v)
{
    void* widget = 0;
    if (!ScriptGetNativeObject(v, 2, &widget, 14)) return sq_throwerror(v, "not a widget");
    g_scene->DeleteWidget(static_cast<nWidget*>(widget));
    return 0;
}

// Where a step puts the cursor: over A, over B, over the window but no child (the sizer's
// border), exactly on the window's left edge, in its title bar, or away from every window.
enum Place
{
    AtA,
    AtB,
    // Without a check box, Measure maps an empty rect, so this lands on the window's top-left
    // corner.
    AtC,
    AtSizer,
    AtEdge,
    AtTitle,
    Away
};

struct Step
{
    Place at;
    int32_t dx, dy;  // added to the place
    // The button states held during that frame. A press is a frame with true after one with false,
    // and a release is the reverse.
    bool left, right;
};

// Handlers by owner ("A", "B", "S" the sizer, "W" the window, "U" a window beneath) and event.
struct Handler
{
    const char* owner;
    int32_t event;
    const char* function;
};

// Bits combined with |, so Plain adds nothing and LockedOut | Movable sets both.
enum Setup
{
    Plain = 0,
    Movable = 1,
    Skinned = 2,
    LockedOut = 4,
    Checked = 8  // a check box C joins the sizer after B
};

struct Scenario
{
    const char* name;
    int32_t setup;
    std::vector<Handler> handlers;
    std::vector<Step> steps;
    Lines want;            // what the handlers printed, in order
    float movedX, movedY;  // how far the window was dragged
    // The expected Sprite2DStateShaded of the window after the last step.
    bool shaded;
};

class Routing : public ::testing::Test
{
protected:
    nTempDir dir;
    // Moves the working directory into the temporary directory, so the skin and cursor pictures
    // written by relative name land there. It is declared after dir, so dir exists before it runs.
    nTempDir::ChangeInto into{dir};
    nOrvex engine;
    nCallLog calls;
    nRecordingRenderer renderer{&engine, &calls};
    nSquirrelVM vm{&engine};
    // TearDown deletes only ui. The widget and window pointers below are reset by Build, or by the
    // tests once a handler has deleted their target.
    nScene2D* ui = 0;
    nWindow* beneath = 0;
    nWindow* window = 0;
    nSizerWidget* sizer = 0;
    nWidget* a = 0;
    nWidget* b = 0;
    nCheckWidget* c = 0;
    nRecordingPointer pointer;
    // Scene points keyed by Place, measured once in Build. Where reads them, so a window dragged
    // by one step does not move the targets of later steps.
    std::map<int, std::pair<int32_t, int32_t>> points;

    void SetUp() override
    {
        ASSERT_TRUE(vm.Open());
        ASSERT_TRUE(renderer.Open(640, 480, 32, 0));
        HSQUIRRELVM v = vm.GetHandle();
        Register(v, "KillWindow", KillWindow);
        Register(v, "KillWidget", KillWidget);
        // The saved top lets sq_settop drop the compiled closure and the root table pushed for the
        // call, leaving the stack as it was.
        SQInteger top = sq_gettop(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, kScript, strlen(kScript), "handlers", SQTrue)));
        sq_pushroottable(v);
        // Calling the compiled buffer with the root table as its one argument runs it, which
        // defines the handler functions in the root table.
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
        sq_settop(v, top);
        ui = new nScene2D(&engine, &vm);
        // Set before any frame can run a handler that calls KillWindow or KillWidget.
        g_scene = ui;
        ui->SetInternalResolution(640.0f, 480.0f);
        ui->SetPointer(&pointer);
    }

    // The scene goes before the VM its handlers were taken from. The scenario loop calls this and
    // SetUp again, so the VM is closed and opened once per scenario.
    void TearDown() override
    {
        delete ui;
        g_scene = 0;
        vm.Close();
    }

    // Pushes the root table, the name and a closure with no free variables, creates the slot in
    // the table three from the top, then pops the root table.
    static void Register(HSQUIRRELVM v, const char* name, SQFUNCTION f)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, f, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }

    void MakeSkin()
    {
        // One picture name for each of the eight skin slots, written into the working directory.
        const char* names[SkinSlotCount] = {"t.tga", "l.tga", "r.tga", "b.tga", "tl.tga", "tr.tga", "bl.tga", "br.tga"};
        for (const char* name : names) {
            nPicture piece;
            piece.Allocate(4, 8, PixelFormatRGBA8);
            // Every byte is 200, alpha included, so the pieces are opaque and uniform.
            for (size_t i = 0; i < piece.GetByteSize(); ++i) piece.GetPixels()[i] = 200;
            SavePictureTGA(name, piece);
        }
        ASSERT_TRUE(ui->SetSkin(names, 0xFF202020u, 0xFFFFFFFFu, 1, 7, 12, "Default"));
    }

    // A window beneath, then the window {sizer {A, B}} over it at the same place.
    void Build(int32_t setup)
    {
        if (setup & Skinned) MakeSkin();
        const nVector2 position(100.0f, 80.0f), size(200.0f, 100.0f);
        // The beneath window is made first at the same rect, so the later window takes every event
        // at the shared place until it is deleted.
        beneath = new nWindow(ui, 0, "beneath", "Beneath", &position, &size);
        window = new nWindow(ui, 0, "w", "Title", &position, &size);
        window->SetStyle(Sprite2DStyleMovable, (setup & Movable) != 0);
        // The ids 1 to 4 given to the sizer, A, B and C are the numbers that rec prints after "w".
        sizer = new nSizerWidget(ui, 1, true);
        a = sizer->AddWidget(new nWidget(ui, 2));
        b = sizer->AddWidget(new nWidget(ui, 3));
        c = 0;
        if (setup & Checked) {
            c = new nCheckWidget(ui, 4, "Sound", 0, 16);
            sizer->AddWidget(c);
        }
        window->SetBaseWidget(sizer);
        if (setup & LockedOut) ui->LockToWindow(beneath);
        // One frame away from the window runs the transforms and layout, so the content rects read
        // by Measure are final and the cursor starts outside.
        Frame(Step{Away, 0, 0, false, false});  // transforms and layout in place
        for (Place at : {AtA, AtB, AtC, AtSizer, AtEdge, AtTitle}) {
            int32_t x = 0, y = 0;
            Measure(at, &x, &y);
            points[at] = std::make_pair(x, y);  // steps are places as they were built
        }
    }

    // Any name other than A, B, C, S or W, "U" included, selects the window beneath.
    nEventTable* Owner(const std::string& name)
    {
        if (name == "A") return a;
        if (name == "B") return b;
        if (name == "C") return c;
        if (name == "S") return sizer;
        if (name == "W") return &window->GetEventTable();
        return &beneath->GetEventTable();
    }

    void Attach(const Handler& h)
    {
        // Looks the handler up by name in the VM, so every function named in a scenario must be
        // defined by kScript.
        Owner(h.owner)->SetHandler(h.event, vm.GetObject(h.function, 0), 0);
    }

    // The integer midpoint, truncated. A rect {100, 80, 300, 180} gives (200, 130). It returns r
    // unchanged.
    static nRect2D Centre(const nRect2D& r, int32_t* x, int32_t* y)
    {
        *x = (r.x0 + r.x1) / 2;
        *y = (r.y0 + r.y1) / 2;
        return r;
    }

    // Away is a fixed point outside the built window, which spans 100 to 300 across and 80 to 180
    // down. Every other place comes from points.
    void Where(Place at, int32_t* x, int32_t* y)
    {
        if (at == Away) {
            *x = 600;
            *y = 460;
            return;
        }
        *x = points[at].first;
        *y = points[at].second;
    }

    // Content rects are in window space, so each is mapped through the window before taking its
    // centre.
    void Measure(Place at, int32_t* x, int32_t* y)
    {
        const nRect2D windowRect = window ? window->MapRect(window->GetRect()) : nRect2D{0, 0, 0, 0};
        switch (at) {
            case AtA: {
                const nWidgetRect& c = a->GetContentRect();
                Centre(window->MapRect(nRect2D{c.x0, c.y0, c.x1, c.y1}), x, y);
                break;
            }
            case AtB: {
                const nWidgetRect& c = b->GetContentRect();
                Centre(window->MapRect(nRect2D{c.x0, c.y0, c.x1, c.y1}), x, y);
                break;
            }
            case AtC: {  // without a check box: the window's top-left corner
                const nWidgetRect r = c ? c->GetContentRect() : nWidgetRect{0, 0, 0, 0};
                Centre(window->MapRect(nRect2D{r.x0, r.y0, r.x1, r.y1}), x, y);
                break;
            }
            // One pixel inside the left edge at mid-height, on the sizer's border and over no
            // child.
            case AtSizer:
                *x = windowRect.x0 + 1;
                *y = (windowRect.y0 + windowRect.y1) / 2;
                break;
            // Exactly on the left edge, which one scenario shows counts as outside the window.
            case AtEdge:
                *x = windowRect.x0;
                *y = (windowRect.y0 + windowRect.y1) / 2;
                break;
            // Three pixels below the top, inside the title bar.
            case AtTitle:
                *x = (windowRect.x0 + windowRect.x1) / 2;
                *y = windowRect.y0 + 3;
                break;
            case Away:
                *x = 600;
                *y = 460;
                break;
        }
    }

    // The pointer's position is normalised over the 640 x 480 plane, with 0.5 added to aim at the
    // pixel's centre. For x = 200 that gives 200.5 / 640, which should map back to 200.
    void Frame(const Step& step)
    {
        int32_t x = 0, y = 0;
        Where(step.at, &x, &y);
        x += step.dx;
        y += step.dy;
        pointer.next.hasPosition = true;
        pointer.next.nx = (x + 0.5f) / 640.0f;
        pointer.next.ny = (y + 0.5f) / 480.0f;
        // The pointer keeps only the left and right buttons of a step. The third is always up.
        pointer.next.down[0] = step.left;
        pointer.next.down[1] = step.right;
        pointer.next.down[2] = false;
        ui->Render(true);
        // An ASSERT inside this helper returns only from Frame, and the calling test goes on after
        // the failure is recorded.
        ASSERT_EQ(ui->GetRouter().GetCurrent().x, x) << "the cursor maps back to the same internal pixel";
        ASSERT_EQ(ui->GetRouter().GetCurrent().y, y);
    }
};

// Keeps only the lines that start with "[S] ", then drops that prefix and the last character. A
// captured "[S] w2 4" plus one trailing character becomes "w2 4".
Lines Printed(const nLogCapture& log)
{
    Lines out;
    for (const std::string& line : log.Lines())
        if (line.compare(0, 4, "[S] ") == 0) out.push_back(line.substr(4, line.size() - 5));
    return out;
}

TEST_F(Routing, MouseFramesBecomeEventsOfTheWidgetsAndWindows)
{
    const Step aUp{AtA, 0, 0, false, false}, aLeft{AtA, 0, 0, true, false}, aRight{AtA, 0, 0, false, true};
    const Step cUp{AtC, 0, 0, false, false}, cLeft{AtC, 0, 0, true, false};
    const Scenario scenarios[] = {
        {"pressed on A, released on B: no click", Plain, {{"A", 4, "rec"}, {"A", 1, "rec"}, {"A", 7, "rec"}, {"B", 1, "rec"}, {"B", 7, "rec"}}, {aUp, aLeft, {AtB, 0, 0, true, false}, {AtB, 0, 0, false, false}}, {"w2 4", "w3 7"}, 0, 0, false},
        {"pressed and released on A: down then click", Plain, {{"A", 4, "rec"}, {"A", 1, "rec"}, {"A", 7, "rec"}}, {aUp, aLeft, aUp}, {"w2 4", "w2 1"}, 0, 0, false},
        {"a widget without handlers: the window answers", Plain, {{"W", 4, "recWindow"}, {"W", 1, "recWindow"}}, {aUp, aLeft, aUp}, {"win 4", "win 1"}, 0, 0, false},
        {"bubbling stops at the first parent with a handler", Plain, {{"S", 1, "rec"}, {"W", 1, "recWindow"}}, {aUp, aLeft, aUp}, {"w1 1"}, 0, 0, false},
        {"over the window but no child: the base widget, then the window", Plain, {{"W", 1, "recWindow"}}, {{AtSizer, 0, 0, false, false}, {AtSizer, 0, 0, true, false}, {AtSizer, 0, 0, false, false}}, {"win 1"}, 0, 0, false},
        {"the window's left edge is not inside it", Plain, {{"W", 1, "recWindow"}, {"U", 1, "recBeneath"}}, {{AtEdge, 0, 0, false, false}, {AtEdge, 0, 0, true, false}, {AtEdge, 0, 0, false, false}}, {}, 0, 0, false},
        {"an unhandled press drags a movable window: moves, no up or click", Movable, {{"W", 13, "recWindow"}, {"W", 1, "recWindow"}, {"W", 7, "recWindow"}}, {aUp, aLeft, {AtA, 10, 5, true, false}, {AtA, 20, 5, false, false}}, {"win 13", "win 13"}, 20, 5, false},
        {"a widget with a click handler keeps its window still", Movable, {{"A", 1, "rec"}}, {aUp, aLeft, {AtA, 10, 5, true, false}, {AtA, 10, 5, false, false}}, {"w2 1"}, 0, 0, false},
        {"right presses shade, then unshade, a decorated window", Skinned, {{"W", 14, "recWindow"}, {"W", 15, "recWindow"}}, {aUp, aRight, aUp, {AtTitle, 0, 0, false, false}, {AtTitle, 0, 0, false, true}}, {"win 14", "win 15"}, 0, 0, false},
        {"one right press leaves it shaded", Skinned, {{"W", 14, "recWindow"}}, {aUp, aRight, aUp}, {"win 14"}, 0, 0, true},
        {"a locked window receives nothing and hides the window beneath", LockedOut | Movable, {{"A", 4, "rec"}, {"A", 1, "rec"}, {"W", 1, "recWindow"}, {"U", 1, "recBeneath"}, {"U", 4, "recBeneath"}}, {aUp, aLeft, {AtA, 10, 5, false, false}}, {}, 0, 0, false},
        {"a check box in a movable window: down, then click, and the window stays", Movable | Checked, {{"C", 4, "rec"}, {"C", 1, "rec"}, {"C", 7, "rec"}, {"W", 13, "recWindow"}}, {cUp, cLeft, cUp}, {"w4 4", "w4 1"}, 0, 0, false},
        {"pressed on the check box, released on A: no click", Movable | Checked, {{"C", 4, "rec"}, {"C", 1, "rec"}, {"A", 7, "rec"}, {"A", 1, "rec"}}, {cUp, cLeft, {AtA, 0, 0, true, false}, aUp}, {"w4 4", "w2 7"}, 0, 0, false},
        {"pressed on A, released on the check box: its up event", Movable | Checked, {{"C", 7, "rec"}, {"C", 1, "rec"}, {"A", 1, "rec"}, {"A", 4, "rec"}}, {aUp, aLeft, {AtC, 0, 0, true, false}, cUp}, {"w2 4", "w4 7"}, 0, 0, false},
        {"the check box's press and click bubble to the sizer", Movable | Checked, {{"S", 4, "rec"}, {"S", 1, "rec"}, {"W", 1, "recWindow"}}, {cUp, cLeft, cUp}, {"w1 4", "w1 1"}, 0, 0, false},
        {"and on to the window", Movable | Checked, {{"W", 4, "recWindow"}, {"W", 1, "recWindow"}}, {cUp, cLeft, cUp}, {"win 4", "win 1"}, 0, 0, false},
        {"an unhandled press on the check box drags its window", Movable | Checked, {{"W", 13, "recWindow"}}, {cUp, cLeft, {AtC, -30, 4, true, false}, {AtC, -30, 4, false, false}}, {"win 13", "win 13"}, -30, 4, false},
        {"the check box is entered and left", Movable | Checked, {{"A", 10, "rec"}, {"A", 11, "rec"}, {"C", 10, "rec"}, {"C", 11, "rec"}, {"W", 11, "recWindow"}}, {aUp, cUp, {Away, 0, 0, false, false}}, {"w2 10", "w2 11", "w4 10", "w4 11", "win 11"}, 0, 0, false},
        {"enter and leave come once each", Plain, {{"A", 10, "rec"}, {"A", 11, "rec"}, {"B", 10, "rec"}, {"B", 11, "rec"}, {"W", 10, "recWindow"}, {"W", 11, "recWindow"}}, {aUp, {AtB, 0, 0, false, false}, {Away, 0, 0, false, false}}, {"w2 10", "win 10", "w2 11", "w3 10", "w3 11", "win 11"}, 0, 0, false},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Each scenario gets a fresh VM, scene and handler table. The first TearDown discards the
        // state built by the test's own SetUp.
        TearDown();
        SetUp();
        Build(s.setup);
        for (const Handler& h : s.handlers) Attach(h);
        // Taken after Build, so movedX and movedY count only what the steps did.
        const nVector2 start = window->GetPosition();
        nLogCapture log;
        for (const Step& step : s.steps) Frame(step);
        EXPECT_EQ(Printed(log), s.want);
        EXPECT_FLOAT_EQ(window->GetPosition().x - start.x, s.movedX);
        EXPECT_FLOAT_EQ(window->GetPosition().y - start.y, s.movedY);
        EXPECT_EQ(window->TestState(Sprite2DStateShaded), s.shaded);
        EXPECT_FALSE(vm.IsKilled()) << vm.GetKillReason().GetCStr();
    }
}

TEST_F(Routing, AHandlerMayDeleteItsOwnWindow)
{
    Build(Plain);
    Attach({"A", 1, "killWindow"});
    Attach({"W", 1, "recWindow"});
    nLogCapture log;
    Frame({AtA, 0, 0, false, false});
    Frame({AtA, 0, 0, true, false});
    int32_t x = 0, y = 0;
    Where(AtA, &x, &y);
    // The window is gone after this frame. It is cleared first so nothing below follows the
    // pointer, and the next Render reuses the pointer's last position.
    window = 0;  // gone after this frame: the steps below use fixed points
    // Only the button changes, so this frame releases over A's old place.
    pointer.next.down[0] = false;
    ui->Render(true);
    EXPECT_EQ(Printed(log), Lines({"kill window"}));
    EXPECT_EQ(ui->GetSprites().Find(static_cast<nSprite2D*>(beneath)) != 0, true);
    // The head being the only entry means both the window and its children are out of the list.
    EXPECT_EQ(ui->GetSprites().GetHead()->next, nullptr) << "only the window beneath is left";
    EXPECT_EQ(ui->GetRouter().GetCurrent().widget, nullptr);
    // Later frames over the place where it was route to the window beneath.
    Attach({"U", 1, "recBeneath"});
    // A press and release at the same spot, now over the window beneath.
    pointer.next.down[0] = true;
    ui->Render(true);
    pointer.next.down[0] = false;
    ui->Render(true);
    EXPECT_EQ(Printed(log), Lines({"kill window", "beneath 1"}));
}

TEST_F(Routing, AnEnterHandlerMayDeleteItsWindowWhileTheTreeIsWalked)
{
    Build(Plain);
    Attach({"A", 10, "killWindow"});
    Attach({"B", 10, "rec"});
    nLogCapture log;
    // A's enter handler deletes the window while the enter walk is still going on to B.
    Frame({AtA, 0, 0, false, false});  // A is entered; the walk goes on to B afterwards
    EXPECT_EQ(Printed(log), Lines({"kill window"}));
    EXPECT_EQ(ui->GetSprites().GetHead()->next, nullptr) << "deleted once the pass ended";
    EXPECT_EQ(ui->GetRouter().GetCurrent().window, nullptr);
    window = 0;
    // A frame with no new position. The router keeps the old point and now resolves it to the
    // window beneath.
    pointer.next.hasPosition = false;
    ui->Render(true);
    EXPECT_EQ(ui->GetRouter().GetCurrent().window, static_cast<nSprite2D*>(beneath));
}

TEST_F(Routing, AHandlerMayDeleteItsOwnWidget)
{
    Build(Plain);
    Attach({"A", 1, "killWidget"});
    Attach({"A", 11, "rec"});
    nLogCapture log;
    Frame({AtA, 0, 0, false, false});
    Frame({AtA, 0, 0, true, false});
    Frame({AtA, 0, 0, false, false});
    EXPECT_EQ(Printed(log), Lines({"kill widget 2"}));
    ASSERT_EQ(sizer->GetChildren().size(), 1u);
    EXPECT_EQ(sizer->GetChildren()[0], b);
    const nScene2DInputState& state = ui->GetRouter().GetCurrent();
    EXPECT_NE(state.widget, a);
    // The press slot no longer holds the deleted widget, so the next release cannot reach it.
    EXPECT_EQ(state.press[0], nullptr) << "the press widget was the deleted one";
    a = 0;
    Frame({AtB, 0, 0, true, false});  // the window recomposed without it: B takes the room
    EXPECT_EQ(ui->GetRouter().GetCurrent().widget, b);
}

}  // namespace

namespace {

uint32_t g_ticks = 0;
// The engine's clock source in the next test, so time moves only when frameAt adds to g_ticks.
uint32_t FakeClock() { return g_ticks; }

TEST_F(Routing, AnIdleCursorFadesOnceAndHidesThenComesBackOnMovement)
{
    nPicture arrow;
    arrow.Allocate(8, 8, PixelFormatRGBA8);
    // Every byte 255: an opaque white 8 x 8 arrow, written into the temporary directory.
    std::memset(arrow.GetPixels(), 255, arrow.GetByteSize());
    SavePictureTGA("arrow.tga", arrow);
    ASSERT_TRUE(ui->SetCursor("arrow.tga"));
    nWindow* cursor = ui->GetCursor();
    // The cursor should start hiding after two seconds without movement.
    ui->GetRouter().SetCursorAutoHideDelay(2.0f);
    engine.SetClockSource(FakeClock);
    engine.ResetClock();
    auto frameAt = [&](float nx) {
        g_ticks += 1000;  // a tenth of a second
        engine.TickClock();
        pointer.next.hasPosition = true;
        pointer.next.nx = nx;
        pointer.next.ny = 0.5f;
        ui->Render(true);
    };
    // The first frame sets the position, and the idle time counts from it. After fifteen more
    // frames, 1.5 s idle is still under the 2 s delay.
    frameAt(0.25f);
    for (int i = 0; i < 15; ++i) frameAt(0.25f);  // 1.5 s idle
    EXPECT_TRUE(cursor->TestState(Sprite2DStateVisible));
    EXPECT_FLOAT_EQ(cursor->GetOpacity(), 1.0f);
    for (int i = 0; i < 15; ++i) frameAt(0.25f);  // 3 s idle: the fade ran and the hide with it
    EXPECT_FALSE(cursor->TestState(Sprite2DStateVisible)) << "a fade compiled again every frame never hides";
    // Moving from 0.25 to 0.5 of the width counts as movement, which brings the cursor back at
    // full opacity.
    frameAt(0.5f);
    EXPECT_TRUE(cursor->TestState(Sprite2DStateVisible));
    EXPECT_FLOAT_EQ(cursor->GetOpacity(), 1.0f);
}

}  // namespace
