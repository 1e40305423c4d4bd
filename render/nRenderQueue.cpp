#include "render/nRenderQueue.h"

#include "render/nRenderQueueSort.h"

#include <cstddef>
#include <new>

namespace {

typedef nListNode<nRenderablePrimitive*> Node;

// The flat arrays of the sort, kept by each thread from one frame to the next: the keys, their
// scratch half and the records in list order. They grow to the largest list sorted and stay.
class SortArrays
{
public:
    ~SortArrays() { Free(); }

    // Room for count records; false when it cannot be had.
    bool Reserve(uint32_t count)
    {
        if (count <= m_capacity) return true;
        Free();
        uint32_t capacity = count < 1024 ? 1024 : count + count / 2;
        m_keys = new (std::nothrow) nDepthKey[2 * static_cast<std::size_t>(capacity)];
        m_records = new (std::nothrow) nRenderablePrimitive*[capacity];
        if (!m_keys || !m_records) {
            Free();
            return false;
        }
        m_capacity = capacity;
        return true;
    }

    nDepthKey* Keys() { return m_keys; }
    nDepthKey* Scratch() { return m_keys + m_capacity; }
    nRenderablePrimitive** Records() { return m_records; }

private:
    void Free()
    {
        delete[] m_keys;
        delete[] m_records;
        m_keys = 0;
        m_records = 0;
        m_capacity = 0;
    }

    nDepthKey* m_keys = 0;
    nRenderablePrimitive** m_records = 0;
    uint32_t m_capacity = 0;
};

thread_local SortArrays t_arrays;

// Each record and its key, in list order.
void GatherKeys(const nRenderablePrimitiveList* list, nDepthKey* keys, nRenderablePrimitive** records)
{
    uint32_t i = 0;
    for (const Node* n = list->GetHead(); n; n = n->next, ++i) {
        records[i] = n->value;
        keys[i].key = DepthKey(n->value->depth);
        keys[i].index = i;
    }
}

// The records laid into the list's nodes, head to tail, in the sorted keys' order.
void PutRecordsInOrder(nRenderablePrimitiveList* list, const nDepthKey* sorted, nRenderablePrimitive* const* records)
{
    const nDepthKey* k = sorted;
    for (Node* n = list->GetHead(); n; n = n->next, ++k) n->value = records[k->index];
}

}

void SortPrimitiveList(nRenderablePrimitiveList* list)
{
    if (!list || list->GetCount() < 2) return;
    const uint32_t count = static_cast<uint32_t>(list->GetCount());
    if (!t_arrays.Reserve(count)) {
        SortPrimitiveListByMerging(list);
        return;
    }
    GatherKeys(list, t_arrays.Keys(), t_arrays.Records());
    const nDepthKey* sorted = SortDepthKeys(t_arrays.Keys(), t_arrays.Scratch(), count);
    PutRecordsInOrder(list, sorted, t_arrays.Records());
}

void DeletePrimitiveList(nRenderablePrimitiveList* list)
{
    if (list) list->Reset();
}

nRenderablePrimitive* nRenderablePrimitiveList::Append(int32_t kind, nItem* owner, float depth, void* payload)
{
    Node* n = m_arena->Take();
    if (!n) return 0;
    if (!m_joined) {
        m_arena->Join();
        m_joined = true;
    }
    nRenderablePrimitive* record = n->value;
    record->kind = kind;
    record->owner = owner;
    record->depth = depth;
    record->payload = payload;
    n->prev = m_tail;
    if (m_tail) m_tail->next = n;
    else m_head = n;
    m_tail = n;
    ++m_count;
    return record;
}

void nRenderablePrimitiveList::Reset()
{
    m_head = 0;
    m_tail = 0;
    m_count = 0;
    if (m_joined) {
        m_joined = false;
        m_arena->Leave();
    }
}

void nRenderablePrimitiveList::TakeFrom(nPrimitiveArena* arena)
{
    Reset();
    m_arena = arena ? arena : &m_own;
}
