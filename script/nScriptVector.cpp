/*
 * Binds the script Vector class to nVector: each native reads its arguments from the VM stack at
 * index 2 and up (index 1 is the instance), computes with nVector and pushes one result. Numbers
 * are accepted where a Vector is expected as (n, n, n, 1), or as (n, 0, 0) in Min and Max.
 * s_members maps script names to ScriptGuarded wrappers with their argument counts and type masks,
 * and RegisterVectorClass installs it with room for one nVector per instance. The file ends with
 * helpers that push a Vector, Matrix3 or Matrix4 value, or hold one in a SquirrelObject.
 */
#include <cmath>
#include <cstdlib>

#include "core/nMatrix.h"
#include "core/nVector.h"
#include "script/nScriptMath.h"
#include "script/nScriptMathValue.h"

// The Vector script class: four floats. Arithmetic works on x, y, z and gives w = 1; only
// the copies (clone, constructor, Set with four numbers) and assigning w keep another w.

namespace {

// The instance's nVector, checked to be of the Vector kind; callers return SQ_ERROR at once when
// this gives NULL, without throwing a message of their own.
nVector* This(HSQUIRRELVM v) { return ScriptMathThis<nVector>(v, MathKindVector); }

// The result goes through ScriptStackHandler, and its Return value is what the native hands back
// to the VM as its count of results.
SQInteger Push(HSQUIRRELVM v, const nVector& value)
{
    ScriptStackHandler s(v);
    return s.Return(value);
}

// Reads the numbers at stack indices 2 .. count into the components (x, y, z, then w);
// false when one is not a number.
bool ReadComponents(HSQUIRRELVM v, SQInteger count, nVector& out)
{
    // w starts at 1 and the rest at 0, so Vector(1, 2) gives (1, 2, 0, 1) and a count of 0 gives
    // (0, 0, 0, 1). c has four slots, so every caller rejects a count above 4 before calling.
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (SQInteger i = 0; i < count; ++i) {
        SQFloat f;
        // Only integer and float slots pass; any other type fails even before sq_getfloat is
        // tried.
        SQObjectType t = sq_gettype(v, i + 2);
        if ((t != OT_INTEGER && t != OT_FLOAT) || SQ_FAILED(sq_getfloat(v, i + 2, &f)))
            return false;
        c[i] = f;
    }
    // out is written only after every number was read, so on false it keeps what it held.
    out = nVector(c[0], c[1], c[2], c[3]);
    return true;
}

// Component index of a key: a string by its first character, an integer by its value; -1 otherwise.
int ComponentOf(HSQUIRRELVM v, SQInteger index, bool single_character)
{
    // Only the first character decides, so without single_character a key like "xyz" names x. An
    // empty string gives -1.
    if (sq_gettype(v, index) == OT_STRING) {
        const SQChar* key;
        sq_getstring(v, index, &key);
        if (!key[0] || (single_character && key[1]))
            return -1;
        switch (key[0]) {
            case 'x':
            case 'r': return 0;
            case 'y':
            case 'g': return 1;
            case 'z':
            case 'b': return 2;
            case 'w':
            case 'a': return 3;
            default: return -1;
        }
    }
    if (sq_gettype(v, index) == OT_INTEGER) {
        SQInteger i;
        sq_getinteger(v, index, &i);
        // An integer key works like an index: v[0] is x and v[3] is w; anything else gives -1.
        return (i >= 0 && i <= 3) ? (int)i : -1;
    }
    return -1;
}

float& Component(nVector& value, int i)
{
    // Any i other than 0, 1 or 2 gives w; callers pass only the 0..3 that ComponentOf returns.
    return i == 0 ? value.x : i == 1 ? value.y
                          : i == 2   ? value.z
                                     : value.w;
}

bool GetNumber(HSQUIRRELVM v, SQInteger index, float& out)
{
    // out is left untouched on failure, so a caller that ignores the result keeps the default it
    // set beforehand.
    SQObjectType t = sq_gettype(v, index);
    SQFloat f;
    if ((t != OT_INTEGER && t != OT_FLOAT) || SQ_FAILED(sq_getfloat(v, index, &f)))
        return false;
    out = f;
    return true;
}

// A Vector argument with a value, or NULL.
nVector* VectorArg(HSQUIRRELVM v, SQInteger index)
{
    void* p;
    // ScriptMathKindOf reports the slot's kind and its stored value through p.
    return ScriptMathKindOf(v, index, &p) == MathKindVector ? static_cast<nVector*>(p) : 0;
}

// A Vector or a number n standing for (n, n, n, 1); false otherwise.
bool VectorOrNumber(HSQUIRRELVM v, SQInteger index, nVector& out)
{
    float n;
    if (GetNumber(v, index, n)) {
        // A number is tried before an instance, so v + 2 adds 2 to each of x, y and z.
        out = nVector(n, n, n, 1.0f);
        return true;
    }
    nVector* p = VectorArg(v, index);
    if (!p)
        return false;
    out = *p;
    return true;
}

SQInteger TypeOf(HSQUIRRELVM v)
{
    // The metamethod's single result is the class name.
    sq_pushstring(v, "Vector", -1);
    return 1;
}

SQInteger Constructor(HSQUIRRELVM v)
{
    // count leaves out the instance itself: Vector() gives (0, 0, 0, 1), and Vector(1, 2, 3, 4)
    // keeps w = 4.
    SQInteger count = sq_gettop(v) - 1;
    nVector value(0.0f, 0.0f, 0.0f, 1.0f);
    if (count > 4)
        return sq_throwerror(v, "Vector wrong parameters");
    // A single instance argument must be a Vector and is copied with its w; an instance of another
    // kind is refused rather than read as a number.
    if (count == 1 && sq_gettype(v, 2) == OT_INSTANCE) {
        nVector* p = VectorArg(v, 2);
        if (!p)
            return sq_throwerror(v, "Vector() invalid instance type");
        value = *p;
    } else if (!ReadComponents(v, count, value)) {
        return sq_throwerror(v, "Vector wrong parameters");
    }
    // The value is stored into the instance under construction; the constructor pushes nothing, so
    // it returns 0.
    return ScriptMathAdopt(v, value) ? 0 : SQ_ERROR;
}

SQInteger Cloned(HSQUIRRELVM v)
{
    // Index 2 is the instance being cloned; the copy keeps its w.
    nVector* source = VectorArg(v, 2);
    if (!source)
        return sq_throwerror(v, "Internal failure");
    return ScriptMathAdopt(v, *source) ? 0 : SQ_ERROR;
}

SQInteger Set(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // Components not given are reset rather than kept: Set(5) gives (5, 0, 0, 1).
    SQInteger count = sq_gettop(v) - 1;
    if (count > 4)
        return sq_throwerror(v, "Vector Set() wrong parameters");
    nVector value;
    if (!ReadComponents(v, count, value))
        return sq_throwerror(v, "Vector Set() wrong parameters");
    *self = value;
    return 0;
}

SQInteger MetaSet(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // Assigning takes any key whose first character names a component, so v.xyz = 3 sets x.
    int i = ComponentOf(v, 2, false);
    if (i < 0)
        return ScriptFailQuietly(v);
    float value = 0.0f;
    // A value that is not a number stores 0, because the read's result is not checked.
    GetNumber(v, 3, value);
    Component(*self, i) = value;
    // The stored value is the result of the assignment.
    sq_pushfloat(v, value);
    return 1;
}

SQInteger MetaGet(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // Reading wants a one-character key: v.x works, while v.xy gives -1 and goes to
    // ScriptFailQuietly.
    int i = ComponentOf(v, 2, true);
    if (i < 0)
        return ScriptFailQuietly(v);
    sq_pushfloat(v, Component(*self, i));
    return 1;
}

SQInteger Add(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    nVector other;
    if (!VectorOrNumber(v, 2, other))
        return sq_throwerror(v, "Vector + operator: Invalid argument type.\n");
    return Push(v, *self + other);
}

SQInteger Sub(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    nVector other;
    if (!VectorOrNumber(v, 2, other))
        return sq_throwerror(v, "Vector - operator: Invalid argument type.\n");
    return Push(v, *self - other);
}

SQInteger Mul(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // The operand's type picks the operation. A number scales, a Vector goes to nVector's
    // operator*, a Matrix3 rotates a copy, and a Matrix4 transforms a copy whose w is forced to 1,
    // whatever this vector's own w is.
    float n;
    if (GetNumber(v, 2, n))
        return Push(v, *self * n);
    void* p;
    switch (ScriptMathKindOf(v, 2, &p)) {
        case MathKindVector:
            if (p) return Push(v, *self * *static_cast<nVector*>(p));
            break;
        case MathKindMatrix3:
            if (p) return Push(v, nVector(*self).Rotate(*static_cast<nMatrix3*>(p)));
            break;
        case MathKindMatrix4:
            if (p) return Push(v, nVector(self->x, self->y, self->z, 1.0f).Transform(*static_cast<nMatrix4*>(p)));
            break;
        default: break;
    }
    return sq_throwerror(v, "Vector * operator: Invalid argument type.\n");
}

SQInteger Div(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    float n;
    if (GetNumber(v, 2, n))
        return Push(v, *self / n);
    nVector* other = VectorArg(v, 2);
    if (!other)
        return sq_throwerror(v, "Vector / operator: Invalid argument type.\n");
    return Push(v, *self / *other);
}

SQInteger Cmp(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    nVector* other = VectorArg(v, 2);
    if (!other)
        return sq_throwerror(v, "Invalid instance type");
    // The comparison yields a bool from IsNearlyEqual, not an ordering.
    sq_pushbool(v, self->IsNearlyEqual(*other) ? SQTrue : SQFalse);
    return 1;
}

SQInteger ApplyMatrix(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    void* p;
    switch (ScriptMathKindOf(v, 2, &p)) {
        case MathKindMatrix3:
            if (p) return Push(v, nVector(*self).Rotate(*static_cast<nMatrix3*>(p)));
            break;
        case MathKindMatrix4:
            if (p) return Push(v, nVector(self->x, self->y, self->z, 1.0f).Transform(*static_cast<nMatrix4*>(p)));
            break;
        default: break;
    }
    return sq_throwerror(v, "Vector::ApplyMatrix(): Invalid parameter");
}

// Unlike ApplyMatrix, a Matrix4 is first reduced by nMatrix3::FromMatrix4 and then used as a
// rotation; Transform is never called.
SQInteger ApplyRotationMatrix(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    void* p;
    switch (ScriptMathKindOf(v, 2, &p)) {
        case MathKindMatrix3:
            if (p) return Push(v, nVector(*self).Rotate(*static_cast<nMatrix3*>(p)));
            break;
        case MathKindMatrix4:
            if (p) return Push(v, nVector(*self).Rotate(nMatrix3::FromMatrix4(*static_cast<nMatrix4*>(p))));
            break;
        default: break;
    }
    return sq_throwerror(v, "Vector::ApplyRotationMatrix(): Invalid parameter");
}

// The members of mask "xn": 'this' and one number.
template<nVector (*Op)(const nVector&, float)>
SQInteger WithNumber(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    float n = 0.0f;
    GetNumber(v, 2, n);
    return Push(v, Op(*self, n));
}

// (1, 2, 3, w) with n = 5 gives (6, 7, 8, 1); the input's w is not used.
nVector AddReal(const nVector& a, float n) { return nVector(a.x + n, a.y + n, a.z + n, 1.0f); }
nVector SubReal(const nVector& a, float n) { return nVector(a.x - n, a.y - n, a.z - n, 1.0f); }
nVector MulReal(const nVector& a, float n) { return a * n; }
// The reciprocal is multiplied in; for IEEE floats, n = 0 gives an infinite factor.
nVector DivReal(const nVector& a, float n) { return a * (1.0f / n); }
nVector ClampMagnitude(const nVector& a, float n)
{
    // The length is held between 0 and n, and w is then set to 1 whatever ClampLength left.
    nVector r = a.ClampLength(0.0f, n);
    r.w = 1.0f;
    return r;
}

SQInteger Clamp(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    nVector lo, hi;
    // Each bound may be a Vector or a number n taken as (n, n, n, 1), so Clamp(0, 1) keeps x, y
    // and z in [0, 1].
    if (!VectorOrNumber(v, 2, lo) || !VectorOrNumber(v, 3, hi))
        return sq_throwerror(v, "Invalid instance type");
    return Push(v, self->Clamp(lo, hi));
}

SQInteger Reverse(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    return Push(v, -*self);
}

template<bool Minimum>
SQInteger MinMax(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // One argument is a Vector, or a number n taken as (n, 0, 0). Three arguments are numbers read
    // as (x, y, z, 1). Any other count throws the error chosen here.
    const char* error = Minimum ? "Vector Min(): Invalid parameter list.\n" : "Vector Max(): Invalid parameter list.\n";
    SQInteger count = sq_gettop(v) - 1;
    nVector other;
    if (count == 1) {
        float n;
        nVector* p = VectorArg(v, 2);
        if (p) other = *p;
        else if (GetNumber(v, 2, n)) other = nVector(n, 0.0f, 0.0f);
        else return sq_throwerror(v, error);
    } else if (count != 3 || !ReadComponents(v, 3, other)) {
        return sq_throwerror(v, error);
    }
    return Push(v, Minimum ? VectorMin(*self, other) : VectorMax(*self, other));
}

// The members of mask "xx" on two Vectors.
template<SQInteger (*Op)(HSQUIRRELVM, const nVector&, const nVector&)>
SQInteger WithVector(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    nVector* other = VectorArg(v, 2);
    if (!other)
        return sq_throwerror(v, "Invalid instance type");
    return Op(v, *self, *other);
}

SQInteger PushFloat(HSQUIRRELVM v, float f)
{
    sq_pushfloat(v, f);
    return 1;
}
SQInteger Dot(HSQUIRRELVM v, const nVector& a, const nVector& b) { return PushFloat(v, a.Dot(b)); }
SQInteger Cross(HSQUIRRELVM v, const nVector& a, const nVector& b) { return Push(v, a.Cross(b)); }
SQInteger Dist(HSQUIRRELVM v, const nVector& a, const nVector& b) { return PushFloat(v, a.Distance(b)); }
SQInteger Dist2(HSQUIRRELVM v, const nVector& a, const nVector& b) { return PushFloat(v, a.DistanceSquared(b)); }
SQInteger Angle(HSQUIRRELVM v, const nVector& a, const nVector& b)
{
    // The dot is taken as the cosine, so the result is the angle in radians only for unit-length
    // inputs. The clamp keeps acos inside its domain when rounding pushes the dot past ±1.
    return PushFloat(v, std::acos(nClamp(a.Dot(b), -1.0f, 1.0f)));
}

SQInteger Len(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    return PushFloat(v, self->Length());
}

SQInteger Len2(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    return PushFloat(v, self->Dot(*self));
}

SQInteger Normalize(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // An optional number sets the length: Normalize(5) gives the unit vector times 5. A second
    // argument that is not a number leaves the unit vector.
    nVector unit = self->Normalize();
    float length;
    if (sq_gettop(v) >= 2 && GetNumber(v, 2, length))
        unit = unit * length;
    return Push(v, unit);
}

SQInteger Lerp(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    float t = 0.0f;
    GetNumber(v, 2, t);
    nVector* other = VectorArg(v, 3);
    if (!other)
        return sq_throwerror(v, "Invalid instance type");
    // t weights this vector: t = 0.25 gives 0.25 * this + 0.75 * other, so t = 1 returns this
    // vector and t = 0 returns other.
    return Push(v, *self * t + *other * (1.0f - t));
}

SQInteger Randomize(HSQUIRRELVM v)
{
    // No instance is needed (mask "."). One number is the upper bound with a lower bound of 0; two
    // numbers are the lower and upper bounds.
    SQInteger count = sq_gettop(v) - 1;
    float lo = 0.0f, hi = 0.0f;
    if (count == 1) {
        GetNumber(v, 2, hi);
    } else {
        GetNumber(v, 2, lo);
        GetNumber(v, 3, hi);
    }
    return Push(v, nVector::Random(lo, hi));
}

SQInteger IsEqual(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    SQInteger count = sq_gettop(v) - 1;
    if (count > 2)
        return sq_throwerror(v, "Vector::IsEqual() wrong parameter count");
    nVector* other = VectorArg(v, 2);
    if (!other)
        return sq_throwerror(v, "Invalid instance type");
    // Squared distance against the squared epsilon needs no square root. With the default 0.0001,
    // a distance of 0.00005 gives 2.5e-9 < 1e-8, so the result is true.
    float epsilon = 0.0001f;
    if (count == 2)
        GetNumber(v, 3, epsilon);
    sq_pushbool(v, self->DistanceSquared(*other) < epsilon * epsilon ? SQTrue : SQFalse);
    return 1;
}

SQInteger Print(HSQUIRRELVM v)
{
    nVector* self = This(v);
    if (!self) return SQ_ERROR;
    // The optional string argument replaces "Vector" as the name passed to Dump.
    const SQChar* name = "Vector";
    if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING)
        sq_getstring(v, 2, &name);
    self->Dump(name);
    return 0;
}

