// The written form of every record of a scene file, byte for byte: each case reads a record's
// text, writes the record back and compares the written tree with the form it must have (its
// dump: names, order, value types and exact values). Writing what was written, once read,
// gives the same tree again: nothing a record writes is lost on the way back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "physics/nPhysicShape.h"
#include "resources/nPhysicMaterial.h"
#include "scene/nAnimationPlayer.h"
#include "scene/nCamera.h"
#include "scene/nCurve.h"
#include "scene/nEmitter.h"
#include "scene/nInstance.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nMotion.h"
#include "scene/nObject.h"
#include "scene/nParticleModel.h"
#include "scene/nQuaternionTrack.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "scriptiface/nScriptUnit.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"
#include "ui/nScene2D.h"

namespace {

// Reads the record whose tag is root into a fresh object of its kind (in k's scene where it
// lives in one) and gives the tag the object writes; NULL when the reading fails.
typedef std::function<nMetaTag*(nKitScene& k, nMetaFile& document, nMetaTag* root)> ReadWrite;

// Serves every record whose Deserialize and Serialize both take the document. The written tag is
// produced only after a successful read; a failed read gives nullptr, and the dump built from it
// becomes the empty string. No expected form is empty, so a record that refuses its text fails the
// first check instead of passing quietly. The callers here either delete the returned tag or hand
// it to a second document as its root.
template<class T>
nMetaTag* Through(T& record, nMetaFile& document, nMetaTag* root)
{
    // Serialize runs only when Deserialize returns true, and it writes more than was read. The
    // default cases show this: an empty <Item= > is expected to write ItemFlag, a Target of
    // (0,0,1), RotationOrder "YXZ" and an empty Registry. So the expected forms pin both the keys
    // read from the text and the values the record holds without them.
    return record.Deserialize(&document, root) ? record.Serialize(&document) : nullptr;
}

// The reading and writing of a managed item are its kind's.
template<class Kind>
nMetaTag* ThroughItem(nMItem* item, nMetaFile& document, nMetaTag* root)
{
    // A null item, as when the scene's Create call gives none, yields nullptr without any read.
    // Otherwise the static_cast takes the item to be a Kind, so each kRecords entry must pair Kind
    // with the Create call that makes that kind. For example, ThroughItem<nMLight> goes with
    // CreateLight and ThroughItem<nTrigger> with CreateTrigger; a mismatched pair would read the
    // text into the wrong type.
    return item ? Through(*static_cast<Kind*>(item), document, root) : nullptr;
}

// Pairs a root tag name with the lambda that reads and writes that record. RecordOf chooses the
// entry by comparing the parsed root's name against root, so the case text alone decides which
// kind of object is built.
struct Record
{
    // Matched against the root tag's exact name, so "MObject" and "Object", or "Camera" and
    // "MCamera", are separate entries. The first match in kRecords wins, so a later entry with the
    // same name would never be reached.
    const char* root;
    // Called once per case by WrittenDump and twice by RewrittenDump. Each call gets a kit scene
    // that no other call has used, so state left by one read never reaches another.
    ReadWrite readWrite;
};

// One entry for each record kind that the cases use. Plain records are built on the stack and go
// through Through. Managed ones (MCamera, MObject, MLight, MEmitter, Trigger, Instance) are
// created in k's scene under the id "r" and go through ThroughItem. The Motion entry builds
// nMotion with "r", which is why the "default motion" case expects Id=s"r". Kinds whose
// constructors take the engine get &k.engine, and ScriptUnit and Scene2d get k.vm as well.
const Record kRecords[] = {
    {"Item", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nItem r(&k.engine); return Through(r, d, t); }},
    {"Camera", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nCamera r(&k.engine); return Through(r, d, t); }},
    {"Light", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nLight r(&k.engine); return Through(r, d, t); }},
    {"Emitter", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nEmitter r(&k.engine); return Through(r, d, t); }},
    {"MCamera", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { return ThroughItem<nMCamera>(k.scene->CreateCamera("r"), d, t); }},
    {"MObject", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { return ThroughItem<nMObject>(k.scene->CreateObject("r", 0), d, t); }},
    {"MLight", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { return ThroughItem<nMLight>(k.scene->CreateLight("r", LightTypePoint, 0.5f), d, t); }},
    {"MEmitter", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { return ThroughItem<nMEmitter>(k.scene->CreateEmitter("r"), d, t); }},
    {"Trigger", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { return ThroughItem<nTrigger>(k.scene->CreateTrigger("r"), d, t); }},
    {"Instance", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { return ThroughItem<nInstance>(k.scene->CreateInstance("r", 0), d, t); }},
    {"Motion", [](nKitScene&, nMetaFile& d, nMetaTag* t) { nMotion r("r"); return Through(r, d, t); }},
    {"Channel", [](nKitScene&, nMetaFile& d, nMetaTag* t) { nMotionChannel r; return Through(r, d, t); }},
    {"Curve", [](nKitScene&, nMetaFile& d, nMetaTag* t) { nCurve r; return Through(r, d, t); }},
    {"QChannel", [](nKitScene&, nMetaFile& d, nMetaTag* t) { nQuaternionTrack r; return Through(r, d, t); }},
    {"MotionPlayer", [](nKitScene&, nMetaFile& d, nMetaTag* t) { nAnimationPlayer r; return Through(r, d, t); }},
    {"ParticleModel", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nParticleModel r(&k.engine); return Through(r, d, t); }},
    {"Material", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nMaterial r(&k.engine); return Through(r, d, t); }},
    {"PhysicMaterial", [](nKitScene&, nMetaFile& d, nMetaTag* t) { nPhysicMaterial r; return Through(r, d, t); }},
    {"Geometry", [](nKitScene& k, nMetaFile& d, nMetaTag* t) {
         // Geometry is held by nSharedPtr, not on the stack, so it lives on the heap and is
         // released when r leaves scope at the end of the lambda, once Through has returned the
         // written tag.
         nSharedPtr<nGeometry> r(new nGeometry(&k.engine));
         return Through(*r, d, t);
     }},
    {"GColShape", [](nKitScene&, nMetaFile&, nMetaTag* t) {
         // nPhysicShape's Deserialize and Serialize take no document, so this entry cannot use
         // Through. It calls them directly, keeping the same rule that the tag is written only
         // after a successful read.
         nPhysicShape r;
         return r.Deserialize(t) ? r.Serialize() : nullptr;
     }},
    {"ScriptUnit", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nScriptUnit r(&k.vm); return Through(r, d, t); }},
    {"ScriptedObject", [](nKitScene& k, nMetaFile& d, nMetaTag* t) {
         // No separate object is built for ScriptedObject: k's scene is bound through a reference
         // of type nScriptedObject, and the record is read into and written from that scene. The
         // calls go through that reference's type, whose Serialize takes only the document, unlike
         // the scene's own call in the Scene entry.
         nScriptedObject& r = *k.scene;
         return r.Deserialize(&d, t) ? r.Serialize(&d) : nullptr;
     }},
    {"Scene2d", [](nKitScene& k, nMetaFile& d, nMetaTag* t) { nScene2D r(&k.engine, &k.vm); return Through(r, d, t); }},
    {"Scene", [](nKitScene& k, nMetaFile& d, nMetaTag* t) {
         // The scene's Serialize takes two more arguments, given here as nullptr and FlagLoadAll.
         // With them, the "scene" case expects every item, the link, the group, the globals, the
         // physics block and CurrentCamera written back, along with empty Skins and Paths tags
         // that the text never named.
         return k.scene->Deserialize(&d, t) ? k.scene->Serialize(&d, nullptr, FlagLoadAll) : nullptr;
     }},
};

