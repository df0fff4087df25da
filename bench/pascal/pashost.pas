{ pashost.exe: a host in Object Pascal, as the real host is one. It declares the shared
  records from their byte tables (HostRecords), builds the host's dynamic arrays in the
  host runtime's layout, loads Kavorel.dll, telquard.dll and the component libraries,
  announces itself to every library that exports PElectro, places the meters (MakeCompo),
  opens one (ChangeCompo), answers the host messages and the text exchange, drives the
  meter's knobs and buttons as kvhost does and writes the same files.

  Its user-interface thread runs in the floating-point state of a Delphi-built
  application (MXCSR 0x1920, x87 control word 0x1332: invalid operation, zero divide and
  overflow trap) and checks after every call into a library and every message that the
  meter's windows handled that the state is exactly that, no flag of the library's added.
  16-bit arguments travel with garbage in the upper bits of their slots, as a caller may
  leave them.

    pashost texts
  prints the meter's name, printout and identity (short strings) in all its languages, as
  `kvhost texts` does;
    pashost run NETLIST --meter time|freq [--timebase 1mS] [--end HH:MM:SS:UUUUUU]
                [--range 5 A] [--freq-range hz|Khz|Mhz|Ghz|Thz] [--components FOLDER]
                --out DIR
  writes DIR/points.csv (rows by kvhost's own routine, kvrows.dll), DIR/screen.csv (the
  meter's Copy data) and DIR/journal.txt; exit 0 for a normal end, 1 with a reason. }
program pashost;

{$mode delphi}
{$pointermath on}
{$apptype console}

uses Windows, SysUtils, Classes, HostRecords, PasNetlist;

const
  KDelphiMxcsr = $1920;
  KDelphiX87 = $1332;
  KGarbage = QWord($A5A5A5A5A5A50000);  { above every 16-bit argument }

  { Host messages. }
  KMsgWindow = $400; KMsgExternalRun = $402; KMsgDeliverText = $404; KMsgLendBuffer = $405;
  KMsgReturnBuffer = $406; KMsgHelp = $40A;
  KTextBufferBytes = 10000;
  KInputAvailable = 4;  { MWMO_INPUTAVAILABLE }

  { The meters' controls and private messages. }
  KPrivateBase = $500;
  KKnobGetPos = KPrivateBase + 1;
  KButtonGetDown = KPrivateBase + 2;
  KMeterScreenCommand = KPrivateBase + 21;
  KCmdCopyData = 1;
  KTimeMeterClass = 'KavorelTMesure';
  KFreqMeterClass = 'KavorelTFMesure';
  TmImage1 = 100; TmAM = 112; TmTypeAffi = 120; TmTemps = 121; TmLog1 = 124; TmCurRota = 125; TmDivW = 127;
  TmEnreg = 129; TmLecture = 130; TmArret = 131; TmT2 = 132;
  FmImage1 = 200; FmAmp = 203; FmFre = 204; FmAng = 205; FmAM = 209; FmLog1 = 211; FmDivW = 212; FmCurRota = 213;
  FmLineaire = 220; FmBoutOperat = 223;

  KTimeBases: array[0..25] of string = ('5s', '2s', '1s', '500ms', '200ms', '100ms', '50ms', '20ms', '10ms',
    '5ms', '2ms', '1ms', '500us', '200us', '100us', '50us', '20us', '10us', '5us', '2us', '1us', '500ns',
    '200ns', '100ns', '50ns', '20ns');
  { Amperes a division of the current ranges, as texts msvcrt reads to the bit. }
  KRanges: array[0..17] of string = ('5', '1', '0.5', '0.1', '0.05', '0.01', '0.005', '0.001', '5e-4', '1e-4',
    '5e-5', '1e-5', '5e-6', '1e-6', '5e-7', '1e-7', '5e-8', '1e-8');
  KFreqRanges: array[1..5] of string = ('hz', 'khz', 'mhz', 'ghz', 'thz');

  KRunTimeoutMs = 15 * 60 * 1000;
  KEndNoticeGraceMs = 5000;
  KWindowWaitMs = 5000;

type
  TLibrary = record
    FileName: string;
    Composant: LongWord;
    Operat: Word;
    Component: Boolean;  { may be replaced from --components }
  end;

  TPElectro = procedure(App, Main: QWord; Language: QWord; TabDll: PPointer);
  TMakeCompo = function(A: QWord; Index: QWord; Components: PPointer; B, C, D: QWord; Language: QWord): ByteBool;
  TChangeCompo = function(App: QWord; Index, Highest: QWord; Components, TabDll, Parms: PPointer;
    Language: QWord): ByteBool;
  TGetCompo = procedure(Buffer: PWideChar; Capacity: LongInt; Language, Ignored: QWord);
  TPrintCompo = function(A: QWord; Buffer: PWideChar; Capacity, Line: LongInt; Language, B: QWord; V8: PQWord;
    D: PDouble; EndOfLines: PByteBool): ByteBool;
  TIdentity = procedure(Title: PShortString; TitleCap: QWord; Author: PShortString; AuthorCap: QWord;
    Version: PShortString; VersionCap: QWord; Web: PShortString; WebCap: QWord; Module: PShortString;
    ModuleCap: QWord);
  TPointsRow = function(Values: PDouble; Count: LongInt; Out_: PAnsiChar; Capacity: LongInt): LongInt;
  TParseReadout = function(Text, Unit_: PWideChar; Out_: PDouble): Byte;
  TFreqPointsCsv = function(Copied: PAnsiChar; Out_: PAnsiChar; Capacity: LongInt): LongInt;

  TOptions = record
    Netlist, OutDir, Components: string;
    Time: Boolean;
    TimeBase, Range, FreqRange: Integer;
    Divider: Boolean;
    EndText: string;
    RangeText: string;   { read once the libraries are loaded: kvrows.dll parses it }
  end;

const
  KLibraries: array[0..10] of TLibrary = (
    (FileName: 'Kavorel.dll'; Composant: KMeterElementId; Operat: 0; Component: False),
    (FileName: 'telquard.dll'; Composant: 0; Operat: 0; Component: False),
    (FileName: 'ground.dll'; Composant: $2E800001; Operat: 0; Component: True),
    (FileName: 'resistor.dll'; Composant: $2E800010; Operat: 0; Component: True),
    (FileName: 'capacitor.dll'; Composant: $2E800011; Operat: 0; Component: True),
    (FileName: 'inductor.dll'; Composant: $2E800012; Operat: 0; Component: True),
    (FileName: 'vsource.dll'; Composant: $2E800013; Operat: 0; Component: True),
    (FileName: 'isource.dll'; Composant: $2E800014; Operat: 0; Component: True),
    (FileName: 'diode.dll'; Composant: $2E800015; Operat: 0; Component: True),
    (FileName: 'coupling.dll'; Composant: $2E800016; Operat: 0; Component: True),
    (FileName: 'bravinel.dll'; Composant: $2E800020; Operat: KOwnsParameterBlock; Component: True));

var
  AppWindow, MainWindow: HWND;
  Journal: TStringList;            { "kind<TAB>text", kind in Objects }
  Lent: TList;                     { buffers lent to the libraries }
  FpFault: string = '';
  Modules: array of HMODULE;
  TabDll: Pointer = nil;
  Parms: Pointer = nil;
  PointsRowFn: TPointsRow;
  ParseReadoutFn: TParseReadout;
  FreqPointsCsvFn: TFreqPointsCsv;

{ ---- Floating-point state ---- }

function X87Status: Word;
var
  S: Word;
begin
  asm
    fnstsw S
  end;
  Result := S;
end;

procedure SetHostFpuState;
begin
  Set8087CW(KDelphiX87);
  SetMXCSR(KDelphiMxcsr);
end;

{ The state must be the host's exactly after every call into a library and every message
  handled by the meter's windows; the first change is kept as the run's fault. }
procedure CheckFp(const After: string);
var
  M: LongWord;
  C, S: Word;
begin
  if FpFault <> '' then Exit;
  M := GetMXCSR;
  C := Get8087CW;
  S := X87Status;
  if M <> KDelphiMxcsr then
    FpFault := Format('MXCSR is %.4x instead of %.4x after %s', [M, KDelphiMxcsr, After])
  else if (C and $1F3F) <> KDelphiX87 then
    FpFault := Format('the x87 control word is %.4x instead of %.4x after %s', [C, KDelphiX87, After])
  else if (S and $3F) <> 0 then
    FpFault := Format('x87 exception flags %.2x were left raised after %s', [S and $3F, After]);
end;

{ ---- Journal and host messages ---- }

procedure AddJournal(Kind: Int64; const Text: UnicodeString);
var
  T: UnicodeString;
  I: Integer;
begin
  T := Text;
  for I := 1 to Length(T) do
    if (Ord(T[I]) < $20) or (Ord(T[I]) = $7F) then T[I] := ' ';
  Journal.AddObject(IntToStr(Kind) + #9 + UTF8Encode(T), TObject(PtrInt(Kind)));
end;

function JournalText(I: Integer): string;
begin
  Result := Copy(Journal[I], Pos(#9, Journal[I]) + 1, MaxInt);
end;

function MainProc(H: HWND; Msg: UINT; W: WPARAM; L: LPARAM): LRESULT; stdcall;
var
  P: PWideChar;
  N: Integer;
begin
  Result := 0;
  try
    case Msg of
      KMsgWindow, KMsgExternalRun, KMsgHelp: Exit(0);
      KMsgLendBuffer:
        begin
          P := AllocMem(KTextBufferBytes);
          Lent.Add(P);
          Exit(LRESULT(PtrUInt(P)));
        end;
      KMsgDeliverText:
        begin
          if Lent.IndexOf(Pointer(W)) < 0 then
          begin
            AddJournal(0, 'pashost: a text was delivered in a buffer the host did not lend');
            Exit(0);
          end;
          P := PWideChar(W);
          N := 0;
          while (N < KTextBufferBytes div 2) and (P[N] <> #0) do Inc(N);
          AddJournal(L, Copy(UnicodeString(P), 1, N));
          Exit(0);
        end;
      KMsgReturnBuffer:
        begin
          if Lent.Remove(Pointer(W)) < 0 then AddJournal(0, 'pashost: a buffer the host did not lend was given back')
          else FreeMem(Pointer(W));
          Exit(0);
        end;
    end;
  except
    Exit(0);  { nothing leaves a window procedure }
  end;
  Result := DefWindowProcW(H, Msg, W, L);
end;

function CreateHostWindows(out Error: string): Boolean;
var
  Wc: TWndClassExW;
begin
  FillChar(Wc, SizeOf(Wc), 0);
  Wc.cbSize := SizeOf(Wc);
  Wc.hInstance := HInstance;
  Wc.lpfnWndProc := @DefWindowProcW;
  Wc.lpszClassName := 'PasHostApplication';
  RegisterClassExW(Wc);
  Wc.lpfnWndProc := @MainProc;
  Wc.lpszClassName := 'PasHostMain';
  RegisterClassExW(Wc);
  AppWindow := CreateWindowExW(0, 'PasHostApplication', 'pashost', WS_POPUP, 0, 0, 0, 0, 0, 0, HInstance, nil);
  MainWindow := CreateWindowExW(0, 'PasHostMain', 'pashost', WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, 0, 0, HInstance, nil);
  Result := (AppWindow <> 0) and (MainWindow <> 0);
  if not Result then Error := 'cannot create the host windows (error ' + IntToStr(GetLastError) + ')';
end;

{ Lets the application handle its pending messages, as the real host's loop would. }
procedure Pump(Ms: DWORD);
var
  M: TMsg;
  NoHandles: THandle;
begin
  NoHandles := 0;
  MsgWaitForMultipleObjectsEx(0, NoHandles, Ms, QS_ALLINPUT, KInputAvailable);
  while PeekMessageW(@M, 0, 0, 0, PM_REMOVE) do
  begin
    TranslateMessage(M);
    DispatchMessageW(M);
    CheckFp(Format('message %.4x handled by window %x', [M.message, PtrUInt(M.hwnd)]));
  end;
end;

{ ---- Libraries ---- }

function BesideMe(const Name: string): string;
begin
  Result := ExtractFilePath(ParamStr(0)) + Name;
end;

function LoadLibraries(const ComponentFolder: string; out Error: string): Boolean;
var
  I: Integer;
  Path: string;
  H: HMODULE;
  E: PTabLibDll;
begin
  Result := False;
  TabDll := HostNew(Length(KLibraries) + 1, SizeOf(TTabLibDll));  { a spare entry with Handle 0 ends the table }
  for I := 0 to High(KLibraries) do
  begin
    Path := BesideMe(KLibraries[I].FileName);
    if KLibraries[I].Component and (ComponentFolder <> '') and
       FileExists(BesideMe(ComponentFolder + '\' + KLibraries[I].FileName)) then
      Path := BesideMe(ComponentFolder + '\' + KLibraries[I].FileName);
    H := LoadLibraryW(PWideChar(UnicodeString(Path)));
    CheckFp('loading ' + KLibraries[I].FileName);
    if H = 0 then
    begin
      Error := 'cannot load ' + Path + ' (error ' + IntToStr(GetLastError) + ')';
      Exit;
    end;
    SetLength(Modules, Length(Modules) + 1);
    Modules[High(Modules)] := H;
    E := HostAt(TabDll, I, SizeOf(TTabLibDll));
    SetFieldText(@E^.Name[0], KNameUnits, UnicodeString(KLibraries[I].FileName));
    E^.Handle := H;
    E^.Composant := KLibraries[I].Composant;
    E^.Operat := KLibraries[I].Operat;
    E^.RangCp := I;
    E^.NbrMaxCompo := 1000;
  end;
  H := LoadLibraryW(PWideChar(UnicodeString(BesideMe('kvrows.dll'))));
  PointsRowFn := TPointsRow(GetProcAddress(H, 'PointsRow'));
  ParseReadoutFn := TParseReadout(GetProcAddress(H, 'ParseReadout'));
  FreqPointsCsvFn := TFreqPointsCsv(GetProcAddress(H, 'FreqPointsCsv'));
  if not Assigned(PointsRowFn) or not Assigned(ParseReadoutFn) or not Assigned(FreqPointsCsvFn) then
  begin
    Error := 'cannot load kvrows.dll beside pashost.exe, or it lacks PointsRow, ParseReadout and FreqPointsCsv';
    Exit;
  end;
  Result := True;
end;

{ Elements 0 ... 29 for the host, then 30 per library that owns a parameter block; the
  block of bravinel.dll starts with its recording limit in MiB. }
procedure MakeParameters(Time: Boolean);
var
  I, Blocks: Integer;
  P: PDouble;
  Milli: Double;
begin
  Blocks := 0;
  for I := 0 to High(KLibraries) do
    if KLibraries[I].Operat and KOwnsParameterBlock <> 0 then Inc(Blocks);
  Parms := HostNew(30 + 30 * Blocks, SizeOf(Double));
  P := Parms;
  StrToDouble('1e-3', Milli);
  P[1] := Milli;
  P[2] := 1.0;
  P[3] := 50;
  P[4] := 64;
  P[5] := 0;
  P[9] := 1.0;
  P[10] := 1;
  P[19] := 0;
  if Time then P[22] := 1.0 else P[22] := 0.0;
  Blocks := 0;
  for I := 0 to High(KLibraries) do
    if KLibraries[I].Operat and KOwnsParameterBlock <> 0 then
    begin
      Inc(Blocks);
      if KLibraries[I].FileName = 'bravinel.dll' then P[30 * Blocks] := 10;
    end;
end;

{ Every library that exports PElectro hears of the host's windows and table. }
procedure Announce(Language: Word);
var
  I: Integer;
  Fn: TPElectro;
begin
  for I := 0 to High(Modules) do
  begin
    Fn := TPElectro(GetProcAddress(Modules[I], 'PElectro'));
    if not Assigned(Fn) then Continue;
    Fn(QWord(AppWindow), QWord(MainWindow), KGarbage or Language, @TabDll);
    CheckFp('PElectro of ' + KLibraries[I].FileName);
  end;
end;

{ ---- The meter window ---- }

type
  TFindOwned = record
    App: HWND;
    Cls: UnicodeString;
    Found: HWND;
  end;
  PFindOwned = ^TFindOwned;

function FindOwnedProc(H: HWND; L: LPARAM): BOOL; stdcall;
var
  F: PFindOwned;
  Name: array[0..63] of WideChar;
begin
  F := PFindOwned(L);
  if (GetClassNameW(H, @Name[0], 64) > 0) and (UnicodeString(PWideChar(@Name[0])) = F^.Cls) and
     (GetWindow(H, GW_OWNER) = F^.App) then
  begin
    F^.Found := H;  { top-level windows enumerate newest first }
    Exit(False);
  end;
  Result := True;
end;

function FindOwnedWindow(const Cls: UnicodeString): HWND;
var
  F: TFindOwned;
begin
  F.App := AppWindow;
  F.Cls := Cls;
  F.Found := 0;
  EnumWindows(@FindOwnedProc, LPARAM(@F));
  Result := F.Found;
end;

type
  TFindChild = record
    Id: Integer;
    Found: HWND;
  end;
  PFindChild = ^TFindChild;

function FindChildProc(H: HWND; L: LPARAM): BOOL; stdcall;
begin
  Result := True;
  if GetDlgCtrlID(H) = PFindChild(L)^.Id then
  begin
    PFindChild(L)^.Found := H;
    Result := False;
  end;
end;

var
  Meter: HWND = 0;

function Control(Id: Integer): HWND;
var
  F: TFindChild;
begin
  F.Id := Id;
  F.Found := 0;
  if IsWindow(Meter) then EnumChildWindows(Meter, @FindChildProc, LPARAM(@F));
  Result := F.Found;
end;

{ A message to a control of the meter, and the state checked after it. }
function Send(H: HWND; Msg: UINT; W: WPARAM; L: LPARAM): LRESULT;
begin
  Result := SendMessageW(H, Msg, W, L);
  CheckFp(Format('message %.4x to control %d', [Msg, GetDlgCtrlID(H)]));
end;

function Centre(H: HWND): LPARAM;
var
  R: TRect;
begin
  GetClientRect(H, R);
  Result := MakeLParam(R.Right div 2, R.Bottom div 2);
end;

function Need(Id: Integer; const Name: string; out H: HWND; var Error: string): Boolean;
begin
  H := Control(Id);
  Result := H <> 0;
  if not Result then Error := 'the meter window has no control ' + Name;
end;

function SetKnob(Id: Integer; const Name: string; Position, Lowest: Integer; var Error: string): Boolean;
var
  H: HWND;
  At: Integer;
  Got: LRESULT;
begin
  if not Need(Id, Name, H, Error) then Exit(False);
  { To the lowest position, then up in steps of ten and of one, as a user turns it. }
  Send(H, WM_KEYDOWN, VK_HOME, 0);
  At := Lowest;
  while Position - At >= 10 do begin Send(H, WM_KEYDOWN, VK_PRIOR, 0); Inc(At, 10); end;
  while At < Position do begin Send(H, WM_KEYDOWN, VK_RIGHT, 0); Inc(At); end;
  Send(H, WM_LBUTTONUP, 0, Centre(H));
  Got := Send(H, KKnobGetPos, 0, 0);
  Result := Got = Position;
  if not Result then Error := Format('the knob %s stands at %d instead of %d', [Name, Got, Position]);
end;

function Click(Id: Integer; const Name: string; var Error: string): Boolean;
var
  H: HWND;
  At: LPARAM;
begin
  if not Need(Id, Name, H, Error) then Exit(False);
  if not IsWindowEnabled(H) then begin Error := 'the button ' + Name + ' is disabled'; Exit(False); end;
  At := Centre(H);
  Send(H, WM_LBUTTONDOWN, MK_LBUTTON, At);
  Send(H, WM_LBUTTONUP, 0, At);
  Result := True;
end;

function IsDown(Id: Integer): Boolean;
var
  H: HWND;
begin
  H := Control(Id);
  Result := (H <> 0) and (Send(H, KButtonGetDown, 0, 0) = 1);
end;

function SetCheck(Id: Integer; const Name: string; Checked: Boolean; var Error: string): Boolean;
var
  H: HWND;
begin
  if not Need(Id, Name, H, Error) then Exit(False);
  if (Send(H, BM_GETCHECK, 0, 0) = BST_CHECKED) <> Checked then Send(H, BM_CLICK, 0, 0);
  Result := (Send(H, BM_GETCHECK, 0, 0) = BST_CHECKED) = Checked;
  if not Result then Error := 'the check box ' + Name + ' did not change';
end;

function ControlText(Id: Integer): UnicodeString;
var
  Buf: array[0..511] of WideChar;
  N: Integer;
begin
  N := GetWindowTextW(Control(Id), @Buf[0], 512);
  if N < 0 then N := 0;
  Result := Copy(UnicodeString(PWideChar(@Buf[0])), 1, N);
end;

function TypeClock(Id: Integer; const Name, Text: string; var Error: string): Boolean;
var
  H: HWND;
  C: Char;
  Want: UnicodeString;
begin
  if not Need(Id, Name, H, Error) then Exit(False);
  Send(H, WM_SETFOCUS, 0, 0);
  Send(H, EM_SETSEL, 0, 0);
  for C in Text do
    if C in ['0'..'9'] then Send(H, WM_CHAR, Ord(C), 0);
  Want := UnicodeString(Text);
  if ControlText(Id) <> Want then Send(H, WM_SETTEXT, 0, LPARAM(PWideChar(Want)));
  Result := ControlText(Id) = Want;
  if not Result then Error := 'the field ' + Name + ' shows ''' + UTF8Encode(ControlText(Id)) + '''';
end;

function ApplySettings(const O: TOptions; var Error: string): Boolean;
var
  TimeBasePos: Integer;
  H: HWND;
begin
  if O.Time then
  begin
    if O.TimeBase = 0 then TimeBasePos := 2 else TimeBasePos := O.TimeBase * 4;
    if not SetKnob(TmTemps, 'Temps', TimeBasePos, 0, Error) or
       not SetKnob(TmCurRota, 'CurRotaV1', O.Range * 5, 0, Error) then Exit(False);
    if (IsDown(TmDivW) <> O.Divider) and not Click(TmDivW, 'DivW', Error) then Exit(False);
    Result := SetCheck(TmLog1, 'log1', False, Error) and SetCheck(TmTypeAffi, 'TypeAffi', False, Error) and
      TypeClock(TmT2, 'T2', O.EndText, Error);
    Exit;
  end;
  if not SetKnob(FmCurRota, 'CurRotaV1', O.Range * 5, 0, Error) then Exit(False);
  if (IsDown(FmDivW) <> O.Divider) and not Click(FmDivW, 'DivW', Error) then Exit(False);
  if not SetCheck(FmLog1, 'log1', False, Error) or not SetCheck(FmLineaire, 'Lineaire', False, Error) then Exit(False);
  { The range takes effect only through a change of the knob: from the top down to it. }
  H := Control(FmBoutOperat);
  if H <> 0 then Send(H, WM_KEYDOWN, VK_END, 0);
  Result := SetKnob(FmBoutOperat, 'BoutOperat', O.FreqRange, 1, Error);
end;

function Kind3Since(From: Integer): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := From to Journal.Count - 1 do
    if PtrInt(Journal.Objects[I]) = 3 then Inc(Result);
end;

function ErrorSince(From: Integer): string;
var
  I: Integer;
begin
  Result := '';
  for I := From to Journal.Count - 1 do
    if (PtrInt(Journal.Objects[I]) = 0) and (Copy(JournalText(I), 1, 5) = '0101;') then Exit(JournalText(I));
end;

{ Waits for the end notice (the second kind-3 text after power-on), the power button
  coming back up, or an error text that leaves the meter on. }
function WaitForEnd(Am, From: Integer; out Reason: string): Boolean;
var
  Start, UpSince, ErrorAt, Now: QWord;
begin
  Start := GetTickCount64;
  UpSince := 0;
  ErrorAt := 0;
  Reason := '';
  repeat
    Pump(50);
    Now := GetTickCount64;
    if not IsWindow(Meter) then begin Reason := 'the meter window closed during the run'; Exit(False); end;
    if Kind3Since(From) >= 2 then Exit(True);
    if not IsDown(Am) then
    begin
      if UpSince = 0 then UpSince := Now;
      if Now - UpSince > KEndNoticeGraceMs then begin Reason := 'the run stopped without an end notice'; Exit(False); end;
    end;
    if ErrorSince(From) <> '' then
    begin
      if ErrorAt = 0 then ErrorAt := Now;
      if Now - ErrorAt > 2000 then begin Reason := 'the meter reported an error and stayed on'; Exit(False); end;
    end;
  until Now - Start > KRunTimeoutMs;
  Reason := 'the run did not end in time';
  Result := False;
end;

function Row(const Values: array of Double): string;
var
  Buf: array[0..255] of AnsiChar;
  N: LongInt;
begin
  N := PointsRowFn(@Values[0], Length(Values), @Buf[0], Length(Buf));
  if N < 0 then Result := '' else Result := string(PAnsiChar(@Buf[0]));
end;

{ The time meter's recording: 20-byte records (time per division, time, current as a
  single). }
function TimePoints(const Osc: string; out Csv: string; out Count: Integer; var Error: string): Boolean;
var
  F: TFileStream;
  Rec: packed record Dt, Time: Double; Current: Single; end;
begin
  Count := 0;
  Csv := 'time_s,current_A' + #10;
  if not FileExists(Osc) then begin Error := 'the meter left no recording ' + ExtractFileName(Osc); Exit(False); end;
  F := TFileStream.Create(Osc, fmOpenRead or fmShareDenyNone);
  try
    while F.Read(Rec, SizeOf(Rec)) = SizeOf(Rec) do
    begin
      Csv := Csv + Row([Rec.Time, Rec.Current]);
      Inc(Count);
    end;
  finally
    F.Free;
  end;
  Result := True;
end;

{ The frequency meter's points from its Copy data (Screen), by kvhost's own routine: the
  meter's values, not the four digits of its read-out. }
function FreqPoints(const Screen: string; out Csv: string; out Count: Integer; var Error: string): Boolean;
var
  Buf: array of AnsiChar;
  N, I: LongInt;
begin
  Count := 0;
  Csv := '';
  SetLength(Buf, 2 * Length(Screen) + 4096);
  N := FreqPointsCsvFn(PAnsiChar(Screen), @Buf[0], Length(Buf));
  if N < 0 then
  begin
    Error := 'the meter''s Copy data is not its sweep';
    Exit(False);
  end;
  SetString(Csv, PAnsiChar(@Buf[0]), N);
  for I := 1 to Length(Csv) do
    if Csv[I] = #10 then Inc(Count);
  Dec(Count);  { the header }
  Result := True;
end;

{ The meter's Copy data of its screen, from the clipboard. }
function ScreenCsv(out Csv: string; var Error: string): Boolean;
var
  H: THandle;
  P: PWideChar;
begin
  Csv := '';
  if Send(Meter, KMeterScreenCommand, KCmdCopyData, 0) <> 1 then begin Error := 'Copy data failed'; Exit(False); end;
  if not OpenClipboard(0) then begin Error := 'cannot open the clipboard'; Exit(False); end;
  Result := False;
  H := GetClipboardData(CF_UNICODETEXT);
  if H <> 0 then
  begin
    P := GlobalLock(H);
    if P <> nil then
    begin
      Csv := UTF8Encode(UnicodeString(P));
      GlobalUnlock(H);
      Result := True;
    end;
  end;
  CloseClipboard;
  if not Result then Error := 'the clipboard holds no text after Copy data';
end;

procedure CloseMeter(Time: Boolean);
var
  Ignored: string;
  Attempt, I, Am: Integer;
begin
  if Time then Am := TmAM else Am := FmAM;
  if not IsWindow(Meter) then Exit;
  if IsDown(Am) then Click(Am, 'AM', Ignored);
  if Time and (IsDown(TmEnreg) or IsDown(TmLecture)) then Click(TmArret, 'Arret', Ignored);
  { A meter refuses to close while its engine finishes; ask again for a while. }
  Attempt := 0;
  while (Attempt < 100) and IsWindow(Meter) do
  begin
    Send(Meter, WM_CLOSE, 0, 0);
    I := 0;
    while (I < 5) and IsWindow(Meter) do begin Pump(20); Inc(I); end;
    Inc(Attempt);
  end;
end;

{ ---- Command line ---- }

function ReadRange(const Text: string; out Index: Integer; out Divider: Boolean): Boolean;
var
  Amps, R: Double;
  I: Integer;
  W: UnicodeString;
begin
  Result := False;
  W := UnicodeString(StringReplace(Text, ' ', '', [rfReplaceAll]));
  if (ParseReadoutFn(PWideChar(W), 'A', @Amps) = 0) or not (Amps > 0) then Exit;
  for I := 0 to 17 do
  begin
    StrToDouble(KRanges[I], R);
    if Abs(Amps - R) <= 1e-9 * R then begin Index := I; Divider := False; Exit(True); end;
    if Abs(Amps - R * 1e-9) <= 1e-18 * R then begin Index := I; Divider := True; Exit(True); end;
  end;
end;

function ParseOptions(out O: TOptions; out Error: string): Boolean;
var
  I, K: Integer;
  A, V: string;
  function Value: Boolean;
  begin
    Result := I < ParamCount;
    if Result then begin Inc(I); V := ParamStr(I); end;
  end;
begin
  Result := False;
  O.Netlist := ''; O.OutDir := ''; O.Components := ''; O.Time := True; O.TimeBase := 11; O.Range := 0;
  O.FreqRange := 2; O.Divider := False; O.EndText := '';
  O.RangeText := '5A';
  if (ParamCount < 1) or (ParamStr(1) <> 'run') then begin Error := 'usage: pashost run NETLIST --meter time|freq ... --out DIR'; Exit; end;
  I := 1;
  while I < ParamCount do
  begin
    Inc(I);
    A := ParamStr(I);
    if Copy(A, 1, 2) <> '--' then
    begin
      if O.Netlist <> '' then begin Error := 'unexpected argument ''' + A + ''''; Exit; end;
      O.Netlist := A;
    end
    else if A = '--meter' then
    begin
      if not Value or ((V <> 'time') and (V <> 'freq')) then begin Error := '--meter needs time or freq'; Exit; end;
      O.Time := V = 'time';
    end
    else if A = '--timebase' then
    begin
      if not Value then begin Error := '--timebase needs a time base'; Exit; end;
      O.TimeBase := -1;
      for K := 0 to 25 do
        if KTimeBases[K] = LowerCase(V) then O.TimeBase := K;
      if O.TimeBase < 0 then begin Error := '--timebase: not a time base of the meter: ' + V; Exit; end;
    end
    else if A = '--end' then
    begin
      if not Value or (Length(V) <> 15) then begin Error := '--end needs HH:MM:SS:UUUUUU'; Exit; end;
      O.EndText := V;
    end
    else if A = '--range' then
    begin
      if not Value then begin Error := '--range needs a current range'; Exit; end;
      O.RangeText := V;
      if (I < ParamCount) and (ParamStr(I + 1) = 'A') then begin Inc(I); O.RangeText := O.RangeText + 'A'; end;
    end
    else if A = '--freq-range' then
    begin
      if not Value then begin Error := '--freq-range needs hz, Khz, Mhz, Ghz or Thz'; Exit; end;
      O.FreqRange := -1;
      for K := 1 to 5 do
        if KFreqRanges[K] = LowerCase(V) then O.FreqRange := K;
      if O.FreqRange < 0 then begin Error := '--freq-range needs hz, Khz, Mhz, Ghz or Thz'; Exit; end;
    end
    else if A = '--components' then
    begin
      if not Value or (V = '') or (LastDelimiter('\/:.', V) > 0) then begin Error := '--components needs a folder name'; Exit; end;
      O.Components := V;
    end
    else if A = '--out' then
    begin
      if not Value or (V = '') then begin Error := '--out needs a directory'; Exit; end;
      O.OutDir := V;
    end
    else
    begin
      Error := 'unknown option ''' + A + '''';
      Exit;
    end;
  end;
  if (O.Netlist = '') or (O.OutDir = '') then begin Error := 'run needs a NETLIST and --out DIR'; Exit; end;
  if O.Time and (O.EndText = '') then begin Error := '--end is needed for the time meter'; Exit; end;
  Result := True;
end;


{ ---- texts: the meter's texts in every interface language, as `kvhost texts` prints them ---- }

const
  KLanguages: array[0..12] of record Id: Word; Name: string; end = (
    (Id: 1; Name: 'Arabic'), (Id: 4; Name: 'Chinese'), (Id: 7; Name: 'German'), (Id: 9; Name: 'English'),
    (Id: 10; Name: 'Spanish'), (Id: 12; Name: 'French'), (Id: 13; Name: 'Hebrew'), (Id: 16; Name: 'Italian'),
    (Id: 17; Name: 'Japanese'), (Id: 22; Name: 'Portuguese'), (Id: 25; Name: 'Russian'),
    (Id: 33; Name: 'Indonesian'), (Id: 57; Name: 'Hindi'));

{ A short string of the library's 8-bit characters (Latin-1) as UTF-8. }
function Latin1(const S: ShortString): string;
var
  U: UnicodeString;
  I: Integer;
begin
  SetLength(U, Length(S));
  for I := 1 to Length(S) do U[I] := WideChar(Ord(S[I]));
  Result := UTF8Encode(U);
end;

function Texts(out Reason: string): Boolean;
var
  Comps: Pointer;
  L, I: Integer;
  Line: LongInt;
  Buf: array of WideChar;
  V8: QWord;
  D: Double;
  EndOfLines: ByteBool;
  Row: string;
  Id: array[0..4] of ShortString;
  GetCompo: TGetCompo;
  PrintCompo: TPrintCompo;
  Identity: TIdentity;
  MakeCompo: TMakeCompo;
begin
  Result := False;
  if not CreateHostWindows(Reason) or not LoadLibraries('', Reason) then Exit;
  Announce(9);
  MakeCompo := TMakeCompo(GetProcAddress(Modules[0], 'MakeCompo'));
  GetCompo := TGetCompo(GetProcAddress(Modules[0], 'GetCompo'));
  PrintCompo := TPrintCompo(GetProcAddress(Modules[0], 'PrintCompo'));
  Identity := TIdentity(GetProcAddress(Modules[0], 'Identity'));
  if not Assigned(MakeCompo) or not Assigned(GetCompo) or not Assigned(PrintCompo) or not Assigned(Identity) then
  begin
    Reason := 'Kavorel.dll lacks MakeCompo, GetCompo, PrintCompo or Identity';
    Exit;
  end;
  Comps := HostNew(1, SizeOf(TAComposant));
  SetLength(Buf, 5000);
  Write('lang'#9'language'#9'name'#9'printed lines'#9'identity'#9'title|author|version|web|module'#10);
  for L := 0 to High(KLanguages) do
  begin
    if not MakeCompo(0, KGarbage, @Comps, 0, 0, 0, KGarbage or KLanguages[L].Id) then
    begin
      Reason := 'MakeCompo failed in language ' + IntToStr(KLanguages[L].Id);
      Exit;
    end;
    CheckFp('MakeCompo');
    FillChar(Buf[0], Length(Buf) * SizeOf(WideChar), 0);
    GetCompo(@Buf[0], Length(Buf), KGarbage or KLanguages[L].Id, KGarbage);
    CheckFp('GetCompo');
    Row := IntToStr(KLanguages[L].Id) + #9 + KLanguages[L].Name + #9 + UTF8Encode(UnicodeString(PWideChar(@Buf[0])));
    for Line := 0 to 15 do  { the library ends the lines; 16 bounds a fault }
    begin
      V8 := 0;
      D := 0;
      EndOfLines := False;
      FillChar(Buf[0], Length(Buf) * SizeOf(WideChar), 0);
      PrintCompo(0, @Buf[0], Length(Buf), Line, KGarbage or KLanguages[L].Id, 0, @V8, @D, @EndOfLines);
      CheckFp('PrintCompo');
      if EndOfLines then Break;
      Row := Row + #9 + UTF8Encode(UnicodeString(PWideChar(@Buf[0])));
    end;
    for I := 0 to 4 do Id[I] := '';
    Identity(@Id[0], KGarbage or 255, @Id[1], KGarbage or 255, @Id[2], KGarbage or 255, @Id[3], KGarbage or 255,
      @Id[4], KGarbage or 255);
    CheckFp('Identity');
    Row := Row + #9 + Latin1(Id[0]);
    for I := 1 to 4 do Row := Row + '|' + Latin1(Id[I]);
    Write(Row, #10);
  end;
  for I := 0 to Journal.Count - 1 do Write('journal'#9, Journal[I], #10);
  HostFree(Comps);
  if FpFault <> '' then begin Reason := 'the floating-point state changed: ' + FpFault; Exit; end;
  Result := True;
end;

{ ---- The run ---- }

function Run(out Reason: string; out Points: Integer): Boolean;
var
  O: TOptions;
  Csv, Screen, Osc, Full, Why: string;
  Circuit: TCircuit;
  I, MeterIndex, Am, From: Integer;
  Meters: PAComposant;
  Saved: array[0..60] of TTerminal;
  MakeCompo: TMakeCompo;
  ChangeCompo: TChangeCompo;
  Start: QWord;
  Before: HWND;
  Cls: UnicodeString;
  Ended: Boolean;
  Out_: TStringList;
begin
  Result := False;
  Points := 0;
  if not ParseOptions(O, Reason) then Exit;
  Reason := LayoutMismatch;
  if Reason <> '' then begin Reason := 'the host records are not laid out as the host lays them out: ' + Reason; Exit; end;
  if not ReadCircuit(O.Netlist, Circuit, Reason) then Exit;
  MeterIndex := Circuit.Meters[0];

  Full := ExpandFileName(O.OutDir);
  ForceDirectories(Full);
  if not SetCurrentDir(Full) then begin Reason := 'cannot work in ' + O.OutDir; Exit; end;
  if not CreateHostWindows(Reason) or not LoadLibraries(O.Components, Reason) then Exit;
  if not ReadRange(O.RangeText, O.Range, O.Divider) then begin Reason := '--range: not a range of the meter: ' + O.RangeText; Exit; end;
  MakeParameters(O.Time);
  try
    Announce(9);
    MakeCompo := TMakeCompo(GetProcAddress(Modules[0], 'MakeCompo'));
    ChangeCompo := TChangeCompo(GetProcAddress(Modules[0], 'ChangeCompo'));
    if not Assigned(MakeCompo) or not Assigned(ChangeCompo) then begin Reason := 'Kavorel.dll lacks MakeCompo or ChangeCompo'; Exit; end;
    { Placing keeps the netlist's links: MakeCompo sets the geometry. }
    Meters := Circuit.Components;
    for I in Circuit.Meters do
    begin
      Move(Meters[I].RBorne, Saved, SizeOf(Saved));
      if not MakeCompo(0, KGarbage or QWord(I), @Circuit.Components, 0, 0, 0, KGarbage or 9) then
      begin
        Reason := 'MakeCompo refused meter ' + HostName(@Meters[I]);
        Exit;
      end;
      CheckFp('MakeCompo');
      Move(Saved, Meters[I].RBorne, SizeOf(Saved));
    end;

    if O.Time then Cls := KTimeMeterClass else Cls := KFreqMeterClass;
    Before := FindOwnedWindow(Cls);
    ChangeCompo(QWord(AppWindow), KGarbage or QWord(MeterIndex), KGarbage or QWord(HostCount(Circuit.Components) - 1),
      @Circuit.Components, @TabDll, @Parms, KGarbage or 9);
    CheckFp('ChangeCompo');
    Start := GetTickCount64;
    repeat
      Meter := FindOwnedWindow(Cls);
      if (Meter <> 0) and (Meter <> Before) then Break;
      Meter := 0;
      Pump(20);
    until GetTickCount64 - Start > KWindowWaitMs;
    if Meter = 0 then begin Reason := 'no meter window opened'; Exit; end;

    Reason := '';
    if not ApplySettings(O, Reason) then begin CloseMeter(O.Time); Exit; end;
    if O.Time then
    begin
      Am := TmAM;
      if not Click(TmEnreg, 'Enreg', Reason) or not IsDown(TmEnreg) then
      begin
        if Reason = '' then Reason := 'the button Enreg did not go down';
        CloseMeter(O.Time);
        Exit;
      end;
    end
    else
      Am := FmAM;
    From := Journal.Count;
    if not Click(Am, 'AM', Reason) then begin CloseMeter(O.Time); Exit; end;
    Ended := WaitForEnd(Am, From, Why);

    if O.Time then
    begin
      if IsDown(Am) then Click(Am, 'AM', Reason);
      Click(TmArret, 'Arret', Reason);  { ends the recording; read before closing deletes it }
      Pump(20);
      Osc := IncludeTrailingPathDelimiter(Full) + HostName(@Meters[MeterIndex]) + '.Osc';
      Result := TimePoints(Osc, Csv, Points, Reason);
    end
    else
      Result := True;
    if Result then Result := ScreenCsv(Screen, Reason);
    if Result and not O.Time then Result := FreqPoints(Screen, Csv, Points, Reason);
    CloseMeter(O.Time);

    Out_ := TStringList.Create;
    try
      Out_.LineBreak := #10;
      Out_.Assign(Journal);
      Out_.SaveToFile('journal.txt');
    finally
      Out_.Free;
    end;
    if ErrorSince(0) <> '' then begin Reason := 'the run reported an error: ' + ErrorSince(0); Exit(False); end;
    if not Ended then begin Reason := Why; Exit(False); end;
    if not Result then Exit;
    if Points = 0 then begin Reason := 'the run recorded no points'; Exit(False); end;
    with TFileStream.Create('points.csv', fmCreate) do
      try WriteBuffer(Csv[1], Length(Csv)); finally Free; end;
    with TFileStream.Create('screen.csv', fmCreate) do
      try if Screen <> '' then WriteBuffer(Screen[1], Length(Screen)); finally Free; end;
    if IsWindow(Meter) then begin Reason := 'the meter window refused to close'; Exit(False); end;
    if FpFault <> '' then begin Reason := 'the floating-point state changed: ' + FpFault; Exit(False); end;
    Result := True;
  finally
    HostFree(Parms);
  end;
end;

var
  Reason: string;
  Points: Integer;
begin
  SetHostFpuState;
  { Texts are UTF-8 throughout: in the journal, in the files and on the console. }
  DefaultSystemCodePage := CP_UTF8;
  SetTextCodePage(Output, CP_UTF8);
  SetTextCodePage(ErrOutput, CP_UTF8);
  Journal := TStringList.Create;
  Lent := TList.Create;
  try
    if ParamStr(1) = 'texts' then
    begin
      if Texts(Reason) then ExitCode := 0
      else begin WriteLn(ErrOutput, 'pashost: ', Reason); ExitCode := 1; end;
    end
    else if Run(Reason, Points) then
    begin
      WriteLn(Points, ' points in ', ParamStr(ParamCount));
      ExitCode := 0;
    end
    else
    begin
      WriteLn(ErrOutput, 'pashost: ', Reason);
      ExitCode := 1;
    end;
  except
    on E: Exception do
    begin
      WriteLn(ErrOutput, 'pashost: ', E.ClassName, ': ', E.Message);
      ExitCode := 1;
    end;
  end;
end.
