/*
 * Binds the engine's 3x3 and 4x4 float matrices to Squirrel as the Matrix3 and Matrix4 script
 * classes. One template over matrix type and size supplies element access by key, multiplication,
 * row and column access and the constructor. Size-specific functions convert between the sizes,
 * print, copy a rotation block, build from a direction, interpolate and give Euler angles. Each
 * member resolves its instance through ScriptMathThis and returns a new value through
 * ScriptStackHandler or ScriptMathAdopt. The member tables pair each function, wrapped in
 * ScriptGuarded, with its parameter count and type mask, and RegisterMatrixClasses registers both
 * classes.
 */
#include <cstring>

#include "core/nLog.h"
#include "core/nMatrix.h"
#include "core/nQuaternion.h"
#include "core/nVector.h"
#include "script/nScriptMath.h"
#include "script/nScriptMathValue.h"

// The Matrix3 and Matrix4 script classes. Keys "mRC" name row R, column C of the storage;
// the script's GetRow(i) and SetRow(i) address column i of the storage and GetColumn(i) and
// SetColumn(i) row i. Indices outside the matrix raise an error instead of reaching memory
// beyond the copy.

namespace {

// Element index of a key "mRC" with R and C below size; -1 otherwise.
int ElementOf(HSQUIRRELVM v, SQInteger index, int size)
{
    // Only string keys can name an element; any other key type gives -1, which Get and Set pass to
    // ScriptFailQuietly.
    if (sq_gettype(v, index) != OT_STRING)
        return -1;
    const SQChar* key;
    sq_getstring(v, index, &key);
    // The tests run left to right, so a key shorter than three characters stops at its terminator
    // before a later character is read. key[3] must be the terminator, so "m012" is refused. For
    // Size 3, "m21" gives 2 * 3 + 1 = 7.
    if (key[0] != 'm' || key[1] < '0' || key[1] >= '0' + size || key[2] < '0' || key[2] >= '0' + size || key[3])
        return -1;
    return (key[1] - '0') * size + (key[2] - '0');
}

bool GetFloatAt(HSQUIRRELVM v, SQInteger index, float& out)
{
    SQObjectType t = sq_gettype(v, index);
    SQFloat f;
    // Integers are accepted as well and read through sq_getfloat; any other type leaves out
    // unchanged and gives false.
    if ((t != OT_INTEGER && t != OT_FLOAT) || SQ_FAILED(sq_getfloat(v, index, &f)))
        return false;
    out = f;
    return true;
}

// Index argument of the row and column members; false after raising when outside 0..size-1.
bool GetIndex(HSQUIRRELVM v, int size, int& out)
{
    SQInteger i = -1;
    sq_getinteger(v, 2, &i);
    // Refusing the index here keeps every storage offset the row and column members build from i,
    // up to 3 * Size + i, inside m.
    if (i < 0 || i >= size) {
        sq_throwerror(v, "Matrix index out of range");
        return false;
    }
    out = (int)i;
    return true;
}

bool GetVectorAt(HSQUIRRELVM v, SQInteger index, nVector& out)
{
    void* p;
    // A math instance of the right kind but with no value pointer raises the same error as a wrong
    // kind.
    if (ScriptMathKindOf(v, index, &p) != MathKindVector || !p) {
        sq_throwerror(v, "Invalid instance type");
        return false;
    }
    out = *static_cast<nVector*>(p);
    return true;
}

SQInteger PushVector(HSQUIRRELVM v, const nVector& value)
{
    ScriptStackHandler s(v);
    return s.Return(value);
}

// Generic members over the matrix type; Size is 3 or 4.
template<class M, int Size>
struct MatrixClass
{
    // Kind lets This and Mul tell a Matrix3 from a Matrix4, so an instance of the other size is
    // rejected.
    static constexpr nScriptMathKind Kind = Size == 3 ? MathKindMatrix3 : MathKindMatrix4;
    static M* This(HSQUIRRELVM v) { return ScriptMathThis<M>(v, Kind); }

    static SQInteger Get(HSQUIRRELVM v)
    {
        M* self = This(v);
        if (!self) return SQ_ERROR;
        int e = ElementOf(v, 2, Size);
        if (e < 0)
            return ScriptFailQuietly(v);
        sq_pushfloat(v, self->m[e]);
        return 1;
    }

