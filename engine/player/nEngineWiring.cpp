/*
 * Builds the engine parts the player runs with: the given UI devices, the resource cache
 * operations, and Bullet physics worlds made through nBulletPhysicWorld::Make.
 */
#include "engine/player/nEngineWiring.h"

#include "drivers/bullet/nBulletPhysicWorld.h"
#include "resources/nResourceCache.h"

nOrvexParts PlayerEngineParts(const nUIDevices* userInterface)
{
    nOrvexParts parts;
    parts.userInterface = userInterface;
    parts.caches = nResourceCache::GetEngineOps();
    parts.physicWorlds = nBulletPhysicWorld::Make;
    return parts;
}