// A linear search over kRecords by root name. A root that no entry names gives nullptr, which
// WrittenDump reports as "(no record)" and RewrittenDump as "". Neither call passes it a null
// root: both check the parse result first.
const Record* RecordOf(const nMetaTag* root)
{
    for (const Record& r : kRecords)
        if (root->GetName() == r.root) return &r;
    return nullptr;
}

// The dump of what the record of text writes once read ("" when it was not read or wrote
// nothing).
std::string WrittenDump(const std::string& text)
{
    // Each call makes its own kit scene and document, so the managed item named "r" that one case
    // creates never meets the one made by another case or by the second pass.
    nKitScene k;
    nMetaFile document;
    nMetaTag* root = nMLParseRoot(document, text);
    // "(parse error)" equals no expected form, so malformed case text fails visibly instead of
    // turning into an empty dump that might match something.
    if (!root) return "(parse error)";
    const Record* record = RecordOf(root);
    // This is reached when the text's root tag, such as a misspelled record name, has no entry in
    // kRecords; like the parse error, it can never equal an expected form.
    if (!record) return "(no record)";
    // Kept alive until the function returns, so its scope covers the read, the write and the dump
    // that follow.
    nLogCapture quiet;
    // Null when the read failed or the managed item could not be created; otherwise this is the
    // freshly written tag, which is separate from root in document.
    nMetaTag* written = record->readWrite(k, document, root);
    // A null tag dumps as "", which no case expects, so any failed read appears as a mismatch
    // against c.written and is labelled by SCOPED_TRACE.
    std::string dump = written ? nMLDumpTag(written) : "";
    // Nothing here attaches written to document, so it is deleted once it has been dumped; delete
    // on nullptr does nothing, which covers the failed case.
    delete written;
    return dump;
}

// The dump of what the record writes once it read its own written form.
std::string RewrittenDump(const std::string& text)
{
    nKitScene k;
    nMetaFile document;
    // The same parse of the case text as in WrittenDump, done again, so this function does not
    // depend on WrittenDump having run first.
    nMetaTag* root = nMLParseRoot(document, text);
    const Record* record = root ? RecordOf(root) : nullptr;
    // Every early exit gives "". When the first pass failed, WrittenDump already gave "" or a
    // bracketed message and the first check fails on it. The second check passes only when both
    // sides agree.
    if (!record) return "";
    nLogCapture quiet;
    // The first pass, the same as in WrittenDump, into k and document.
    nMetaTag* written = record->readWrite(k, document, root);
    if (!written) return "";
    // A second kit scene with no link to k, so the second read creates its managed item "r" in a
    // scene that holds nothing from the first pass.
    nKitScene again;
    nMetaFile second;
    // The written tag becomes the root of a second document, and the second read is given that
    // document. written is not deleted in this function; only rewritten is.
    second.AddRoot(written);
    // This reads back the form the record wrote, not the case text. For example, "every motion
    // key" gives knots as text Knot and KnotEx keys but writes BinaryKnot and BinaryKeys. The
    // expected equality with the first dump therefore requires those binary forms to read back to
    // the same values.
    nMetaTag* rewritten = record->readWrite(again, second, written);
    std::string dump = rewritten ? nMLDumpTag(rewritten) : "";
    // Like written in WrittenDump, rewritten is not attached to any document here, so it is
    // deleted after its dump; a null tag skips both.
    delete rewritten;
    return dump;
}

// One row of the table: a label, the text to parse, and the exact dump its record must write.
struct Case
{
    // Passed to SCOPED_TRACE, so each failing expectation names the case it came from.
    const char* label;
    // The record's text in the parser's angle-bracket form. Its root tag name picks the kRecords
    // entry, and it may use older key names that the record accepts on reading but writes under
    // other names.
    const char* text;
    // The expected dump, in the order the record writes its tags. A tag with children lists them
    // in braces, and each value carries a type letter, as the rows show: f for float, i for
    // integer, s for string, b for boolean (False becomes b0) and x for raw bytes. Floats show
    // their stored single-precision value, so 2.8 is expected as f2.79999995 and 0.1 as
    // f0.100000001.
    const char* written;
};

