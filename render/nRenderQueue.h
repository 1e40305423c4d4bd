#ifndef N_RENDERQUEUE_H
#define N_RENDERQUEUE_H

#include <cstdint>

#include "core/nList.h"
#include "render/nPrimitiveArena.h"

class nItem;
class nRenderer;

// Kinds of render-queue record.
enum nRenderablePrimitiveKind
{
    RenderablePrimitiveGeometry = 0,  // payload: the geometry part of an object to draw
    RenderablePrimitiveEmitter = 1,   // payload: the emitter
    RenderablePrimitiveTerrain = 2    // payload: the terrain patch record
};

// One thing to draw this frame, appended to a primitive list by the drawable it belongs to.
struct nRenderablePrimitive
{
    int32_t kind;  // nRenderablePrimitiveKind
    nItem* owner;  // item whose matrices and flags are used when drawing
    float depth;   // distance along the camera's view axis; ascending is near to far
    void* payload;

    nRenderablePrimitive() : kind(0), owner(0), depth(0.0f), payload(0) {}
    nRenderablePrimitive(int32_t k, nItem* o, float d, void* p) : kind(k), owner(o), depth(d), payload(p) {}
};

// The records of one pass in drawing order. Each record comes with the node that chains it
// from an arena (nPrimitiveArena.h), so appending allocates nothing once the arena has grown
// to a frame's needs. A list takes from its own arena unless told to take from another (the
// renderer's frame arena, BuildPrimitiveList); emptying it gives the records back.
class nRenderablePrimitiveList
{
public:
    typedef nListNode<nRenderablePrimitive*> Node;

    nRenderablePrimitiveList() : m_arena(&m_own), m_joined(false), m_head(0), m_tail(0), m_count(0) {}
    ~nRenderablePrimitiveList() { Reset(); }
    nRenderablePrimitiveList(const nRenderablePrimitiveList&) = delete;
    nRenderablePrimitiveList& operator=(const nRenderablePrimitiveList&) = delete;

    // A record at the tail; NULL when out of memory.
    nRenderablePrimitive* Append(int32_t kind, nItem* owner, float depth, void* payload);
    void Reset();                           // empties the list and gives its records back
    void TakeFrom(nPrimitiveArena* arena);  // empties the list; later records from arena (NULL: its own)

    int32_t GetCount() const { return m_count; }
    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }

private:
    nPrimitiveArena m_own;
    nPrimitiveArena* m_arena;
    bool m_joined;  // m_arena counts this list among its takers
    Node* m_head;
    Node* m_tail;
    int32_t m_count;
};

// A drawable queued on a renderer for one frame. A renderable deleted while it is queued
// leaves the queue, so a renderer never reads one that is gone.
class nRenderable
{
public:
    nRenderable() : m_queue(0), m_queueIndex(0), m_queueEntries(0) {}
    nRenderable(const nRenderable&) : nRenderable() {}  // a copy is in no queue
    nRenderable& operator=(const nRenderable&) { return *this; }
    virtual ~nRenderable();

    // Culls against the camera and appends zero or more records at the tail of the list;
    // pass 0 is the camera view, 1 the shadow pass.
    virtual void Enqueue(nItem* camera, nRenderablePrimitiveList* list, int32_t pass) = 0;

private:
    friend class nRenderer;
    nRenderer* m_queue;       // the renderer whose queue holds it, NULL when none
    uint32_t m_queueIndex;    // its latest entry there
    uint32_t m_queueEntries;  // how many entries it has there
};

// Sorts by ascending depth, stable: records of equal depth keep their order (infinities of one
// sign included, -0 equal to +0); a depth that is not a number goes after every number.
// The nodes keep their places and take the records in the sorted order. Linear time: the keys
// are sorted as a flat array (nRenderQueueSort.h) that each thread keeps from frame to frame.
void SortPrimitiveList(nRenderablePrimitiveList* list);

// Empties the list (Reset); NULL is ignored.
void DeletePrimitiveList(nRenderablePrimitiveList* list);

#endif
