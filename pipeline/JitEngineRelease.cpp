#include "pipeline/JitEngineRelease.h"

#include <faust/dsp/llvm-dsp.h>

#include <cstddef>
#include <cstring>

#include <dlfcn.h>

namespace zelvorin
{
namespace
{
// The one libfaust build whose private layout the offsets below describe, as it
// names itself: its version, then the LLVM it was built with.
const char* const knownLibfaustVersion = "2.54.9 (LLVM 14.0.6)";

// The offsets are those of a 64-bit build.
constexpr bool layoutApplies = sizeof(void*) == 8;

// An llvm_dsp_factory starts with two vtable pointers into the vtable group that
// libfaust exports under this name: its own, then its reference-counted base's.
const char* const factoryVtableName = "_ZTV16llvm_dsp_factory";
constexpr std::size_t ownVtablePoint = 0x10;
constexpr std::size_t countedBaseOffset = 0x08;
constexpr std::size_t countedBaseVtablePoint = 0x80;
// Then its reference count, then the object that does the work.
constexpr std::size_t referenceCountOffset = 0x10;
constexpr std::size_t implementationOffset = 0x18;
// In that object: the llvm::ExecutionEngine it made and never deletes.
constexpr std::size_t engineOffset = 0x70;

// LLVM's own names for the parts of MCJIT used here (Itanium C++ ABI).
const char* const engineVtableName = "_ZTVN4llvm5MCJITE";
const char* const runStaticDestructorsName = "_ZN4llvm5MCJIT32runStaticConstructorsDestructorsEb";
const char* const deletingDestructorName = "_ZN4llvm5MCJITD0Ev";
// A vtable's objects point past its offset-to-top and type-information entries.
constexpr std::size_t vtableAddressPoint = 2 * sizeof(void*);

template <typename Value> Value readAt(const void* object, std::size_t offset)
{
    Value value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(Value));
    return value;
}

// MCJIT's functions, found in whichever LLVM library the first engine seen came from.
struct EngineFunctions
{
    const void* vtable = nullptr; // what an MCJIT object's first word holds
    void (*runStaticDestructors)(void* engine, bool destructors) = nullptr;
    void (*deleteEngine)(void* engine) = nullptr;
};

EngineFunctions findEngineFunctions(const void* engineVtable)
{
    EngineFunctions found;
    Dl_info symbol{};
    if (::dladdr(engineVtable, &symbol) == 0 || symbol.dli_sname == nullptr || symbol.dli_fname == nullptr ||
        std::strcmp(symbol.dli_sname, engineVtableName) != 0 ||
        static_cast<const char*>(engineVtable) !=
            static_cast<const char*>(symbol.dli_saddr) + vtableAddressPoint)
        return found;
    // The library is loaded already, by libfaust; this only looks names up in it.
    void* library = ::dlopen(symbol.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return found;
    auto* runStaticDestructors = ::dlsym(library, runStaticDestructorsName);
    auto* deleteEngine = ::dlsym(library, deletingDestructorName);
    ::dlclose(library);
    if (runStaticDestructors == nullptr || deleteEngine == nullptr)
        return found;
    found.vtable = engineVtable;
    found.runStaticDestructors = reinterpret_cast<void (*)(void*, bool)>(runStaticDestructors);
    found.deleteEngine = reinterpret_cast<void (*)(void*)>(deleteEngine);
    return found;
}

// Looked up from the first engine seen, then kept: one LLVM serves libfaust.
const EngineFunctions& engineFunctions(const void* engineVtable)
{
    static const EngineFunctions functions = findEngineFunctions(engineVtable);
    return functions;
}

bool knowsLibfaustLayout()
{
    static const bool known = std::strcmp(getCLibFaustVersion(), knownLibfaustVersion) == 0;
    return known;
}

// Where the library whose code or data holds the address is loaded, or null.
const void* libraryOf(const void* address)
{
    Dl_info symbol{};
    return ::dladdr(address, &symbol) != 0 ? symbol.dli_fbase : nullptr;
}

// The library of an object whose two vtable pointers are llvm_dsp_factory's, or null
// for any other object. Reads nothing of it past the first pointer unless that one fits.
const void* factoryLibrary(const llvm_dsp_factory* factory)
{
    Dl_info symbol{};
    const auto* ownVtable = readAt<const char*>(factory, 0);
    if (::dladdr(ownVtable, &symbol) == 0 || symbol.dli_sname == nullptr ||
        std::strcmp(symbol.dli_sname, factoryVtableName) != 0)
        return nullptr;
    const auto* group = static_cast<const char*>(symbol.dli_saddr);
    if (ownVtable != group + ownVtablePoint ||
        readAt<const char*>(factory, countedBaseOffset) != group + countedBaseVtablePoint)
        return nullptr;
    return symbol.dli_fbase;
}
} // namespace

bool releaseJitEngine(llvm_dsp_factory* factory, int liveInstances)
{
    // A live instance would call the freed code at its next compute or deletion.
    if (!layoutApplies || factory == nullptr || liveInstances != 0 || !knowsLibfaustLayout())
        return false;
    const auto* libfaust = factoryLibrary(factory);
    if (libfaust == nullptr)
        return false;
    // Another holder of the same cached factory would still run the engine's code.
    if (readAt<unsigned>(factory, referenceCountOffset) != 1)
        return false;
    auto* implementation = readAt<char*>(factory, implementationOffset);
    if (implementation == nullptr || libraryOf(readAt<const void*>(implementation, 0)) != libfaust)
        return false;
    auto* engine = readAt<void*>(implementation, engineOffset);
    if (engine == nullptr)
        return false;
    const auto* vtable = readAt<const void*>(engine, 0);
    const auto& functions = engineFunctions(vtable);
    if (functions.vtable == nullptr || functions.vtable != vtable)
        return false;

    // What libfaust's own destructor does with the engine, then what it leaves out.
    functions.runStaticDestructors(engine, true);
    functions.deleteEngine(engine);
    // libfaust skips an engine it finds gone.
    void* const none = nullptr;
    std::memcpy(implementation + engineOffset, &none, sizeof(none));
    return true;
}
} // namespace zelvorin
