/*
 * Brings up the character library: it starts the FaceFX SDK, registers the object factories by
 * class name, runs the start-up functions of a few classes and registers a loader for two file
 * types. CharInit is the entry point and calls Character::Init itself, so a caller needs only the
 * one call.
 */
#include "char/CharInit.h"
#include "char/CharBlendBone.h"
#include "char/CharBone.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharCollide.h"
#include "char/CharDebug.h"
#include "char/CharDriver.h"
#include "char/CharDriverMidi.h"
#include "char/CharEyes.h"
#include "char/CharHair.h"
#include "char/CharIKHand.h"
#include "char/CharIKMidi.h"
#include "char/CharIKRod.h"
#include "char/CharLookAt.h"
#include "char/CharMirror.h"
#include "char/CharPosConstraint.h"
#include "char/CharServoBone.h"
#include "char/CharTwist.h"
#include "char/CharUtlInit.h"
#include "char/CharWalk.h"
#include "char/CharWeightSetter.h"
#include "char/CharWeightable.h"
#include "char/Character.h"
#include "char/FaceFxLipSyncServo.h"
#include "char/OutfitLoader.h"
#include "char/VenueVerify.h"
#include "char/Waypoint.h"
#include "obj/DataFunc.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "platform/facekit/FaceFx.h"

namespace {

// The kit's face graphs and animations, read whole for the lip-sync servo.
Loader *FaceFxFactory(const FilePath &file, bool front) { return new FileLoader(file, file.c_str(), front); }

// The name is held as a function, not a Symbol, so the table contains nothing but addresses and
// the symbols are asked for when the loop runs.
struct Factory {
    Symbol (*name)();
    Orv::Object::FactoryFunc *make;
};

}

// Besides the class factory, this makes two functions callable from data scripts; neither is
// limited to the debug configuration.
void Character::Init() {
    RegisterFactory(StaticClassName(), NewObject);
    DataRegisterFunc(Symbol("char_sync_end"), OnCharSyncEnd);
    DataRegisterFunc(Symbol("char_debug"), OnCharDebug);
}

void CharInit() {
    // The SDK starts before any factory is registered, so none of the factories set up here can
    // make a lip-sync servo ahead of it.
    OC3Ent::Face::FxSDKStartup(nullptr);
    Character::Init();
    // The library's classes that exist so far, in their registration order.
    static const Factory kFactories[] = {
        {CharBlendBone::StaticClassName, CharBlendBone::NewObject},
        {CharBone::StaticClassName, CharBone::NewObject},
        {CharClipFilter::StaticClassName, CharClipFilter::NewObject},
        {CharClipGroup::StaticClassName, CharClipGroup::NewObject},
        {CharClipSamples::StaticClassName, CharClipSamples::NewObject},
        {CharClipSet::StaticClassName, CharClipSet::NewObject},
        {CharCollide::StaticClassName, CharCollide::NewObject},
        {CharDriver::StaticClassName, CharDriver::NewObject},
        {CharDriverMidi::StaticClassName, CharDriverMidi::NewObject},
        {CharEyes::StaticClassName, CharEyes::NewObject},
        {CharForeTwist::StaticClassName, CharForeTwist::NewObject},
        {CharHair::StaticClassName, CharHair::NewObject},
        {CharIKFoot::StaticClassName, CharIKFoot::NewObject},
        {CharIKHand::StaticClassName, CharIKHand::NewObject},
        {CharIKMidi::StaticClassName, CharIKMidi::NewObject},
        {CharIKRod::StaticClassName, CharIKRod::NewObject},
        {CharLookAt::StaticClassName, CharLookAt::NewObject},
        {CharMirror::StaticClassName, CharMirror::NewObject},
        {CharPosConstraint::StaticClassName, CharPosConstraint::NewObject},
        {CharServoBone::StaticClassName, CharServoBone::NewObject},
        {CharUpperTwist::StaticClassName, CharUpperTwist::NewObject},
        {CharWalk::StaticClassName, CharWalk::NewObject},
        {CharWeightSetter::StaticClassName, CharWeightSetter::NewObject},
        {CharWeightable::StaticClassName, CharWeightable::NewObject},
        {FaceFxLipSyncServo::StaticClassName, FaceFxLipSyncServo::NewObject},
        {OutfitLoader::StaticClassName, OutfitLoader::NewObject},
    };
    // A new class needs a row in the table above. Both entries of a row must name the same class:
    // the compiler accepts a mixed pair, which would register one class's maker under another's
    // name.
    for (const Factory &f : kFactories) Orv::Object::RegisterFactory(f.name(), f.make);
#ifdef ORV_DEBUG
    // The authoring tools that only the debug configuration has.
    Orv::Object::RegisterFactory(VenueVerify::StaticClassName(), VenueVerify::NewObject);
#endif
    CharClipGroup::Init();
    Waypoint::Init();
    CharUtlInit();
    // Both extensions share one factory, which picks no format; it hands back a plain FileLoader,
    // and making sense of the bytes is left to whoever asked for the file.
    TheLoadMgr.RegisterFactory("voc", FaceFxFactory);
    TheLoadMgr.RegisterFactory("fac", FaceFxFactory);
}
