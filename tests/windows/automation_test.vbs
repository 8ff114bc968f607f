' The automation object from a script, as a site's script uses it: created by its
' ProgID, driving the simulated line on COM<port> (the first argument). Every step is
' checked and the script ends with WScript.Quit and a status: the script host does not
' report an uncaught error by itself.
Option Explicit

Dim failures : failures = 0
Sub Check(ok, what)
  If ok Then
    WScript.Echo "ok   " & what
  Else
    WScript.Echo "FAIL " & what
    failures = failures + 1
  End If
End Sub

' An automation error as the script sees it: VBScript's own number or the HRESULT.
Function Raised(vbNumber, hresult)
  Raised = (Err.Number = vbNumber Or Err.Number = hresult)
  If Not Raised Then WScript.Echo "     got error " & Err.Number & " " & Err.Description
End Function

Dim port : port = CInt(WScript.Arguments(0))
Dim rivo
On Error Resume Next
Set rivo = CreateObject("VOLSTEN.CRivo")
If Err.Number <> 0 Then
  WScript.Echo "FAIL CreateObject(""VOLSTEN.CRivo""): " & Err.Number & " " & Err.Description
  WScript.Quit 2
End If
On Error GoTo 0

Check rivo.Delaytime = 5, "Delaytime starts at 5"
rivo.delaytime = 2
Check rivo.DELAYTIME = 2, "Delaytime is written, by its name in any case"
rivo.Delaytime = 5  ' a loaded test machine may be slow to answer

Check rivo.OpenComm(port, 9600) = 0, "OpenComm"
Check rivo.OpenComm(port, 9600) = -1, "a second OpenComm answers that the port is in use"

Dim parms
Check rivo.GetMachineParms(port, 1, parms) = 0, "GetMachineParms"
Check IsArray(parms), "the parameter block comes back in the variable"
If IsArray(parms) Then
  Check UBound(parms) = 49, "50 bytes"
  Check parms(0) = &H96 And parms(4) = 1, "a reply of machine 1"
End If

Dim count
Check rivo.GetRecordCount(port, 1, count) = 0, "GetRecordCount"
Check count = 3, "three records"

Dim record : record = ""
Check rivo.GetOneRecord(port, 1, 2, record) = 0, "GetOneRecord"
Check UBound(Split(record, "|")) >= 4, "a record text: " & record

Dim place : place = 1
Dim forced : forced = ""
Check rivo.ForceGetrecord(port, 2, place, forced) = 0, "ForceGetrecord"
Check forced <> "", "its record comes back too"

Dim kept : kept = "kept"
Check rivo.GetOneRecord(port, 300, 1, kept) = -1, "machine 300 is refused"
Check kept = "kept", "a refused call leaves the variable alone"
Check InStr(rivo.LastError, "machine number") > 0, "LastError names the argument: " & rivo.LastError

On Error Resume Next
Err.Clear
rivo.NoSuchMember 1
Check Raised(438, &H80020006), "an unknown name is an error"
Err.Clear
rivo.CloseComm
Check Raised(450, &H8002000E), "a wrong argument count is an error"
Err.Clear
rivo.CloseComm "COM1"
Check Raised(13, &H80020005), "text for a number is a type mismatch"
Err.Clear
rivo.CloseComm 70000
Check Raised(6, &H8002000A), "a number too large for the port is an overflow"
Err.Clear
rivo.LastError = "x"
Check Err.Number <> 0, "LastError cannot be written"
On Error GoTo 0

Check rivo.CloseComm(port) = 0, "CloseComm"
Check rivo.OpenComm(port, 9600) = 0, "the port opens again once closed"
Check rivo.CloseComm(port) = 0, "CloseComm"

If failures > 0 Then WScript.Quit 1
WScript.Quit 0