// Most records appear in up to three forms: defaults from an empty tag, every key, and older keys
// or values out of bounds. Traced from the rows, Glossiness=40.0 is expected as f16 and a light's
// ZNear=0.001 as f0.100000001. OffsetPosition (1,0,2) turns up as R3 of OffsetMatrix, Polymesh and
// "PolyMesh" come back as Mesh and "Mesh", a Parm with no Value is dropped, and a Position of
// 0.0000001 and a Scale of 1.0000001 are left out entirely.
const Case kCases[] = {
    {"default item",
     "<Item= >",
     "Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}"},
    {"every item key",
     "<Item= <OffsetMatrix= <A= <X=1.0> <Y=0.0> <Z=0.0> <W=0.0> > <B= <X=0.0> <Y=1.0> <Z=0.0> <W=0.0> > <C= <X=0.0> <Y=0.0> <Z=1.0> <W=0.0> > <D= <X=0.5> <Y=0.25> <Z=0.0> <W=1.0> > > <Position= <X=1.0> <Y=2.0> <Z=3.0> > <Rotation= <X=0.5> <Y=0.25> <Z=0.125> > <Scale= <X=2.0> <Y=2.0> <Z=0.5> > <Target= <X=4.0> <Y=5.0> <Z=6.0> > <ItemFlag= <HasTarget> <Invisible> <LinkOnlyPosition> > <RotationOrder=\"ZXY\"> <Registry= <Note=3> <Deep= <A=1.5> > > <TargetOffsetRotation=1> <OrientationQuaternion=1> <OrientationMatrix=1> >",
     "Item{OffsetMatrix{R0{X=f1,Y=f0,Z=f0,W=f0},R1{X=f0,Y=f1,Z=f0,W=f0},R2{X=f0,Y=f0,Z=f1,W=f0},R3{X=f0.5,Y=f0.25,Z=f0,W=f1}},Position{X=f1,Y=f2,Z=f3},Rotation{X=f0.5,Y=f0.25,Z=f0.125},Scale{X=f2,Y=f2,Z=f0.5},ItemFlag{HasTarget,Invisible,LinkOnlyPosition},Target{X=f4,Y=f5,Z=f6},RotationOrder=s\"ZXY\",Registry{Note=i3,Deep{A=f1.5}}}"},
    {"item offset by position, values within the write threshold",
     "<Item= <OffsetPosition= <X=1.0> <Y=0.0> <Z=2.0> > <Position= <X=0.0000001> <Y=0.0> <Z=0.0> > <Scale= <X=1.0000001> <Y=1.0> <Z=1.0> > <RotationOrder=\"Sideways\"> >",
     "Item{OffsetMatrix{R0{X=f1,Y=f0,Z=f0,W=f0},R1{X=f0,Y=f1,Z=f0,W=f0},R2{X=f0,Y=f0,Z=f1,W=f0},R3{X=f1,Y=f0,Z=f2,W=f1}},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}"},
    {"default camera",
     "<Camera= >",
     "Camera{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},ZFar=f50000,AspectRatioRefYAxis=b1}"},
    {"every camera key",
     "<Camera= <Item= <Position= <X=0.0> <Y=2.0> <Z=-10.0> > > <ZNear=0.5> <ZFar=300.0> <ZoomFactor=2.0> <ViewportOrigin= <X=0.25> <Y=0.5> > <ViewportSize= <X=0.5> <Y=0.75> > <Orthographic> <OrthographicWidth=8.0> <OrthographicHeight=6.0> <FStop=2.8> <FocalDistance=12.0> <AspectRatioRefYAxis=False> >",
     "Camera{Item{Position{X=f0,Y=f2,Z=f-10},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry{PostProcess{Dof{FStop=f2.79999995,FDist=f12}}}},ZNear=f0.5,ZFar=f300,ZoomFactor=f2,ViewportOrigin{X=f0.25,Y=f0.5},ViewportSize{X=f0.5,Y=f0.75},Orthographic,OrthographicWidth=f8,OrthographicHeight=f6,AspectRatioRefYAxis=b0}"},
    {"camera keys at their defaults",
     "<Camera= <ZNear=0.1> <ZoomFactor=3.2> <ViewportOrigin= <X=0.0> <Y=0.0> > <ViewportSize= <X=1.0> <Y=1.0> > <OrthographicWidth=1.0> <OrthographicHeight=1> >",
     "Camera{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},ZNear=f0.200000003,ZFar=f50000,AspectRatioRefYAxis=b1}"},
    {"managed camera",
     "<MCamera= <MItem= <Id=\"eye\"> <UId=3> <Active> <Priority=0.25> <ScriptLogicFq=20.0> > <Camera= <ZNear=0.5> > >",
     "MCamera{MItem{Id=s\"eye\",UId=i3,Active,Priority=f0.25,ScriptLogicFq=f20,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Camera{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},ZNear=f0.5,ZFar=f50000,AspectRatioRefYAxis=b1}}"},
    {"default light",
     "<Light= >",
     "Light{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},Type=s\"Point\",VolumetricSampleStep=f0.5,VolumetricThick=f1,VolumetricRange=f8}"},
    {"every light key",
     "<Light= <Item= <Position= <X=0.0> <Y=20.0> <Z=0.0> > > <Type=\"Spot\"> <Shadow=\"Map\"> <Falloff=\"InvDist2\"> <Range=40.0> <VolumeRange=250.0> <ClipDistance=100.0> <ProjectionMap=\"gobo.tga\"> <Diffuse= <X=1.0> <Y=0.5> <Z=0.25> > <Specular= <X=0.5> <Y=0.5> <Z=0.5> > <ShadowColor= <X=0.25> <Y=0.0> <Z=0.0> > <DiffuseIntensity=2.0> <SpecularIntensity=0.5> <ConeAngle=0.25> <EdgeAngle=0.125> <Shader=\"soft\"> <ZNear=0.5> <ShadowBias=0.5> <ShadowDistribution=0.5> <ShadowRange=50.0> <Volumetric> <VolumetricSampleStep=0.25> <VolumetricRange=4.0> <VolumetricThick=2.0> >",
     "Light{Item{Position{X=f0,Y=f20,Z=f0},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},Type=s\"Spot\",Shadow=s\"Map\",ShadowRange=f50,ShadowBias=f0.5,ShadowDistribution=f0.5,ShadowColor{X=f0.25,Y=f0,Z=f0},Volumetric,VolumetricSampleStep=f0.25,VolumetricThick=f2,VolumetricRange=f4,ZNear=f0.5,Falloff=s\"InvDist2\",Range=f40,VolumeRange=f250,ClipDistance=f100,ProjectionMap=s\"gobo.tga\",Diffuse{X=f1,Y=f0.5,Z=f0.25},Specular{X=f0.5,Y=f0.5,Z=f0.5},DiffuseIntensity=f2,SpecularIntensity=f0.5,ConeAngle=f0.25,EdgeAngle=f0.125,Shader=s\"soft\"}"},
    {"light older keys and bounds",
     "<Light= <Type=\"Area\"> <Shadow=\"PMap\"> <Falloff=\"InvDist\"> <VolumeRange=0.0> <ZNear=0.001> <VolumetricThickness=3.0> >",
     "Light{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},Type=s\"Area\",Shadow=s\"PMap\",VolumetricSampleStep=f0.5,VolumetricThick=f1,VolumetricRange=f3,ZNear=f0.100000001,Falloff=s\"InvDist\"}"},
    {"managed light",
     "<MLight= <MItem= <Id=\"sun\"> <UId=2> <Active> <Priority=0.75> <ScriptLogicFq=15.0> > <Light= <Type=\"Parallel\"> > >",
     "MLight{MItem{Id=s\"sun\",UId=i2,Active,Priority=f0.75,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Light{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},Type=s\"Parallel\",VolumetricSampleStep=f0.5,VolumetricThick=f1,VolumetricRange=f8}}"},
    {"default emitter",
     "<Emitter= >",
     "Emitter{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},SprayAngle=f0.785398185}"},
    {"every emitter key",
     "<Emitter= <Item= <Scale= <X=3.0> <Y=3.0> <Z=3.0> > > <SpeedMin=2.0> <SpeedMax=3.0> <PoolSize=50> <BirthRate=10.0> <Type=\"Spray\"> <SprayAngle=0.5> <ParticleModel=\"smoke.npm\"> >",
     "Emitter{Item{Scale{X=f3,Y=f3,Z=f3},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},SpeedMin=f2,SpeedMax=f3,BirthRate=f10,PoolSize=i50,SprayAngle=f0.5,ParticleModel=s\"\"}"},
    {"managed emitter",
     "<MEmitter= <MItem= <Id=\"smoke\"> <UId=4> <Active> > <Emitter= <BirthRate=5.0> > >",
     "MEmitter{MItem{Id=s\"smoke\",UId=i4,Active,Priority=f1,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Emitter{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},BirthRate=f5,SprayAngle=f0.785398185}}"},
    {"managed object, every managed item key",
     "<MObject= <MItem= <Id=\"crate\"> <UId=7> <Active> <Helper> <Billboard> <SolveOverlap> <Ghost> <Static> <TriggerDetected> <InitialMatrix= <A= <X=1.0> <Y=0.0> <Z=0.0> <W=0.0> > <B= <X=0.0> <Y=1.0> <Z=0.0> <W=0.0> > <C= <X=0.0> <Y=0.0> <Z=1.0> <W=0.0> > <D= <X=1.0> <Y=2.0> <Z=3.0> <W=1.0> > > <Priority=0.75> <ScriptLogicFq=30.0> <MotionPlayer= <Motions= <Motion= <Id=\"spin\"> > > > <PhysicItem= <SelfMask=2> <Mask=5> <LinearDamping_v2=0.25> <AngularDamping=0.5> <Mode=\"Dynamic\"> <Shapes= <GColShape= <Type=\"Sphere\"> <Radius=2.0> <Mass=3.0> > > > <ScriptedObject= <ScriptUnit= <Script=\"crate.nut\"> <Class=\"Crate\"> > > > <Object= <Item= > <Geometry=\"crate.nmo\"> <Occluder=\"crate_occ.nmo\"> <CacheGeometry=False> > >",
     "MObject{MItem{Id=s\"crate\",UId=i7,Active,Helper,Billboard,SolveOverlap,Ghost,Static,TriggerDetected,InitialMatrix{R0{X=f1,Y=f0,Z=f0,W=f0},R1{X=f0,Y=f1,Z=f0,W=f0},R2{X=f0,Y=f0,Z=f1,W=f0},R3{X=f1,Y=f2,Z=f3,W=f1}},Priority=f0.75,ScriptLogicFq=f30,MotionPlayer{Motions{Motion{Id=s\"spin\",UseQuaternion=b0,QChannel}}},ScriptedObject{ScriptUnit{Script=s\"crate.nut\",Class=s\"Crate\"}},ScriptUnit{Script=s\"crate.nut\",Class=s\"Crate\"},PhysicItem{SelfMask=i2,Mask=i5,LinearDamping_v2=f0.25,AngularDamping_v2=f0.5,Mode=s\"Dynamic\",Shapes{GColShape{Type=s\"Sphere\",Position{X=f0,Y=f0,Z=f0},Rotation{X=f0,Y=f0,Z=f0},Scale{X=f1,Y=f1,Z=f1},Dimensions{X=f2,Y=f1,Z=f1},Mass=f3,StaticFriction=f0.5,DynamicFriction=f0.5,Restitution=f0.5}}}},Object{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},CacheGeometry=b0,Geometry=s\"crate.nmo\",Occluder=s\"crate_occ.nmo\"}}"},
    {"managed object, older forms",
     "<MObject= <MItem= <Id=\"old\"> <UId=1> <ToolSpecific> <Priority=1> <ScriptUnit= <Script=\"old.nut\"> > <TauItem= <Mode= <Rigid> > > <GColItem= <Shapes= <GColShape= <Type=\"Box\"> > > <SelfMask=4> <Mask=6> > <Proxy=1> <ProxyScene=1> <ProxyGroup=1> <ProxyFlag=1> <ProxyRootParamTo=1> > <Object= > >",
     "MObject{MItem{Id=s\"old\",UId=i1,Helper,Priority=f1,ScriptLogicFq=f15,MotionPlayer{Motions},ScriptedObject{ScriptUnit{Script=s\"old.nut\"}},ScriptUnit{Script=s\"old.nut\"},PhysicItem{SelfMask=i4,Mask=i6,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"Dynamic\",Shapes{GColShape{Type=s\"Box\",Position{X=f0,Y=f0,Z=f0},Rotation{X=f0,Y=f0,Z=f0},Scale{X=f1,Y=f1,Z=f1},Dimensions{X=f1,Y=f1,Z=f1},StaticFriction=f0.5,DynamicFriction=f0.5,Restitution=f0.5}}}},Object{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}}}"},
    {"managed object, bodies without a rigid mode",
     "<MObject= <MItem= <Id=\"still\"> <UId=2> <TauItem= <Mode=1> > <GColItem= <Shapes= <GColShape= <Type=\"Cylinder\"> <Mass=5.0> > > > > <Object= <CacheGeometry=True> > >",
     "MObject{MItem{Id=s\"still\",UId=i2,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"Static\",Shapes{GColShape{Type=s\"Cylinder\",Position{X=f0,Y=f0,Z=f0},Rotation{X=f0,Y=f0,Z=f0},Scale{X=f1,Y=f1,Z=f1},Dimensions{X=f1,Y=f1,Z=f1},Mass=f0,StaticFriction=f0.5,DynamicFriction=f0.5,Restitution=f0.5}}}},Object{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}}}"},
    {"trigger",
     "<Trigger= <MItem= <Id=\"door\"> <UId=5> <TriggerDetected> > <Item= <Scale= <X=2.0> <Y=3.0> <Z=0.5> > > >",
     "Trigger{MItem{Id=s\"door\",UId=i5,TriggerDetected,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Item{Scale{X=f2,Y=f3,Z=f0.5},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}}"},
    {"instance",
     "<Instance= <MItem= <Id=\"room\"> <UId=6> <Active> > <Item= <Position= <X=5.0> <Y=0.0> <Z=0.0> > > <Template=\"room.nms\"> >",
     "Instance{MItem{Id=s\"room\",UId=i6,Active,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Item{Position{X=f5,Y=f0,Z=f0},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},Template=s\"room.nms\"}"},
    {"default motion",
     "<Motion= >",
     "Motion{Id=s\"r\",UseQuaternion=b0,QChannel}"},
    {"every motion key",
     "<Motion= <Id=\"walk\"> <LoopMode=\"Oscillate\"> <UseQuaternion=True> <QChannel= <Keys= <Key=\"0.0:0,0,0,1\"> <Key=\"1.0:0,0.7071068,0,0.7071068\"> > > <Channel= <Id=\"PositionX\"> <Curve= <Knot= <Count=2> <Knot=\"0.0:1.0\"> <Knot=\"2.0:3.0\"> > <PostBehavior=\"Repeat\"> > > <Channel= <Curve= <Knot= <Count=1> <KnotEx=\"0.5:2:1.0:0.1:0.2:0.3:1:2:3:4\"> > > <Id=\"FogB\"> > >",
     "Motion{Id=s\"walk\",LoopMode=s\"Oscillate\",UseQuaternion=b1,QChannel{BinaryKeys{Count=i2,Data=x000000000000000000000000000000000000803f0000803f00000000f404353f00000000f404353f}},Channel{Curve{BinaryKnot{Count=i2,Data=x01000000000000803f010000004000004040}},Id=s\"PositionX\"},Channel{Curve{BinaryKnot{Count=i1,Data=x040000003f0000803fcdcccc3dcdcc4c3e9a99993e0000803f000000400000404000008040}},Id=s\"FogB\"}}"},
    {"motion looping as its first looping channel",
     "<Motion= <Id=\"m\"> <LoopMode=\"Sometimes\"> <Channel= <Id=\"ScaleX\"> > >",
     "Motion{Id=s\"m\",UseQuaternion=b0,QChannel,Channel{Curve,Id=s\"ScaleX\"}}"},
    {"motion without a loop mode",
     "<Motion= <Id=\"m\"> <Channel= <Id=\"ScaleX\"> <Curve= <PostBehavior=\"Constant\"> > > <Channel= <Id=\"Zoom\"> <Curve= <PostBehavior=\"OffsetRepeat\"> > > >",
     "Motion{Id=s\"m\",LoopMode=s\"OffsetAndRepeat\",UseQuaternion=b0,QChannel,Channel{Curve,Id=s\"ScaleX\"},Channel{Curve,Id=s\"Zoom\"}}"},
    {"motion channel of an unknown id",
     "<Channel= <Id=\"Elsewhere\"> <Curve= > >",
     "Channel{Curve}"},
    {"default curve",
     "<Curve= >",
     "Curve"},
    {"curve of every knot kind",
     "<Curve= <Knot= <Count=7> <Knot=\"0.0:1.0\"> <KnotEx=\"1:1:2:0:0:0:0:0:0:0\"> <KnotEx=\"2:2:3:0.5:0.25:0.125:1:2:3:4\"> <KnotEx=\"3:3:4:0:0:0:1:1:1:1\"> <KnotEx=\"4:4:5:0:0:0:0:0:0:0\"> <KnotEx=\"5:5:6:1:1:1:0:0:0:0\"> <KnotEx=\"6:6:7:0:0:0:0:0:0:0\"> > <PostBehavior=\"Reset\"> <PreBehavior=\"Reset\"> >",
     "Curve{BinaryKnot{Count=i7,Data=x01000000000000803f010000803f000000400400000040000040400000003f0000803e0000003e0000803f0000004000004040000080400500004040000080400000000000000000000000000000803f0000803f0000803f0000803f03000080400000a04000000000000000000000000000000000000000000000000000000000020000a0400000c0400000803f0000803f0000803f00000000000000000000000000000000060000c0400000e04000000000000000000000000000000000000000000000000000000000}}"},
    {"quaternion track",
     "<QChannel= <Keys= <Key=\"0.5:0,0,0,1\"> <Key=\"2.5:1,0,0,0\"> > >",
     "QChannel{BinaryKeys{Count=i2,Data=x0000003f0000000000000000000000000000803f000020400000803f000000000000000000000000}}"},
    {"default quaternion track",
     "<QChannel= >",
     "QChannel"},
    {"motion player",
     "<MotionPlayer= <Motions= <Motion= <Id=\"a\"> > <Motion= <Id=\"b\"> <LoopMode=\"Repeat\"> > > <Flag=1> >",
     "MotionPlayer{Motions{Motion{Id=s\"a\",UseQuaternion=b0,QChannel},Motion{Id=s\"b\",LoopMode=s\"Repeat\",UseQuaternion=b0,QChannel}}}"},
    {"default particle model",
     "<ParticleModel= >",
     "ParticleModel{Material{Id=s\"\",PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001},RenderMask{VertexColor}},TTL=f4,Damping=f1,Gravity{X=f0,Y=f0,Z=f0},AngleCurve{Curve},SizeCurve{Curve},RedCurve{Curve},GreenCurve{Curve},BlueCurve{Curve},OpacityCurve{Curve}}"},
    {"every particle model key",
     "<ParticleModel= <Material= <Id=\"spark\"> <Opacity=0.5> > <TTL=2.0> <Damping=0.5> <Gravity= <X=0.0> <Y=-9.8> <Z=0.0> > <AngleCurve= <Curve= <Knot= <Count=1> <Knot=\"0.0:0.5\"> > > > <SizeCurve= <Curve= <Knot= <Count=2> <Knot=\"0.0:1.0\"> <Knot=\"1.0:0.0\"> > > > <RedCurve= <Curve= > > <GreenCurve= <Curve= > > <BlueCurve= <Curve= > > <OpacityCurve= <Curve= <Knot= <Count=1> <Knot=\"1.0:0.0\"> > > > >",
     "ParticleModel{Material{Id=s\"spark\",Opacity=f0.5,PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001},RenderMask{VertexColor}},TTL=f2,Damping=f0.5,Gravity{X=f0,Y=f-9.80000019,Z=f0},AngleCurve{Curve{BinaryKnot{Count=i1,Data=x01000000000000003f}}},SizeCurve{Curve{BinaryKnot{Count=i2,Data=x01000000000000803f010000803f00000000}}},RedCurve{Curve},GreenCurve{Curve},BlueCurve{Curve},OpacityCurve{Curve{BinaryKnot{Count=i1,Data=x010000803f00000000}}}}"},
    {"default material",
     "<Material= >",
     "Material{Id=s\"\",PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001}}"},
    {"every material key",
     "<Material= <Id=\"m\"> <Diffuse= <X=0.5> <Y=0.5> <Z=0.5> <W=0.5> > <Specular= <X=0.25> <Y=0.25> <Z=0.25> > <Self= <X=0.1> <Y=0.2> <Z=0.3> > <Ambient= <X=1.0> <Y=1.0> <Z=1.0> <W=0.5> > <Glossiness=2.0> <Opacity=0.5> <Reflection=0.25> <IOR=1.5> <AlphaThreshold=0.5> <MaxSmoothingAngle=45.0> <RenderMask= <Shadeless> <DoubleSided> <NoFog> <Substractive> <RGB> <Lit> > <Shader=\"glass\"> <PhysicMaterial= <Mass=2.0> <Damping=0.5> <Torsion=False> > <TextureStage= <Index=0> <Active> <Texture=\"wood.tga\"> <UV=1> <NoWrapU> <Operator=\"Add\"> <Channel=\"Normal\"> <UVSource=\"LSNormal\"> > <TextureStage= <Index=1> <Texture=\"dirt.tga\"> <NoWrapV> <Operator=\"Multiply\"> <UVSource=\"FrontMap\"> > >",
     "Material{Id=s\"m\",Diffuse{X=f0.5,Y=f0.5,Z=f0.5,W=f0.5},Specular{X=f0.25,Y=f0.25,Z=f0.25},Self{X=f0.100000001,Y=f0.200000003,Z=f0.300000012},Ambient{X=f1,Y=f1,Z=f1,W=f0.5},Glossiness=f2,Opacity=f0.5,Reflection=f0.25,IOR=f1.5,AlphaThreshold=f0.5,MaxSmoothingAngle=f45,PhysicMaterial{Mass=f2,StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001,Damping=f0.5,Torsion=f0},RenderMask{Shadeless,DoubleSided,VertexColor,Subtractive,NoFog},Shader=s\"glass\",TextureStage{Index=i0,Active,Texture=s\"wood.tga\",UV=i1,NoWrapU,Operator=s\"Add\",Channel=s\"Normal\",UVSource=s\"LSNormal\"},TextureStage{Index=i1,Texture=s\"dirt.tga\",UV=i0,NoWrapV,Operator=s\"Multiply\",UVSource=s\"FrontMap\"}}"},
    {"material glossiness above the bound",
     "<Material= <Id=\"g\"> <Glossiness=40.0> <Diffuse= <X=1.0> <Y=1.0> <Z=1.0> <W=0.5> > >",
     "Material{Id=s\"g\",Diffuse{X=f1,Y=f1,Z=f1,W=f0.5},Glossiness=f16,PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001}}"},
    {"default physic material",
     "<PhysicMaterial= >",
     "PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001}"},
    {"every physic material key",
     "<PhysicMaterial= <Mass=2.0> <StaticFriction=0.25> <DynamicFriction=0.125> <Restitution=0.5> <Damping=0.5> <Stiffness=3> <Torsion=False> >",
     "PhysicMaterial{Mass=f2,StaticFriction=f0.25,DynamicFriction=f0.125,Restitution=f0.5,Damping=f0.5,Stiffness=f3,Torsion=f0}"},
    {"geometry in its older forms",
     "<Geometry= <AVertex= <Count=3> <Data= <V= <X=0.0> <Y=0.0> <Z=0.0> > <V= <X=1.0> <Y=0.0> <Z=0.0> > <V= <X=0.0> <Y=1.0> <Z=0.0> > > > <APolygon= <Count=1> <BindingCount=3> <Data= <P= <Count=3> <Material=1> <Index=0> <Index=1> <Index=2> > > > <RenderWord= <Lit> <UseNormal> <RGB> > <ARGB= <Count=3> <Data= <C= <R=1.0> <G=0.5> <B=0.25> <A=0.5> > <C= <R=0.0> <G=1.0> <B=0.0> > <C= <R=0.0> <G=0.0> <B=1.0> > > > <AUV= <Count=2> <Data= <T= <U=0.0> <V=0.0> > <T= <U=1.0> <V=0.0> > <T= <U=0.0> <V=1.0> > > <Data= <T= <U=0.5> <V=0.5> > <T= <U=0.25> <V=0.75> > <T= <U=0.5> > > > <Skin= <Bones= <Id=\"root\"> <Id=\"tip\"> > <Binds= <Matrix= <A= <X=1.0> <Y=0.0> <Z=0.0> <W=0.0> > <B= <X=0.0> <Y=1.0> <Z=0.0> <W=0.0> > <C= <X=0.0> <Y=0.0> <Z=1.0> <W=0.0> > <D= <X=0.0> <Y=0.0> <Z=0.0> <W=1.0> > > <Matrix= <A= <X=1.0> <Y=0.0> <Z=0.0> <W=0.0> > <B= <X=0.0> <Y=1.0> <Z=0.0> <W=0.0> > <C= <X=0.0> <Y=0.0> <Z=1.0> <W=0.0> > <D= <X=0.0> <Y=-1.0> <Z=0.0> <W=1.0> > > > <Weights= <W=\"0,1,0,0:128,128,0,0\"> <W=\"1,0,0,0:255,0,0,0\"> <W=\"0,0,0,0:0,0,0,0\"> > > <LodProxy=\"far.nmo\"> <ShadowProxy=\"shadow.nmo\"> <LodDistance=50.0> <LodNull=True> <ShadowNull=True> <ZFar=300.0> <Materials= <Material= <Id=\"paint\"> <Glossiness=1.0> > <Material= <Id=\"rust\"> > > >",
     "Geometry{RenderWord{Lit,UseNormal},Vertex{Count=i3,Data=x0000000000000000000000000000803f0000000000000000000000000000803f00000000},Polygon{Count=i1,BindingCount=i3,Data=x0300000000000000010000000200000001000000},RGB{Data=x0000803f0000003f0000803e0000003f000000000000803f000000000000803f00000000000000000000803f0000803f},UV{Count=i2,Data=x00000000000000000000803f00000000000000000000803f,Data=x0000003f0000003f0000803e0000403f0000003f00000000},Skin{Bones{Id=s\"root\",Id=s\"tip\"},Binds{Matrix{R0{X=f1,Y=f0,Z=f0,W=f0},R1{X=f0,Y=f1,Z=f0,W=f0},R2{X=f0,Y=f0,Z=f1,W=f0},R3{X=f0,Y=f0,Z=f0,W=f1}},Matrix{R0{X=f1,Y=f0,Z=f0,W=f0},R1{X=f0,Y=f1,Z=f0,W=f0},R2{X=f0,Y=f0,Z=f1,W=f0},R3{X=f0,Y=f-1,Z=f0,W=f1}}},Weights{W=s\"0,1,0,0:127,127,0,0\",W=s\"1,0,0,0:255,0,0,0\",W=s\"0,0,0,0:255,0,0,0\"}},LodProxy=s\"far.nmo\",LodDistance=f50,LodNull=b1,ShadowProxy=s\"shadow.nmo\",ShadowNull=b1,ZFar=f300,Materials{Material{Id=s\"paint\",Glossiness=f1,PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001}},Material{Id=s\"rust\",PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001}}}}"},
    {"geometry without materials, opaque colours, one UV set",
     "<Geometry= <AVertex= <Count=4> <Data= <V= <X=0.0> <Y=0.0> <Z=0.0> > <V= <X=1.0> <Y=0.0> <Z=0.0> > <V= <X=1.0> <Y=1.0> <Z=0.0> > <V= <X=0.0> <Y=1.0> <Z=0.0> > > > <APolygon= <Count=2> <BindingCount=6> <Data= <P= <Count=3> <Material=0> <Index=0> <Index=1> <Index=2> > <P= <Count=3> <Material=0> <Index=0> <Index=2> <Index=3> > > > <ARGB= <Count=6> <Data= <C= <R=1.0> > <C= <G=1.0> > <C= <B=1.0> > <C= <R=0.5> > <C= > <C= > > > <AUV= <Count=1> <Data= <T= <U=1.0> > > > <LodDistance=100.0> <ZFar=-1.0> >",
     "Geometry{RenderWord,Vertex{Count=i4,Data=x0000000000000000000000000000803f00000000000000000000803f0000803f00000000000000000000803f00000000},Polygon{Count=i2,BindingCount=i6,Data=x03000000000000000100000002000000000000000300000000000000020000000300000000000000},RGB{Data=x0000803f0000000000000000000000000000803f0000000000000000000000000000803f0000003f0000000000000000000000000000000000000000000000000000000000000000},UV{Count=i1,Data=x0000803f0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000},Materials{Material{Id=s\"\",PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,Restitution=f0.100000001}}}}"},
    {"default physic shape",
     "<GColShape= >",
     "GColShape{Position{X=f0,Y=f0,Z=f0},Rotation{X=f0,Y=f0,Z=f0},Scale{X=f1,Y=f1,Z=f1},Dimensions{X=f1,Y=f1,Z=f1},StaticFriction=f0.5,DynamicFriction=f0.5,Restitution=f0.5}"},
    {"every physic shape key",
     "<GColShape= <Type=\"Convex\"> <Position= <X=1.0> <Y=2.0> <Z=3.0> > <Rotation= <X=0.5> <Y=0.0> <Z=0.0> > <Scale= <X=2.0> <Y=2.0> <Z=2.0> > <Dimensions= <X=1.0> <Y=2.0> <Z=3.0> > <Mesh=\"hull.nmo\"> <Mass=2.0> <StaticFriction=0.25> <DynamicFriction=0.125> <Restitution=0.75> <Active> >",
     "GColShape{Type=s\"Convex\",Position{X=f1,Y=f2,Z=f3},Rotation{X=f0.5,Y=f0,Z=f0},Scale{X=f2,Y=f2,Z=f2},Dimensions{X=f1,Y=f2,Z=f3},Mesh=s\"hull.nmo\",Mass=f2,StaticFriction=f0.25,DynamicFriction=f0.125,Restitution=f0.75}"},
    {"physic shape older keys",
     "<GColShape= <Type=\"PolyMesh\"> <Orientation= <A= <X=1.0> <Y=0.0> <Z=0.0> > <B= <X=0.0> <Y=1.0> <Z=0.0> > <C= <X=0.0> <Y=0.0> <Z=1.0> > > <Radius=2.0> <Polymesh=\"ground.nmo\"> <Mass=1> >",
     "GColShape{Type=s\"Mesh\",Position{X=f0,Y=f0,Z=f0},Rotation{X=f-0,Y=f0,Z=f0},Scale{X=f1,Y=f1,Z=f1},Dimensions{X=f2,Y=f1,Z=f1},Mesh=s\"ground.nmo\",StaticFriction=f0.5,DynamicFriction=f0.5,Restitution=f0.5}"},
    {"script unit",
     "<ScriptUnit= <Script=\"a.nut\"> <Class=\"A\"> <ParmList= <Parm= <Id=\"speed\"> <Value=2.5> > <Parm= <Id=\"name\"> <Value=\"bob\"> > <Parm= <Id=\"on\"> <Value=True> > <Parm= <Id=\"n\"> <Value=3> > <Parm= <Id=\"bad\"> > > >",
     "ScriptUnit{Script=s\"a.nut\",Class=s\"A\",ParmList{Parm{Id=s\"speed\",Value=f2.5},Parm{Id=s\"name\",Value=s\"bob\"},Parm{Id=s\"on\",Value=b1},Parm{Id=s\"n\",Value=i3}}}"},
    {"default script unit",
     "<ScriptUnit= >",
     "ScriptUnit"},
    {"scripted object",
     "<ScriptedObject= <ScriptUnit= <Script=\"a.nut\"> > <ScriptUnit= <Class=\"B\"> > >",
     "ScriptedObject{ScriptUnit{Script=s\"a.nut\"},ScriptUnit{Class=s\"B\"}}"},
    {"2D scene",
     "<Scene2d= <Version=2> <Sprites= <Sprite2d= <Id=\"logo\"> <Uid=1> <Position= <X=10.0> <Y=20.0> > <Size= <X=64.0> <Y=32.0> > <Pivot= <X=0.5> <Y=0.5> > <Scale= <X=2.0> <Y=2.0> > <Angle=0.5> <Opacity=0.5> <ZOrder=0.25> <Style= <Additive> <Locked> > <Flag= <Visible> <FlipU> > > <Window= <Sprite2d= <Id=\"w\"> <Uid=2> <Size= <X=100.0> <Y=80.0> > > <Title=\"Hello\"> <BackgroundColor= <X=0.1> <Y=0.2> <Z=0.3> <W=0.4> > > <Sprite2d= <Id=\"plain\"> <Uid=3> > > <Links= <Link= <Item=1> <Link=2> > > <ScriptUnit= <Script=\"ui.nut\"> <Class=\"Ui\"> > >",
     "Scene2d{Sprites{Sprite2d{Id=s\"logo\",Uid=i1,Position{X=f10,Y=f20},Size{X=f64,Y=f32},Pivot{X=f0.5,Y=f0.5},Scale{X=f2,Y=f2},ZOrder=f0.25,Angle=f0.5,Opacity=f0.5,Style{Additive,Locked},Flag{Visible,FlipU}},Window{Sprite2d{Id=s\"w\",Uid=i2,Position{X=f0.5,Y=f0.5},Size{X=f100,Y=f80},Style,Flag{Visible}},Title=s\"Hello\",BackgroundColor{X=f0.100000001,Y=f0.200000003,Z=f0.300000012,W=f0.400000006}},Sprite2d{Id=s\"plain\",Uid=i3,Position{X=f0.5,Y=f0.5},Size{X=f128,Y=f128},Style,Flag{Visible}}},Links{Link{Item=i1,Link=i2}},ScriptUnit{Script=s\"ui.nut\",Class=s\"Ui\"}}"},
    {"scene",
     "<Scene= <Items= <MCamera= <MItem= <Id=\"eye\"> <UId=0> <Active> > <Camera= <ZNear=0.5> > > <MObject= <MItem= <Id=\"body\"> <UId=1> <Active> <PhysicItem= <Mode=\"Dynamic\"> > > <Object= > > <MObject= <MItem= <Id=\"arm\"> <UId=2> <Active> > <Object= <Item= <Position= <X=0.0> <Y=1.0> <Z=0.0> > > > > <MLight= <MItem= <Id=\"sun\"> <UId=4> <Active> > <Light= <Type=\"Spot\"> > > <Trigger= <MItem= <Id=\"door\"> <UId=5> > <Item= > > > <Links= <Link= <Item=2> <Link=1> > > <Groups= <Group= <Id=\"rig\"> <Item=1> <Item=2> > > <Globals= <BackgroundColor= <X=0.125> <Y=0.25> <Z=0.5> > <AmbientIntensity=0.5> <FogNear=10.0> <FogFar=200.0> <FogEnable> > <Physics= <Frequency=30.0> > <CurrentCamera=\"eye\"> >",
     "Scene{Items{MCamera{MItem{Id=s\"eye\",UId=i0,Active,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Camera{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},ZNear=f0.5,ZFar=f50000,AspectRatioRefYAxis=b1}},MObject{MItem{Id=s\"body\",UId=i1,Active,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"Dynamic\"}},Object{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}}},MObject{MItem{Id=s\"arm\",UId=i2,Active,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Object{Item{Position{X=f0,Y=f1,Z=f0},ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}}},MLight{MItem{Id=s\"sun\",UId=i4,Active,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Light{Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry},Type=s\"Spot\",VolumetricSampleStep=f0.5,VolumetricThick=f1,VolumetricRange=f8}},Trigger{MItem{Id=s\"door\",UId=i5,Priority=f0.5,ScriptLogicFq=f15,MotionPlayer{Motions},PhysicItem{SelfMask=i1,Mask=i1,LinearDamping_v2=f0,AngularDamping_v2=f0,Mode=s\"None\"}},Item{ItemFlag,Target{X=f0,Y=f0,Z=f1},RotationOrder=s\"YXZ\",Registry}}},Links{Link{Item=i2,Link=i1}},Skins,Paths,Groups{Group{Id=s\"rig\",Item=i1,Item=i2}},Globals{BackgroundColor{X=f0.125,Y=f0.25,Z=f0.5},AmbientColor{X=f0,Y=f0,Z=f0},AmbientIntensity=f0.5,TargetExposure=f0.25,FogNear=f10,FogFar=f200,FogColor{X=f0,Y=f0,Z=f0}},Physics{Frequency=f29.9999981},CurrentCamera=s\"eye\"}"},
};

// Each case is checked twice: first the exact written form, then that reading the written form and
// writing again changes nothing. EXPECT is used instead of ASSERT, so one failing case does not
// stop the loop, and a single run reports every case that fails.
TEST(WrittenForms, EveryRecordWritesItsFormAndReadsItBack)
{
    // Cases run in table order, each on scenes and documents of its own, so the order of rows in
    // kCases does not change any result.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // The first pass alone, kept so that the second check compares against the actual written
        // form and not just the expected one; when the first check fails, the second still shows
        // whether the record is consistent with itself.
        const std::string written = WrittenDump(c.text);
        EXPECT_EQ(written, c.written);
        // RewrittenDump parses c.text again instead of reusing written, because written is only
        // the dump text, not a tag. A case whose first pass fails gives "" here, so this check
        // passes only when WrittenDump also gave "", and the first check has already reported that
        // case.
        EXPECT_EQ(RewrittenDump(c.text), written);
    }
}

}
