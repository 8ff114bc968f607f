// The automation object VOLSTEN.CRivo: one control behind IDispatch.
//
// IDispatch is a thin adapter over the control's dispatch interface: the same
// identifiers (DISPIDs) in slot order, names matched without regard to case, the
// same coercion of arguments. Its errors become the standard automation codes:
//   unknown name            DISP_E_UNKNOWNNAME (GetIDsOfNames)
//   unknown identifier      DISP_E_MEMBERNOTFOUND (also: writing a read-only property)
//   wrong argument count    DISP_E_BADPARAMCOUNT
//   number that does not fit DISP_E_OVERFLOW,  wrong kind of value DISP_E_TYPEMISMATCH
//                           (both with the argument's position in puArgErr)
//   named arguments         DISP_E_NONAMEDARGS (the property put's value excepted)
// By-reference arguments are written back through the caller's references.
//
// A host that subscribes through IConnectionPointContainer to IPropertyNotifySink
// is told OnChanged(Delaytime's DISPID) whenever Delaytime is written.
//
// The object lives in the apartment that created it (ThreadingModel Apartment) and
// lets that thread's message queue run while a device call waits, as a control
// placed on a form does.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <memory>
#include <vector>

#include "control/dispatch/dispatch.h"

namespace rivo::com {

HRESULT CreateRivoObject(REFIID riid, void** out);

}  // namespace rivo::com
