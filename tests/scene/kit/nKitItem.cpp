/*
 * Provides the kit's test item, a managed item backed by its own transform node whose evaluate and
 * transform hooks log under its name only when given a log. It also provides a factory that wraps
 * construction in the scene's creation steps.
 */
#include "tests/scene/kit/nKitItem.h"

#include "scene/nScene.h"
#include "tests/kit/nCallLog.h"

nKitItem::nKitItem(nScene* scene, int32_t kind, nCallLog* log)
    : nMItem(scene), m_node(scene ? scene->GetEngine() : 0), m_log(log)
{
    SetNode(&m_node, kind);
}

nKitItem::~nKitItem()
{
    RaiseOnDelete();
}

void nKitItem::Evaluate()
{
    if (m_log) m_log->Add(std::string("item.") + GetName().GetCStr() + ".Evaluate");
}

uint32_t nKitItem::GetFrameWork() const
{
    return m_log ? MItemWorkEvaluate | MItemWorkTransform : 0;
}

void nKitItem::UpdateTransform()
{
    if (m_log) m_log->Add(std::string("item.") + GetName().GetCStr() + ".UpdateTransform");
}

nKitItem* CreateKitItem(nScene* scene, const char* name, int32_t kind, nCallLog* log)
{
    // The creating event is sent before the item exists; AddCreatedItem then registers the
    // finished item under the name.
    scene->NotifyListeners(SceneEventItemCreating, 0);
    nKitItem* item = new nKitItem(scene, kind, log);
    scene->AddCreatedItem(item, name);
    return item;
}
