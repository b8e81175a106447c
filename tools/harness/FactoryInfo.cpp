/*
 * Opens a module with dlopen, runs its entry function, copies the factory's details and class list
 * into the caller's info, then takes the module down again in reverse order. An identifier is
 * turned into hex text and wide text into juce::String, so the 8-bit and Unicode descriptions of a
 * class can be compared. The results are copies held in juce::String values and integers, so they
 * stay valid after the module is unloaded.
 */
#include "FactoryInfo.h"

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace
{
juce::String classIdText (const Steinberg::TUID cid)
{
    // The 16 bytes as the module stores them; on Linux this is the identifier's text form.
    juce::String text;

    // TUID holds plain chars, which may be signed, so the cast keeps a byte such as 0xAB from
    // widening to a negative number. Padding keeps two digits per byte: 0x0A gives "a", then "0a",
    // then "0A", and the whole text has 32 characters.
    for (int i = 0; i < 16; ++i)
        text << juce::String::toHexString (static_cast<juce::uint8> (cid[i])).paddedLeft ('0', 2).toUpperCase();

    return text;
}

juce::String fromUtf16 (const Steinberg::char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
} // namespace

juce::String readFactoryInfo (const juce::File& moduleBinary, FactoryInfo& info)
{
    void* handle = dlopen (moduleBinary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return "Can't load " + moduleBinary.getFullPathName() + ": " + juce::String (dlerror());

    auto entry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));

    // Nothing in the module has been started at this point, so closing the handle is enough and
    // ModuleExit is not called.
    if (getFactory == nullptr || entry == nullptr || exit == nullptr)
    {
        dlclose (handle);
        return "The module has no VST3 entry points";
    }

    entry (handle);
    juce::String error;

    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo factoryInfo {};
        factory->getFactoryInfo (&factoryInfo);
        info.vendor = factoryInfo.vendor;
        info.url = factoryInfo.url;
        info.email = factoryInfo.email;
        info.flags = factoryInfo.flags;

        // Both newer interfaces are optional. The pointers start as null and are tested before
        // use, so an older factory is still walked by its class count.
        Steinberg::IPluginFactory2* factory2 = nullptr;
        Steinberg::IPluginFactory3* factory3 = nullptr;
        factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2));
        factory->queryInterface (Steinberg::IPluginFactory3_iid, reinterpret_cast<void**> (&factory3));

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            FactoryClassInfo classInfo;
            Steinberg::PClassInfo2 c {};

            if (factory2 != nullptr && factory2->getClassInfo2 (i, &c) == Steinberg::kResultOk)
            {
                classInfo.name = c.name;
                classInfo.category = c.category;
                classInfo.subCategories = c.subCategories;
                classInfo.vendor = c.vendor;
                classInfo.version = c.version;
                classInfo.sdkVersion = c.sdkVersion;
                classInfo.classIdText = classIdText (c.cid);
                classInfo.cardinality = c.cardinality;
                classInfo.classFlags = c.classFlags;
            }

            Steinberg::PClassInfoW w {};

            // Runs after the 8-bit fields are filled, because those are what it compares with.
            // Without the third interface the flag keeps its default of false.
            if (factory3 != nullptr && factory3->getClassInfoUnicode (i, &w) == Steinberg::kResultOk)
            {
                // The Unicode form must tell the same story as the 8-bit one.
                classInfo.announcedUnicode = fromUtf16 (w.name) == classInfo.name
                                             && fromUtf16 (w.vendor) == classInfo.vendor
                                             && fromUtf16 (w.version) == classInfo.version
                                             && fromUtf16 (w.sdkVersion) == classInfo.sdkVersion
                                             && classIdText (w.cid) == classInfo.classIdText;
            }

            info.classes.add (classInfo);
        }

        if (factory3 != nullptr)
            factory3->release();

        if (factory2 != nullptr)
            factory2->release();

        // Factory references go back before ModuleExit and dlclose, since releasing calls code
        // inside the module.
        factory->release();
    }
    else
    {
        error = "The module gave no factory";
    }

    exit();
    dlclose (handle);
    return error;
}
