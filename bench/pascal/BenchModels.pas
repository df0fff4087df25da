{ The bench's resistor, capacitor and diode in Object Pascal: how each writes its element
  into the element list (InitParCompo) and describes its branch to the solver (CalCompo),
  with the same contract, values and arithmetic as the C++ libraries, operation for
  operation, so that both give the solver the very same numbers. The diode's exponential and
  logarithm are msvcrt's, as the C++ diode's are: the two sets then agree to the last bit.
  Constants that the compiler would fold in its own (wider) precision are given by their bits. }
unit BenchModels;

{$mode delphi}

interface

uses HostRecords;

type
  TKind = (KResistor, KCapacitor, KDiode);

  { The solver's branch stamp (152 bytes), as the bench's solver contract lays it out. }
  TMutual = packed record
    Branch: LongInt;        { 0 }
    Pad: LongInt;           { 4 }
    Re, Im: Double;         { 8, 16 }
  end;
  PMutual = ^TMutual;

  TBranchStamp = packed record
    Size: LongWord;                 { 0 }
    Element: LongInt;               { 4 }
    Time, Step, PointStep: Double;  { 8, 16, 24 }
    Frequency: Double;              { 32 }
    V, I: Double;                   { 40, 48 }
    VNew, INew: Double;             { 56, 64 }
    FirstStep: Byte;                { 72 }
    BackwardEuler: Byte;            { 73 }
    Form: Byte;                     { 74 }
    Nonlinear: Byte;                { 75 }
    Limited: Byte;                  { 76 }
    Reactive: Byte;                 { 77 }
    Constant: Byte;                 { 78 }
    Pad0: Byte;                     { 79 }
    YRe, YIm: Double;               { 80, 88 }
    SrcRe, SrcIm: Double;           { 96, 104 }
    MutualCount: LongInt;           { 112: the terms the component has }
    MutualRoom: LongInt;            { 116: the terms the solver lent room for at Mutual }
    Mutual: PMutual;                { 120 }
    Code: SmallInt;                 { 128 }
    Pad2: array[0..5] of Byte;      { 130 }
    Breakpoint: Double;             { 136 }
    Circuit: QWord;                 { 144: the circuit's number, for what a component keeps }
  end;
  PBranchStamp = ^TBranchStamp;

{$if sizeof(TMutual) <> 24} {$error TMutual must be 24 bytes} {$endif}
{$if sizeof(TBranchStamp) <> 152} {$error TBranchStamp must be 152 bytes} {$endif}

const
  KNoComputation = 0;
  KStampFilled = 1;
  KStampRefused = 2;

{ The main window a refusal is reported to (PElectro). }
procedure SetHostWindow(Window: QWord);

{ InitParCompo of Kind: writes the element of host component K at ElementIndex^ with the
  next rank, or refuses (False, nothing written) with the reason sent to the host, naming
  the component and the value as the C++ libraries do. }
function InitParCompo(Kind: TKind; const LibraryFile: UnicodeString; K: Word; ElementIndex: PWord;
  Components, Elements, TabDll: PPointer; RankCounter: PWord): Boolean;

function CalCompo(Kind: TKind; Op: Word; Block, Stamp: Pointer; Branch: Word): Byte;

implementation

uses Windows, SysUtils, Math;

function MsvcrtExp(X: Double): Double; cdecl; external 'msvcrt.dll' name 'exp';
function MsvcrtLog(X: Double): Double; cdecl; external 'msvcrt.dll' name 'log';

const
  KTypes: array[TKind] of LongWord = ($2E800010, $2E800011, $2E800015);

  { Operations and answers of the solver contract. }
  KOpTransient = 1; KOpDc = 2; KOpAc = 3; KOpLimit = 4; KOpAccept = 5; KOpCommit = 6;
  KNorton = 0; KThevenin = 1;
  KParFromVm = 3; KNoUpdate = 4;
  KRankLimit = 65535;

  { Where the host record keeps a bench component's values (40 doubles in ADonDll) and
    the netlist's name of the element (ADonne slot 3). }
  KMain = 0; KHasIc = 1; KIc = 2;
  KDiodeIs = 0; KDiodeN = 1; KDiodeRs = 2;
  KElementNameSlot = 3;

  KTwoPiBits: QWord = $401921FB54442D18;        { 2·pi }
  KEBits: QWord = $4005BF0A8B145769;            { e }
  KSqrt2Bits: QWord = $3FF6A09E667F3BCD;        { sqrt(2) }
  KThermalVoltageBits: QWord = $3F9A7C55C97686ED;  { kT/q at 300.15 K }
  KGminBits: QWord = $3D719799812DEA11;         { 1e-12 S }

var
  HostWindow: QWord = 0;

function Bits(const B: QWord): Double; inline;
begin
  Result := PDouble(@B)^;
end;

procedure SetHostWindow(Window: QWord);
begin
  HostWindow := Window;
end;

type
  TValues = array[0..39] of Double;
  PValues = ^TValues;

function ValuesOf(C: PAComposant): PValues;
begin
  Result := PValues(@C^.ADonDll[0]);
end;

{ ---- Texts of a refusal ---- }

{ The value as the solver's number format writes it: telquard.dll's FloatToStrElc, found
  in the host's library table as the assembly finds it. }
function Num(TabDll: PPointer; V: Double): UnicodeString;
type
  TFloatToStrElc = procedure(Value: Double; Buffer: PWideChar; Capacity: LongInt);
var
  Entry: PTabLibDll;
  I: Int64;
  Fn: TFloatToStrElc;
  Buf: array[0..63] of WideChar;
begin
  Fn := nil;
  if TabDll <> nil then
    for I := 0 to HostCount(TabDll^) - 1 do
    begin
      Entry := HostAt(TabDll^, I, SizeOf(TTabLibDll));
      if Entry^.Handle = 0 then Break;
      if LowerCase(FieldText(@Entry^.Name[0], KNameUnits)) = 'telquard.dll' then
        Fn := TFloatToStrElc(GetProcAddress(HMODULE(Entry^.Handle), 'FloatToStrElc'));
    end;
  if not Assigned(Fn) then Exit(UnicodeString(FloatToStr(V)));
  FillChar(Buf, SizeOf(Buf), 0);
  Fn(V, @Buf[0], Length(Buf));
  Result := PWideChar(@Buf[0]);
end;

function DisplayName(C: PAComposant): UnicodeString;
begin
  Result := FieldText(@C^.ADonne[KElementNameSlot][0], KSlotUnits);
  if Result = '' then
    Result := FieldText(@C^.RTypCompo[0], KTypeNameUnits) + UnicodeString(IntToStr(C^.RangCompo));
end;

function IsFinite(V: Double): Boolean;
begin
  { exponent bits all ones: infinity or NaN }
  Result := (PQWord(@V)^ and $7FF0000000000000) <> $7FF0000000000000;
end;

{ Why the values of the host record cannot make an element of Kind; empty when they can. }
function InvalidValues(Kind: TKind; C: PAComposant; TabDll: PPointer): UnicodeString;
var
  V: PValues;
  Who: UnicodeString;

  function NotFinite(Count: Integer; const What: UnicodeString): UnicodeString;
  var
    I: Integer;
  begin
    for I := 0 to Count - 1 do
      if not IsFinite(V^[I]) then
        Exit(Who + What + ' ' + Num(TabDll, V^[I]) + ' is not a finite number');
    Result := '';
  end;

begin
  V := ValuesOf(C);
  Who := DisplayName(C) + ': ';
  case Kind of
    KResistor: Result := NotFinite(1, 'the resistance');
    KCapacitor:
      begin
        Result := NotFinite(1, 'the capacitance');
        if Result = '' then Result := NotFinite(3, 'the initial condition');
        if (Result = '') and (V^[KMain] < 0) then
          Result := Who + 'the capacitance ' + Num(TabDll, V^[KMain]) + ' F is negative';
      end;
    KDiode:
      begin
        Result := NotFinite(3, 'the model value');
        if (Result = '') and not (V^[KDiodeIs] > 0) then
          Result := Who + 'IS = ' + Num(TabDll, V^[KDiodeIs]) + ' A is not above 0';
        if (Result = '') and not (V^[KDiodeN] > 0) then
          Result := Who + 'N = ' + Num(TabDll, V^[KDiodeN]) + ' is not above 0';
        if (Result = '') and not (V^[KDiodeRs] >= 0) then
          Result := Who + 'RS = ' + Num(TabDll, V^[KDiodeRs]) + ' ohms is negative';
      end;
  end;
end;

{ Sends "0101;<library>;<text>" to the host's main window through the text exchange:
  a buffer lent (0x405), the text delivered (0x404), the buffer given back (0x406). }
procedure SendNotice(const LibraryFile, Text: UnicodeString);
const
  KLendBuffer = $405; KDeliverText = $404; KReturnBuffer = $406;
  KBufferBytes = 10000; KAnswerMs = 10000;
var
  Host: HWND;
  Buffer, Ignored: DWORD_PTR;
  Whole: UnicodeString;
  N: Integer;
begin
  Host := HWND(HostWindow);
  if (Host = 0) or not IsWindow(Host) then Exit;
  Buffer := 0;
  if (SendMessageTimeoutW(Host, KLendBuffer, KBufferBytes, 0, SMTO_NORMAL, KAnswerMs, @Buffer) = 0) or
     (Buffer = 0) then Exit;
  Whole := '0101;' + LibraryFile + ';' + Text;
  N := Length(Whole);
  if N > KBufferBytes div 2 - 1 then N := KBufferBytes div 2 - 1;
  if N > 0 then Move(Whole[1], PWideChar(Buffer)^, N * SizeOf(WideChar));
  PWideChar(Buffer)[N] := #0;
  SendMessageTimeoutW(Host, KDeliverText, WPARAM(Buffer), 0, SMTO_NORMAL, KAnswerMs, @Ignored);
  SendMessageTimeoutW(Host, KReturnBuffer, WPARAM(Buffer), 0, SMTO_NORMAL, KAnswerMs, @Ignored);
end;

{ ---- InitParCompo ---- }

function InitParCompo(Kind: TKind; const LibraryFile: UnicodeString; K: Word; ElementIndex: PWord;
  Components, Elements, TabDll: PPointer; RankCounter: PWord): Boolean;
var
  C: PAComposant;
  E: PRComposant;
  V: PValues;
  Why: UnicodeString;
begin
  Result := False;
  Why := '';
  C := nil;
  E := nil;
  if (ElementIndex = nil) or (RankCounter = nil) or (Components = nil) or (Elements = nil) then
    Why := 'InitParCompo: an argument is nil'
  else
  begin
    C := HostAt(Components^, K, SizeOf(TAComposant));
    if C = nil then
      Why := 'InitParCompo: component ' + UnicodeString(IntToStr(K)) + ' is outside the component array'
    else
    begin
      E := HostAt(Elements^, ElementIndex^, SizeOf(TRComposant));
      if E = nil then
        Why := DisplayName(C) + ': element index ' + UnicodeString(IntToStr(ElementIndex^)) +
          ' is outside the element list'
      else if RankCounter^ >= KRankLimit then
        Why := DisplayName(C) + ': no element rank is left (65535 in use)'
      else
        Why := InvalidValues(Kind, C, TabDll);
    end;
  end;
  if Why <> '' then
  begin
    SendNotice(LibraryFile, Why);
    Exit;
  end;
  RankCounter^ := RankCounter^ + 1;
  FillChar(E^, SizeOf(E^), 0);
  E^.AffiCompo := K;
  E^.RangCompo := RankCounter^;
  E^.Indice := -1;
  E^.RComposant := KTypes[Kind];
  E^.RNbBorn := 2;
  E^.RABorn[0] := 0;
  E^.RABorn[1] := 1;
  V := ValuesOf(C);
  case Kind of
    KResistor: E^.RDonne[0] := V^[KMain];
    KCapacitor:
      begin
        E^.RDonne[0] := V^[KMain];
        if V^[KHasIc] <> 0 then E^.RDonne[1] := 1.0 else E^.RDonne[1] := 0.0;
        E^.RDonne[2] := V^[KIc];
      end;
    KDiode:
      begin
        E^.RDonne[0] := V^[KDiodeIs];
        E^.RDonne[1] := V^[KDiodeN];
        E^.RDonne[2] := V^[KDiodeRs];
      end;
  end;
  Result := True;
end;

{ ---- CalCompo ---- }

{ Element Index of a block array of doubles (Par, Am), 0 outside it. }
function BlockGet(First: QWord; Index: Int64): Double;
var
  P: PDouble;
begin
  P := HostAt(Pointer(PtrUInt(First)), Index, SizeOf(Double));
  if P = nil then Result := 0 else Result := P^;
end;

procedure Norton(S: PBranchStamp; YRe, SrcRe: Double; YIm: Double = 0; SrcIm: Double = 0);
begin
  S^.Form := KNorton;
  S^.YRe := YRe;
  S^.YIm := YIm;
  S^.SrcRe := SrcRe;
  S^.SrcIm := SrcIm;
end;

procedure Thevenin(S: PBranchStamp; ZRe, SrcRe: Double);
begin
  S^.Form := KThevenin;
  S^.YRe := ZRe;
  S^.YIm := 0;
  S^.SrcRe := SrcRe;
  S^.SrcIm := 0;
end;

{ The update passes: the converged branch voltage becomes the history; the solver writes
  the converged current itself. }
function UpdateCode(Op: Word; S: PBranchStamp): Byte;
begin
  if Op = KOpAccept then S^.Code := KParFromVm else S^.Code := KNoUpdate;
  Result := KStampFilled;
end;

function Resistor(Op: Word; S: PBranchStamp; E: PRComposant): Byte;
var
  R: Double;
begin
  if (Op = KOpAccept) or (Op = KOpCommit) then Exit(UpdateCode(Op, S));
  if (Op <> KOpTransient) and (Op <> KOpDc) and (Op <> KOpAc) then Exit(KNoComputation);
  R := E^.RDonne[0];
  if R = 0 then Thevenin(S, 0, 0) else Norton(S, 1 / R, 0);
  if Op = KOpTransient then S^.Constant := 1 else S^.Constant := 0;
  Result := KStampFilled;
end;

function Capacitor(Op: Word; S: PBranchStamp; E: PRComposant; B: PBlockPar; N: Integer): Byte;
var
  Cap, H, V0, Vn, In0: Double;
begin
  if (Op = KOpAccept) or (Op = KOpCommit) then Exit(UpdateCode(Op, S));
  Cap := E^.RDonne[0];
  case Op of
    KOpTransient:
      begin
        H := S^.Step;
        if not (H > 0) then Exit(KStampRefused);
        S^.Reactive := 1;
        if (S^.FirstStep <> 0) or (S^.BackwardEuler <> 0) then
        begin
          { From rest plus IC=, and after a corner of a source: a backward-Euler step. }
          if (S^.FirstStep <> 0) and (E^.RDonne[1] <> 0) then V0 := E^.RDonne[2]
          else V0 := BlockGet(B^.Par, N);
          Norton(S, Cap / H, (-Cap) / H * V0);
        end
        else
        begin
          Vn := BlockGet(B^.Par, N);
          In0 := BlockGet(B^.Am, N);
          Norton(S, 2 * Cap / H, (-2.0) * Cap / H * Vn - In0);
        end;
        Result := KStampFilled;
      end;
    KOpDc:
      begin
        Norton(S, 0, 0);
        Result := KStampFilled;
      end;
    KOpAc:
      begin
        Norton(S, 0, 0, Bits(KTwoPiBits) * S^.Frequency * Cap, 0);
        Result := KStampFilled;
      end;
  else
    Result := KNoComputation;
  end;
end;

type
  TDiodePoint = record
    Id, Gd: Double;
  end;

{ The diode equation with GMIN at junction voltage Vj; beyond 80·vte the exponential is
  continued by its tangent, so that no iterate overflows. }
function DiodeAt(Vj, Is_, N: Double): TDiodePoint;
var
  Vte, X, Ex, Dex, Arg: Double;
begin
  Vte := N * Bits(KThermalVoltageBits);
  if Vj >= (-3.0) * Vte then
  begin
    X := Vj / Vte;
    if X > 80 then
    begin
      Ex := MsvcrtExp(80.0) * (1 + (X - 80));
      Dex := MsvcrtExp(80.0);
    end
    else
    begin
      Ex := MsvcrtExp(X);
      Dex := Ex;
    end;
    Result.Id := Is_ * (Ex - 1) + Bits(KGminBits) * Vj;
    Result.Gd := Is_ * Dex / Vte + Bits(KGminBits);
    Exit;
  end;
  Arg := 3 * Vte / (Vj * Bits(KEBits));
  Arg := Arg * Arg * Arg;
  Result.Id := (-Is_) * (1 + Arg) + Bits(KGminBits) * Vj;
  Result.Gd := Is_ * 3 * Arg / Vj + Bits(KGminBits);
end;

{ SPICE's junction-voltage limiting of a Newton step. }
function LimitJunction(VNew, VOld, Is_, N: Double; out Limited: Boolean): Double;
var
  Vte, Vcrit, Arg, FloorV: Double;
begin
  Vte := N * Bits(KThermalVoltageBits);
  Limited := False;
  if Abs(VNew - VOld) > 2 * Vte then
    Vcrit := Vte * MsvcrtLog(Vte / (Bits(KSqrt2Bits) * Is_))
  else
    Vcrit := Infinity;
  if VNew > Vcrit then
  begin
    Limited := True;
    if VOld > 0 then
    begin
      Arg := 1 + (VNew - VOld) / Vte;
      if Arg > 0 then Exit(VOld + Vte * MsvcrtLog(Arg));
      Exit(Vcrit);
    end;
    Exit(Vte * MsvcrtLog(VNew / Vte));
  end;
  if VNew < 0 then
  begin
    if VOld > 0 then FloorV := (-VOld) - 1 else FloorV := 2 * VOld - 1;
    if VNew < FloorV then
    begin
      Limited := True;
      Exit(FloorV);
    end;
  end;
  Result := VNew;
end;

function Diode(Op: Word; S: PBranchStamp; E: PRComposant): Byte;
var
  Is_, N, Rs, Vj, K, Id: Double;
  P: TDiodePoint;
  Limited: Boolean;
begin
  if (Op = KOpAccept) or (Op = KOpCommit) then Exit(UpdateCode(Op, S));
  Is_ := E^.RDonne[0];
  N := E^.RDonne[1];
  Rs := E^.RDonne[2];
  if not (Is_ > 0) or not (N > 0) or not (Rs >= 0) then Exit(KStampRefused);
  case Op of
    KOpTransient, KOpDc, KOpAc:
      begin
        { The junction linearised at the iterate, in series with RS, as one Norton branch. }
        Vj := S^.V - Rs * S^.I;
        P := DiodeAt(Vj, Is_, N);
        K := 1 + P.Gd * Rs;
        if Op = KOpAc then Norton(S, P.Gd / K, 0)
        else Norton(S, P.Gd / K, (P.Id - P.Gd * Vj) / K);
        S^.Nonlinear := 1;
        Result := KStampFilled;
      end;
    KOpLimit:
      begin
        Vj := LimitJunction(S^.VNew - Rs * S^.INew, S^.V - Rs * S^.I, Is_, N, Limited);
        Id := DiodeAt(Vj, Is_, N).Id;
        S^.VNew := Vj + Rs * Id;
        S^.INew := Id;
        if Limited then S^.Limited := 1 else S^.Limited := 0;
        Result := KStampFilled;
      end;
  else
    Result := KNoComputation;
  end;
end;

function CalCompo(Kind: TKind; Op: Word; Block, Stamp: Pointer; Branch: Word): Byte;
var
  B: PBlockPar;
  S: PBranchStamp;
  E: PRComposant;
begin
  B := Block;
  S := Stamp;
  if (B = nil) or (S = nil) or (S^.Size <> SizeOf(TBranchStamp)) then Exit(KStampRefused);
  E := HostAt(HostVarFirst(B^.PR), S^.Element, SizeOf(TRComposant));
  if (E = nil) or (E^.Indice <> SmallInt(Branch)) then Exit(KStampRefused);
  case Kind of
    KResistor: Result := Resistor(Op, S, E);
    KCapacitor: Result := Capacitor(Op, S, E, B, Branch);
    KDiode: Result := Diode(Op, S, E);
  else
    Result := KNoComputation;
  end;
end;

end.
