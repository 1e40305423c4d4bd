#include "drivers/bullet/nBulletShapes.h"

#include <new>
#include <utility>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "core/nLog.h"
#include "resources/nGeometry.h"

namespace {

// x, y, z of every vertex into a new array; the mean into *centroid. NULL when out of memory
// or when there is no vertex.
float* CopyPositions(const nGeometry* geometry, nVector* centroid)
{
    *centroid = nVector(0.0f, 0.0f, 0.0f, 1.0f);
    uint32_t count = geometry->vertexCount;
    if (count == 0 || !geometry->vertices) return 0;
    float* out = new (std::nothrow) float[count * 3];
    if (!out) return 0;
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        const nVector& v = geometry->vertices[i];
        out[3 * i + 0] = v.x;
        out[3 * i + 1] = v.y;
        out[3 * i + 2] = v.z;
        sx += v.x;
        sy += v.y;
        sz += v.z;
    }
    *centroid = nVector((float)(sx / count), (float)(sy / count), (float)(sz / count), 1.0f);
    return out;
}

// The point as seen from the other body of its pair.
void SwapSides(btManifoldPoint& point)
{
    std::swap(point.m_localPointA, point.m_localPointB);
    std::swap(point.m_positionWorldOnA, point.m_positionWorldOnB);
    point.m_normalWorldOnB = -point.m_normalWorldOnB;
}

// Bullet turns the normal of a point but leaves its point on the other body where the old
// normal put it: on a ball, off to the side, where a push up would spin it and roll it away.
// A convex body's point lies its margin (a ball's radius) out from its core along the normal:
// the point moves round its core to the new normal, and its depth becomes its distance to the
// triangle's plane.
void PlaceOnNewNormal(btManifoldPoint& point, const btVector3& oldNormal, const btCollisionObjectWrapper* triangle,
                      const btCollisionObjectWrapper* other)
{
    if (!other->getCollisionShape()->isConvex()) return;
    const btScalar margin = static_cast<const btConvexShape*>(other->getCollisionShape())->getMargin();
    const btTransform& plane = triangle->getWorldTransform();
    const btVector3 n = point.m_normalWorldOnB;
    const btVector3 deepest = point.m_positionWorldOnA + (oldNormal - n) * margin;
    btVector3 corner;
    static_cast<const btTriangleShape*>(triangle->getCollisionShape())->getVertex(0, corner);
    const btScalar depth = (deepest - plane * corner).dot(n);
    point.m_positionWorldOnA = deepest;
    point.m_positionWorldOnB = deepest - n * depth;
    point.m_distance1 = depth;
    // Local points are in the frames of the bodies, whatever child of theirs touches.
    point.m_localPointA = other->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnA);
    point.m_localPointB = triangle->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnB);
}

// Bullet's edge adjustment, for a triangle of a mesh that is the point's body B. It finds the
// mesh as the shape of the triangle's collision object and reads the point in that object's
// frame: a mesh that is a child of its body's compound is shown to it on a stand-in object
// holding the mesh alone where the child is, with the point in the child's frame.
void AdjustOnTriangle(btManifoldPoint& point, const btCollisionObjectWrapper* triangle, const btCollisionObjectWrapper* other,
                      int part, int index)
{
    if (triangle->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || !triangle->m_parent) return;
    const btCollisionShape* mesh = triangle->m_parent->getCollisionShape();
    const int meshType = mesh->getShapeType();
    if (meshType != TRIANGLE_MESH_SHAPE_PROXYTYPE && meshType != SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE) return;
    const btVector3 normal = point.m_normalWorldOnB;
    if (triangle->getCollisionObject()->getCollisionShape() == mesh) {
        btAdjustInternalEdgeContacts(point, triangle, other, part, index);
    } else {
        btCollisionObject standIn;
        standIn.setCollisionShape(const_cast<btCollisionShape*>(mesh));
        standIn.setWorldTransform(triangle->getWorldTransform());
        btCollisionObjectWrapper shown(triangle->m_parent, triangle->getCollisionShape(), &standIn, triangle->getWorldTransform(), part, index);
        point.m_localPointB = triangle->getWorldTransform().invXform(point.m_positionWorldOnB);
        btAdjustInternalEdgeContacts(point, &shown, other, part, index);
        point.m_localPointB = triangle->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnB);
    }
    if (point.m_normalWorldOnB != normal) PlaceOnNewNormal(point, normal, triangle, other);
}

}

