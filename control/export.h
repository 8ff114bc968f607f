// RIVO_API marks the library's public interface: the control CRivo, the dispatch
// interface, the host seams and the logo. Everything else is compiled with hidden
// visibility, so the shared library (librivo.so, rivo.dll) exports exactly what is
// marked here and nothing a host could come to rely on by accident.
//
// In-tree programs and tests link the same objects statically (target rivo_core),
// so they may use any internal header without widening the export list.
#pragma once

#if defined(_WIN32)
// Exported while the library is built. Users declare the members plainly: calls
// reach the DLL through its import library's stubs, and the classes marked here have
// no data that would need an import declaration.
#if defined(RIVO_BUILDING_LIBRARY)
#define RIVO_API __declspec(dllexport)
#else
#define RIVO_API
#endif
#else
#define RIVO_API __attribute__((visibility("default")))
#endif

// RIVO_LOCAL keeps a class out of the export list even when it is nested in an
// exported one (the control's private half). Windows exports nothing unmarked.
#if defined(_WIN32)
#define RIVO_LOCAL
#else
#define RIVO_LOCAL __attribute__((visibility("hidden")))
#endif
