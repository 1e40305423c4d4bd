#ifndef N_BULLETSHAPES_H
#define N_BULLETSHAPES_H

#include <cstdint>

#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nVector.h"

class btBvhTriangleMeshShape;
class btConvexHullShape;
class btManifoldPoint;
class btTriangleIndexVertexArray;
struct btCollisionObjectWrapper;
struct btTriangleInfoMap;
class nGeometry;

// The convex hull of one geometry, shared by every body of a world that names it. The world's
// cache holds one reference and each body built on it another.
class nBulletConvex : public nSharedObject
{
public:
    nBulletConvex();
    ~nBulletConvex() override;  // deletes the hull
    nBulletConvex(const nBulletConvex&) = delete;
    nBulletConvex& operator=(const nBulletConvex&) = delete;

    // One hull point per vertex; centroid = mean vertex (0 without vertices). False when out of memory.
    bool Build(const nGeometry* geometry);

    nString name;             // the geometry's name
    btConvexHullShape* hull;  // owned
    nVector centroid;         // w 1
};

// The triangle mesh of one geometry, shared like nBulletConvex. Polygons are fanned from
// their first corner; polygons of fewer than 3 corners add nothing. The mesh knows the angle
// at each of its edges, so that contacts near an edge between two triangles in one plane
// take the plane's normal (AdjustContact): Bullet alone would take the edge's for a body
// touching the neighbouring triangle, and push a ball landing there sideways.
class nBulletMesh : public nSharedObject
{
public:
    nBulletMesh();
    ~nBulletMesh() override;  // the shape, the index/vertex array, then both arrays
    nBulletMesh(const nBulletMesh&) = delete;
    nBulletMesh& operator=(const nBulletMesh&) = delete;

    // False with one error line when the geometry gives no triangle or memory runs out.
    bool Build(const nGeometry* geometry);

    // Bullet's contact-added hook (gContactAddedCallback), for bodies flagged to call it:
    // a contact with a triangle of a mesh gets the normal the mesh's edge angles allow. The
    // objects are those of the contact's manifold (its body 0 and body 1); true.
    static bool AdjustContact(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                              const btCollisionObjectWrapper* object1, int part1, int index1);

    nString name;
    nVector centroid;  // mean vertex, w 1
    float* vertices;   // x, y, z per vertex, owned
    int32_t* indices;  // three per triangle, owned
    int32_t vertexCount;
    int32_t triangleCount;
    btTriangleIndexVertexArray* array;  // over vertices and indices, owned
    btBvhTriangleMeshShape* shape;      // owned
    btTriangleInfoMap* edges;           // the angle at every edge, owned; the shape points to it
};

#endif
