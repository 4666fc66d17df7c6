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
// deleted. Call it under compileMutex right before deleteDSPFactory, once every
// instance of the factory is gone. It reaches into libfaust's private layout, so it
// acts only on the libfaust version whose layout it knows and only on an engine it
// recognises as LLVM's MCJIT; otherwise it touches nothing. Returns whether it freed
// an engine.
bool releaseJitEngine(llvm_dsp_factory* factory);
} // namespace zelvorin