// Each entry holds the script name, the native, a parameter count that includes the instance (-n:
// at least n) and a Squirrel type mask: x instance, n number, s string, . any, | alternatives. The
// all-zero entry ends the table, and Scale shares MulReal.
const ScriptMemberDecl s_members[] = {
    {"_SCypeof", ScriptGuarded<TypeOf>, 1, 0},
    {"constructor", ScriptGuarded<Constructor>, -1, ".n|xnnn"},
    {"_cloned", ScriptGuarded<Cloned>, 2, ".x"},
    {"_set", ScriptGuarded<MetaSet>, 3, "xs|n"},
    {"_get", ScriptGuarded<MetaGet>, 2, "xs|n"},
    {"_add", ScriptGuarded<Add>, 2, "xx|n"},
    {"_sub", ScriptGuarded<Sub>, 2, "xx|n"},
    {"_mul", ScriptGuarded<Mul>, 2, "xx|n"},
    {"_div", ScriptGuarded<Div>, 2, "xx|n"},
    {"_cmp", ScriptGuarded<Cmp>, 2, "xx"},
    {"Set", ScriptGuarded<Set>, -1, "xnnnn"},
    {"ApplyMatrix", ScriptGuarded<ApplyMatrix>, 2, "xx"},
    {"ApplyRotationMatrix", ScriptGuarded<ApplyRotationMatrix>, 2, "xx"},
    {"AddReal", ScriptGuarded<WithNumber<AddReal>>, 2, "xn"},
    {"MulReal", ScriptGuarded<WithNumber<MulReal>>, 2, "xn"},
    {"SubReal", ScriptGuarded<WithNumber<SubReal>>, 2, "xn"},
    {"DivReal", ScriptGuarded<WithNumber<DivReal>>, 2, "xn"},
    {"Scale", ScriptGuarded<WithNumber<MulReal>>, 2, "xn"},
    {"Clamp", ScriptGuarded<Clamp>, 3, "x x|n x|n"},
    {"ClampMagnitude", ScriptGuarded<WithNumber<ClampMagnitude>>, 2, "xn"},
    {"Reverse", ScriptGuarded<Reverse>, 1, "x"},
    {"Min", ScriptGuarded<MinMax<true>>, -2, "xn|xnn"},
    {"Max", ScriptGuarded<MinMax<false>>, -2, "xn|xnn"},
    {"Dot", ScriptGuarded<WithVector<Dot>>, 2, "xx"},
    {"Cross", ScriptGuarded<WithVector<Cross>>, 2, "xx"},
    {"Len", ScriptGuarded<Len>, 1, "x"},
    {"Len2", ScriptGuarded<Len2>, 1, "x"},
    {"AngleWithVector", ScriptGuarded<WithVector<Angle>>, 2, "xx"},
    {"Normalize", ScriptGuarded<Normalize>, -1, "xn"},
    {"Dist", ScriptGuarded<WithVector<Dist>>, 2, "xx"},
    {"Dist2", ScriptGuarded<WithVector<Dist2>>, 2, "xx"},
    {"Lerp", ScriptGuarded<Lerp>, 3, "xnx"},
    {"Randomize", ScriptGuarded<Randomize>, -2, ".nn"},
    {"IsEqual", ScriptGuarded<IsEqual>, -2, "xxn"},
    {"Print", ScriptGuarded<Print>, -1, "x"},
    {0, 0, 0, 0}};

}  // namespace