    static SQInteger Set(HSQUIRRELVM v)
    {
        M* self = This(v);
        if (!self) return SQ_ERROR;
        int e = ElementOf(v, 2, Size);
        if (e < 0)
            return ScriptFailQuietly(v);
        float value = 0.0f;
        GetFloatAt(v, 3, value);
        self->m[e] = value;
        // The assigned value is pushed back as the result of the assignment.
        sq_pushfloat(v, value);
        return 1;
    }

    static SQInteger Mul(HSQUIRRELVM v)
    {
        M* self = This(v);
        if (!self) return SQ_ERROR;
        void* p;
        // Only a matrix of the same size is multiplied; the product comes from M's operator* and
        // is returned as a new instance.
        if (ScriptMathKindOf(v, 2, &p) != Kind || !p)
            return sq_throwerror(v, "Invalid instance type");
        ScriptStackHandler s(v);
        return s.Return(*self * *static_cast<M*>(p));
    }

    // Script row i: (m0i, m1i, m2i, 1).
    static SQInteger GetRow(HSQUIRRELVM v)
    {
        M* self = This(v);
        int i;
        if (!self || !GetIndex(v, Size, i)) return SQ_ERROR;
        // For Size 4 and i = 1 this reads m[1], m[5] and m[9]; m[13] is not returned, and w is
        // always 1.
        return PushVector(v, nVector(self->m[i], self->m[Size + i], self->m[2 * Size + i], 1.0f));
    }

    // Script column i: (mi0, mi1, mi2, 1).
    static SQInteger GetColumn(HSQUIRRELVM v)
    {
        M* self = This(v);
        int i;
        if (!self || !GetIndex(v, Size, i)) return SQ_ERROR;
        // For Size 4 and i = 2 this reads m[8], m[9] and m[10]; m[11] is left out.
        return PushVector(v, nVector(self->m[Size * i], self->m[Size * i + 1], self->m[Size * i + 2], 1.0f));
    }

    // m0i, m1i, m2i := x, y, z; a Matrix4 also gets m3i := 1.
    static SQInteger SetRow(HSQUIRRELVM v)
    {
        M* self = This(v);
        int i;
        nVector value;
        if (!self || !GetIndex(v, Size, i) || !GetVectorAt(v, 3, value)) return SQ_ERROR;
        self->m[i] = value.x;
        self->m[Size + i] = value.y;
        self->m[2 * Size + i] = value.z;
        if (Size == 4)
            self->m[3 * Size + i] = 1.0f;
        return 0;
    }

    // mi0, mi1, mi2 := x, y, z; a Matrix4 also gets mi3 := 1.
    static SQInteger SetColumn(HSQUIRRELVM v)
    {
        M* self = This(v);
        int i;
        nVector value;
        if (!self || !GetIndex(v, Size, i) || !GetVectorAt(v, 3, value)) return SQ_ERROR;
        self->m[Size * i] = value.x;
        self->m[Size * i + 1] = value.y;
        self->m[Size * i + 2] = value.z;
        if (Size == 4)
            self->m[Size * i + 3] = 1.0f;
        return 0;
    }