nBulletConvex::nBulletConvex() : hull(0), centroid(0.0f, 0.0f, 0.0f, 1.0f)
{
}

nBulletConvex::~nBulletConvex()
{
    delete hull;
}

bool nBulletConvex::Build(const nGeometry* geometry)
{
    name = geometry->GetName();
    float* points = CopyPositions(geometry, &centroid);
    if (!points && geometry->vertexCount > 0) return false;
    hull = new btConvexHullShape(points, points ? (int)geometry->vertexCount : 0, 3 * sizeof(float));
    delete[] points;
    return hull != 0;
}

nBulletMesh::nBulletMesh()
    : centroid(0.0f, 0.0f, 0.0f, 1.0f),
      vertices(0),
      indices(0),
      vertexCount(0),
      triangleCount(0),
      array(0),
      shape(0),
      edges(0)
{
}

nBulletMesh::~nBulletMesh()
{
    delete shape;
    delete edges;
    delete array;
    delete[] indices;
    delete[] vertices;
}

bool nBulletMesh::Build(const nGeometry* geometry)
{
    name = geometry->GetName();
    int32_t triangles = 0;
    if (geometry->vertexCount > 0 && geometry->polygons)
        for (uint32_t p = 0; p < geometry->polygonCount; ++p)
            if (geometry->polygons[p].count > 2 && geometry->polygons[p].bindings) triangles += geometry->polygons[p].count - 2;
    if (triangles == 0) {
        *g_log << "[!] No geometry data in '" << name.GetCStr() << "' to build collision shape.\n";
        return false;
    }
    vertices = CopyPositions(geometry, &centroid);
    indices = new (std::nothrow) int32_t[triangles * 3];
    if (!vertices || !indices) {
        *g_log << "[!] Failed to allocate bullet mesh.\n";
        return false;
    }
    vertexCount = (int32_t)geometry->vertexCount;

    // A corner naming a vertex that does not exist drops its triangle rather than letting
    // Bullet read outside the vertex array.
    bool skipped = false;
    int32_t* out = indices;
    for (uint32_t p = 0; p < geometry->polygonCount; ++p) {
        const nPolygon& polygon = geometry->polygons[p];
        if (polygon.count <= 2 || !polygon.bindings) continue;
        for (int32_t k = 1; k + 1 < polygon.count; ++k) {
            int32_t a = polygon.bindings[0], b = polygon.bindings[k], c = polygon.bindings[k + 1];
            if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount) {
                skipped = true;
                continue;
            }
            out[0] = a;
            out[1] = b;
            out[2] = c;
            out += 3;
        }
    }
    if (skipped)
        *g_log << "[*] Triangles with invalid vertex indices left out of the collision mesh '" << name.GetCStr() << "'.\n";
    triangleCount = (int32_t)((out - indices) / 3);
    if (triangleCount == 0) {
        *g_log << "[!] No geometry data in '" << name.GetCStr() << "' to build collision shape.\n";
        return false;
    }
    array = new btTriangleIndexVertexArray(triangleCount, indices, 3 * sizeof(int32_t),
                                           vertexCount, vertices, 3 * sizeof(float));
    if (array) shape = new btBvhTriangleMeshShape(array, true, true);
    if (shape) edges = new btTriangleInfoMap();
    if (!shape || !edges) {
        *g_log << "[!] Failed to allocate bullet mesh.\n";
        return false;
    }
    btGenerateInternalEdgeInfo(shape, edges);
    return true;
}

bool nBulletMesh::AdjustContact(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int part0, int index0,
                                const btCollisionObjectWrapper* object1, int part1, int index1)
{
    // Bullet adjusts a point whose body B is the mesh; a mesh that is body A sees it swapped.
    AdjustOnTriangle(point, object1, object0, part1, index1);
    if (object0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        SwapSides(point);
        AdjustOnTriangle(point, object0, object1, part0, index0);
        SwapSides(point);
    }
    return true;
}
