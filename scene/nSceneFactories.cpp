// The scene's factories of cameras, objects, lights, triggers, instances, emitters and terrains. Each tells
// the listeners event 1, builds the item, names it, lists it by kind, numbers it and tells event 2.

#include <new>

#include "core/nLog.h"
#include "scene/nCamera.h"
#include "scene/nInstance.h"
#include "scene/nEmitter.h"
#include "scene/nLight.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nTerrain.h"
#include "scene/nTrigger.h"

nMItem* nScene::CreateCamera(const char* name)
{
    // Listeners hear this before the allocation, so they are told even when it then fails and 0 is
    // returned.
    NotifyListeners(SceneEventItemCreating, 0);
    // The nothrow form yields null instead of throwing, so a failed allocation ends here with 0
    // and nothing is listed.
    nMCamera* item = new (std::nothrow) nMCamera(this);
    if (!item) {
        *g_log << "[!] Scene could not allocate new camera!\n";
        return 0;
    }
    AddCreatedItem(item, name);
    return item;
}

nMItem* nScene::CreateObject(const char* name, nGeometry* geometry)
{
    NotifyListeners(SceneEventItemCreating, 0);
    nMObject* item = new (std::nothrow) nMObject(this);
    if (!item) {
        *g_log << "[!] Scene could not allocate new object!\n";
        return 0;
    }
    // A null geometry leaves the object empty; the scene reader calls this with 0 and lets the
    // item's own reader fill it in.
    if (geometry) item->GetObject().SetGeometry(geometry, true);  // a new object has none
    AddCreatedItem(item, name);
    return item;
}

nMItem* nScene::CreateLight(const char* name, int32_t type, float priority)
{
    NotifyListeners(SceneEventItemCreating, 0);
    nMLight* item = new (std::nothrow) nMLight(this);
    if (!item) {
        *g_log << "[!] scene could not allocate new light!\n";
        return 0;
    }
    // Type and priority are set before AddCreatedItem, so the light is already configured when it
    // is listed.
    item->GetLight().SetType(type);
    item->m_priority = priority;
    AddCreatedItem(item, name);
    return item;
}

nMItem* nScene::CreateTrigger(const char* name)
{
    NotifyListeners(SceneEventItemCreating, 0);
    nTrigger* item = new (std::nothrow) nTrigger(this);
    if (!item) {
        *g_log << "[!] Scene could not allocate new trigger!\n";
        return 0;
    }
    AddCreatedItem(item, name);
    return item;
}

nMItem* nScene::CreateInstance(const char* name, const char* templatePath)
{
    NotifyListeners(SceneEventItemCreating, 0);
    nInstance* item = new (std::nothrow) nInstance(this);
    if (!item) {
        *g_log << "[!] Scene could not allocate new instance.\n";
        return 0;
    }
    // A null path leaves the template unset; the scene reader passes 0 and relies on the
    // instance's reader instead.
    if (templatePath) item->SetTemplate(templatePath);
    AddCreatedItem(item, name);
    return item;
}

bool nScene::IsFirstTemplateRead(const std::string& path)
{
    // The insert's second member is true only when the path was not yet held, so the first call
    // for "a" returns true and every later call for "a" returns false.
    return m_templatesRead.insert(path).second;
}

nMItem* nScene::CreateEmitter(const char* name)
{
    NotifyListeners(SceneEventItemCreating, 0);
    nMEmitter* item = new (std::nothrow) nMEmitter(this);
    if (!item) {
        *g_log << "[!] scene could not allocate new emitter.\n";
        return 0;
    }
    AddCreatedItem(item, name);
    return item;
}

nMItem* nScene::CreateTerrain(const char* name)
{
    NotifyListeners(SceneEventItemCreating, 0);
    nMTerrain* item = new (std::nothrow) nMTerrain(this);
    if (!item) {
        *g_log << "[!] Scene could not allocate new terrain.\n";
        return 0;
    }
    AddCreatedItem(item, name);
    return item;
}
