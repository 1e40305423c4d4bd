// The Matrix and Euler functions: rotation matrices to Euler angles, look-at bases of a
// direction, and the composed transformation matrix. Angles are radians.

#include "core/nMatrix.h"
#include "core/nVector.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nMathScriptAPI.h"
#include "scriptapi/nScriptAPI.h"

namespace {

// (Matrix3, order) -> Euler angles; an order outside 0..6 reads as YXZ, as Matrix3.AsEuler.
SQInteger MatrixToEuler(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMatrix3 m;
    SQInteger order;
    // Arguments that fail to read return SQ_ERROR before anything is computed, so the script gets
    // an error rather than a result.
    if (!s.Args(m, order)) return SQ_ERROR;
    // The range check runs on the raw integer before the cast, so ToEuler only ever receives an
    // order from RotationOrderZYX to RotationOrderXY; 9 and -1 both end as RotationOrderYXZ.
    if (order < RotationOrderZYX || order > RotationOrderXY) order = RotationOrderYXZ;
    return s.Return(m.ToEuler((nRotationOrder)order));
}

SQInteger EulerFromDirection(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nVector direction;
    if (!s.Args(direction)) return SQ_ERROR;
    // Reading the look-at basis back in YXZ matches the order TransformationMatrix gives for its
    // rotation, so these angles can be passed to it as `rotation`.
    return s.Return(nMatrix3::LookAt(direction, 0).ToEuler(RotationOrderYXZ));
}

SQInteger RotationMatrixFromDirection(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nVector direction;
    if (!s.Args(direction)) return SQ_ERROR;
    // This is the same basis that EulerFromDirection turns into angles, returned as the matrix
    // itself with no Euler round trip.
    return s.Return(nMatrix3::LookAt(direction, 0));
}

SQInteger TransformationMatrix(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nVector position, angles, scale, pivot;
    if (!s.Args(position, angles, scale, pivot)) return SQ_ERROR;
    // The four vectors are read in table order, so a script that swaps scale and pivot gets no
    // error, only a different matrix.
    return s.Return(nMatrix4::ComposeEuler(position, angles, scale, pivot));
}

}  // namespace

// Each entry pairs a script name with its function, a Squirrel type mask whose first character
// stands for the hidden this argument (".xxxx" is four instances), and the help text shown to
// scripts.
const ScriptFunctionDecl g_MathScriptFunctions[] = {
    {"MatrixToEuler", MatrixToEuler, ".xi", "(m: Matrix3, order) -> Vector | The Euler angles (radians) of the rotation matrix `m` for a rotation order, one of the RotationOrder constants (an order outside them reads as RotationOrderYXZ)."},
    {"EulerFromDirection", EulerFromDirection, ".x", "(direction: Vector) -> Vector | The Euler angles (radians, order YXZ) that turn the z axis towards `direction`, keeping the x axis level: (0, 0, 1) gives (0, 0, 0)."},
    {"RotationMatrixFromDirection", RotationMatrixFromDirection, ".x", "(direction: Vector) -> Matrix3 | The rotation whose z axis is `direction` (normalised) and whose x axis stays level: x is (z, 0, -x) of the direction normalised, or (-1, 0, 0) for a direction straight up or down; a zero direction gives the identity."},
    {"TransformationMatrix", TransformationMatrix, ".xxxx", "(position: Vector, rotation: Vector, scale: Vector, pivot: Vector) -> Matrix4 | The matrix that moves by `pivot`, scales by `scale`, turns by the Euler angles `rotation` (radians, order YXZ) and then moves to `position`, as an item's transform is made."},
    {0, 0, 0}};

void RegisterMathScriptAPI(HSQUIRRELVM v)
{
    // Only these functions are registered here; the file has nothing else to set up before scripts
    // call them.
    ScriptRegisterFunctions(v, g_MathScriptFunctions);
}