    // No argument: identity; Size Vectors: vector k fills script row k (m0k, m1k, ...);
    // Size * Size numbers: given column by column.
    static SQInteger Constructor(HSQUIRRELVM v)
    {
        const char* count_error = Size == 3 ? "Matrix3() wrong parameter count" : "Matrix4() wrong parameter count";
        const char* value_error = Size == 3 ? "Matrix3() invalid parameters" : "Matrix4() invalid parameters";
        // The instance sits in slot 1, so count is the number of script arguments.
        SQInteger count = sq_gettop(v) - 1;
        M value;
        if (count == Size) {
            for (int k = 0; k < Size; ++k) {
                void* p;
                // A non-Vector argument raises a type error, while a Vector with no value pointer
                // raises the constructor's parameter error.
                nScriptMathKind kind = ScriptMathKindOf(v, k + 2, &p);
                if (kind != MathKindVector)
                    return sq_throwerror(v, "Invalid instance type");
                if (!p)
                    return sq_throwerror(v, value_error);
                const nVector& c = *static_cast<nVector*>(p);
                // comps carries w, so a Matrix4 takes each vector's w into its fourth row; a
                // Matrix3 reads only x, y and z.
                const float comps[4] = {c.x, c.y, c.z, c.w};
                for (int r = 0; r < Size; ++r)
                    value.m[r * Size + k] = comps[r];
            }
        } else if (count == Size * Size) {
            for (int k = 0; k < Size * Size; ++k) {
                float f;
                if (!GetFloatAt(v, k + 2, f))
                    return sq_throwerror(v, value_error);
                // Argument k lands at row k % Size, column k / Size. For a Matrix3 the second
                // number (k = 1) goes to m[3] and the fourth (k = 3) goes to m[1].
                value.m[(k % Size) * Size + k / Size] = f;
            }
        } else if (count != 0) {
            return sq_throwerror(v, count_error);
        }
        // The built value goes to ScriptMathAdopt for this instance; a false result there becomes
        // SQ_ERROR.
        return ScriptMathAdopt(v, value) ? 0 : SQ_ERROR;
    }
};

typedef MatrixClass<nMatrix3, 3> M3;
typedef MatrixClass<nMatrix4, 4> M4;

SQInteger TypeOf3(HSQUIRRELVM v)
{
    sq_pushstring(v, "Matrix3", -1);
    return 1;
}
SQInteger TypeOf4(HSQUIRRELVM v)
{
    sq_pushstring(v, "Matrix4", -1);
    return 1;
}

SQInteger AsMatrix3(HSQUIRRELVM v)
{
    nMatrix4* self = M4::This(v);
    if (!self) return SQ_ERROR;
    ScriptStackHandler s(v);
    // The conversion is nMatrix3::FromMatrix4's, returned as a new Matrix3 instance.
    return s.Return(nMatrix3::FromMatrix4(*self));
}

SQInteger AsMatrix4(HSQUIRRELVM v)
{
    nMatrix3* self = M3::This(v);
    if (!self) return SQ_ERROR;
    ScriptStackHandler s(v);
    return s.Return(nMatrix4::FromMatrix3(*self));
}

SQInteger Print4(HSQUIRRELVM v)
{
    nMatrix4* self = M4::This(v);
    if (!self) return SQ_ERROR;
    const SQChar* name = "Matrix";
    // The optional name is used only when it is a string; otherwise the dump is headed "Matrix".
    if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING)
        sq_getstring(v, 2, &name);
    *g_log << "Dumping matrix '" << name << "':\n";
    for (int i = 0; i < 4; ++i)
        nVector(self->m[i], self->m[4 + i], self->m[8 + i]).Dump("Row");
    return 0;
}

SQInteger RotationFromMatrix3(HSQUIRRELVM v)
{
    nMatrix4* self = M4::This(v);
    if (!self) return SQ_ERROR;
    void* p;
    if (ScriptMathKindOf(v, 2, &p) != MathKindMatrix3 || !p)
        return sq_throwerror(v, "Invalid instance type");
    const nMatrix3& r = *static_cast<nMatrix3*>(p);
    // Only the upper-left 3x3 block is written; entries 3, 7, 11 and 12 to 15 of the Matrix4 keep
    // their values.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            self->m[row * 4 + col] = r.m[row * 3 + col];
    return 0;
}

SQInteger FromOrthonormalBasis(HSQUIRRELVM v)
{
    SQInteger count = sq_gettop(v) - 1;
    // More than two arguments are refused here. up reaches LookAt only when a second vector was
    // given; otherwise LookAt gets a null pointer.
    if (count > 2)
        return sq_throwerror(v, "Matrix3::FromOrthonormalBasis() wrong parameter count");
    nVector direction, up;
    if (!GetVectorAt(v, 2, direction))
        return SQ_ERROR;
    if (count == 2 && !GetVectorAt(v, 3, up))
        return SQ_ERROR;
    ScriptStackHandler s(v);
    return s.Return(nMatrix3::LookAt(direction, count == 2 ? &up : 0));
}

SQInteger SlerpTo(HSQUIRRELVM v)
{
    nMatrix3* self = M3::This(v);
    if (!self) return SQ_ERROR;
    float t = 0.0f;
    GetFloatAt(v, 2, t);
    void* p;
    if (ScriptMathKindOf(v, 3, &p) != MathKindMatrix3 || !p)
        return sq_throwerror(v, "Invalid instance type");
    // Both matrices become quaternions, are interpolated by t, and the result converts back to a
    // Matrix3.
    nQuaternion a = nQuaternion::FromMatrix3(*self);
    nQuaternion b = nQuaternion::FromMatrix3(*static_cast<nMatrix3*>(p));
    ScriptStackHandler s(v);
    return s.Return(nQuaternion::Slerp(t, a, b).ToMatrix3());
}