const ScriptClassDecl g_VectorClassDecl = {"Vector", 0, s_members};

bool RegisterVectorClass(HSQUIRRELVM v)
{
    // Registration must succeed before room for an nVector is reserved; && skips the reservation
    // when it fails.
    return ScriptRegisterClass(v, &g_VectorClassDecl) && ScriptReserveClassValue(v, &g_VectorClassDecl, sizeof(nVector));
}

// The size is ignored and std::free gives back the block, so such values must come from the malloc
// family.
SQInteger ScriptReleaseNativeValue(SQUserPointer value, SQInteger size)
{
    std::free(value);
    return 0;
}

// Nothing is freed: an inline value is stored within its instance.
SQInteger ScriptReleaseInlineValue(SQUserPointer, SQInteger)
{
    return 0;
}

bool ScriptPushVector(HSQUIRRELVM v, const nVector& value) { return ScriptMathPush(v, g_VectorClassDecl, value); }
bool ScriptPushMatrix3(HSQUIRRELVM v, const nMatrix3& value) { return ScriptMathPush(v, g_Matrix3ClassDecl, value); }
bool ScriptPushMatrix4(HSQUIRRELVM v, const nMatrix4& value) { return ScriptMathPush(v, g_Matrix4ClassDecl, value); }

// out is reset first, so a failed push leaves it empty; on success the pushed value is attached
// and popped, leaving the stack as it was.
template<class T>
static void MakeMathValue(SquirrelObject& out, HSQUIRRELVM v, bool (*push)(HSQUIRRELVM, const T&), const T& value)
{
    out.Reset();
    if (!push(v, value))
        return;
    out.AttachToStack(-1);
    sq_pop(v, 1);
}

void ScriptMakeVector(SquirrelObject& out, HSQUIRRELVM v, const nVector& value) { MakeMathValue(out, v, ScriptPushVector, value); }
void ScriptMakeMatrix3(SquirrelObject& out, HSQUIRRELVM v, const nMatrix3& value) { MakeMathValue(out, v, ScriptPushMatrix3, value); }
void ScriptMakeMatrix4(SquirrelObject& out, HSQUIRRELVM v, const nMatrix4& value) { MakeMathValue(out, v, ScriptPushMatrix4, value); }
