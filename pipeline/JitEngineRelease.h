#pragma once

class llvm_dsp_factory;

namespace zelvorin
{
// libfaust 2.54.9's deleteDSPFactory frees an LLVM factory but never the JIT engine
// behind it: the engine, its target machine, a copy of the object code and the
// pages of machine code stay for the life of the process, from about 40 KB for a
// small effect to several hundred KB for a reverb, once per build.
//
// Frees that engine when the factory's last reference is the one about to be
// deleted and no instance made from it is alive: an instance adds no reference to
// the factory but runs the engine's code, so its owner counts them (liveInstances).
// Call it under compileMutex right before deleteDSPFactory. It reaches into
// libfaust's private layout, so it acts only in a 64-bit build, on the libfaust
// and LLVM versions whose layout it knows, on an object whose vtable is
// llvm_dsp_factory's (checked before anything else in it is read) and on an
// engine it recognises as LLVM's MCJIT; otherwise it touches nothing. Returns
// whether it freed an engine.
bool releaseJitEngine(llvm_dsp_factory* factory, int liveInstances);
} // namespace zelvorin