SQInteger AsEuler(HSQUIRRELVM v)
{
    nMatrix3* self = M3::This(v);
    if (!self) return SQ_ERROR;
    // With no argument the order is RotationOrderYXZ; a given integer is cast straight to
    // nRotationOrder.
    SQInteger order = RotationOrderYXZ;
    if (sq_gettop(v) >= 2)
        sq_getinteger(v, 2, &order);
    return PushVector(v, self->ToEuler((nRotationOrder)(int32_t)order));
}

// Each row gives the script name, the guarded function, Squirrel's parameter count and the type
// mask. A negative count allows at least that many parameters. The all-zero row ends the table.
const ScriptMemberDecl s_matrix4[] = {
    {"_SCypeof", ScriptGuarded<TypeOf4>, 1, 0},
    {"constructor", ScriptGuarded<M4::Constructor>, -1, ". n|x n|x n|x n|x nnnn nnnn"},
    {"_get", ScriptGuarded<M4::Get>, 2, "xs"},
    {"_set", ScriptGuarded<M4::Set>, 3, "xsn"},
    {"_mul", ScriptGuarded<M4::Mul>, 2, "xx"},
    {"GetRow", ScriptGuarded<M4::GetRow>, 2, "xi"},
    {"SetRow", ScriptGuarded<M4::SetRow>, 3, "xix"},
    {"GetColumn", ScriptGuarded<M4::GetColumn>, 2, "xi"},
    {"SetColumn", ScriptGuarded<M4::SetColumn>, 3, "xix"},
    {"AsMatrix3", ScriptGuarded<AsMatrix3>, 1, "x"},
    {"Print", ScriptGuarded<Print4>, -1, "x"},
    {"RotationFromMatrix3", ScriptGuarded<RotationFromMatrix3>, 2, "xx"},
    {0, 0, 0, 0}};

const ScriptMemberDecl s_matrix3[] = {
    {"_SCypeof", ScriptGuarded<TypeOf3>, 1, 0},
    {"constructor", ScriptGuarded<M3::Constructor>, -1, ". n|x n|x n|x nnn nnn"},
    {"_get", ScriptGuarded<M3::Get>, 2, "xs"},
    {"_set", ScriptGuarded<M3::Set>, 3, "xsn"},
    {"_mul", ScriptGuarded<M3::Mul>, 2, "xx"},
    {"GetRow", ScriptGuarded<M3::GetRow>, 2, "xi"},
    {"SetRow", ScriptGuarded<M3::SetRow>, 3, "xix"},
    {"GetColumn", ScriptGuarded<M3::GetColumn>, 2, "xi"},
    {"SetColumn", ScriptGuarded<M3::SetColumn>, 3, "xix"},
    {"AsMatrix4", ScriptGuarded<AsMatrix4>, 1, "x"},
    {"FromOrthonormalBasis", ScriptGuarded<FromOrthonormalBasis>, -2, ".xx"},
    {"SlerpTo", ScriptGuarded<SlerpTo>, 3, "xnx"},
    {"AsEuler", ScriptGuarded<AsEuler>, -1, "xi"},
    {0, 0, 0, 0}};

}  // namespace

const ScriptClassDecl g_Matrix3ClassDecl = {"Matrix3", 0, s_matrix3};
const ScriptClassDecl g_Matrix4ClassDecl = {"Matrix4", 0, s_matrix4};

bool RegisterMatrixClasses(HSQUIRRELVM v)
{
    // Each class is registered and then given room for one value of its matrix type. Both sizes
    // are attempted, and a failure in either makes the result false.
    bool ok3 = ScriptRegisterClass(v, &g_Matrix3ClassDecl) && ScriptReserveClassValue(v, &g_Matrix3ClassDecl, sizeof(nMatrix3));
    bool ok4 = ScriptRegisterClass(v, &g_Matrix4ClassDecl) && ScriptReserveClassValue(v, &g_Matrix4ClassDecl, sizeof(nMatrix4));
    return ok3 && ok4;
}
