{ The host's shared records, declared field by field from their byte tables (offsets in
  the comments), and the host runtime's dynamic arrays: a variable holds nil or the address
  of element 0, the 64-bit element count sits 8 bytes before it and a 32-bit reference
  count 16 bytes before it. Free Pascal's own dynamic arrays keep High at -8 and a 64-bit
  reference count at -16, so the arrays that cross the boundary are built and read here by
  hand, never as Pascal dynamic arrays. }
unit HostRecords;

{$mode delphi}

interface

type
  UTF16Unit = WideChar;

  { 12 bytes: one terminal of a component or one end of an element. }
  TTerminal = packed record
    X: Word;               { 0 }
    Y: Word;               { 2 }
    LinkId: LongWord;      { 4: RComposant of the other side, 0 = not connected }
    LinkRank: Word;        { 8: its RangCompo }
    LinkTerminal: Byte;    { 10: its terminal (or end) }
    Flag: Byte;            { 11 }
  end;

  { 64 bytes: one entry of TabDll. }
  TTabLibDll = packed record
    Name: array[0..16] of UTF16Unit;  { 0: file name, 17 units }
    Pad0: array[0..5] of Byte;        { 34 }
    Handle: QWord;                    { 40: 0 ends the used entries }
    Composant: LongWord;              { 48 }
    Operat: Word;                     { 52: bit value 8 = owns a parameter block }
    RangCp: Word;                     { 54 }
    Divers: Byte;                     { 56 }
    Activate: Byte;                   { 57 }
    NbrMaxCompo: Word;                { 58 }
    NbrCompo: Word;                   { 60 }
    Pad1: array[0..1] of Byte;        { 62 }
  end;
  PTabLibDll = ^TTabLibDll;

  TDataSlot = array[0..15] of UTF16Unit;

  { 6680 bytes: one placed component. }
  TAComposant = packed record
    RComposant: LongWord;                  { 0 }
    RNumCompo: Word;                       { 4 }
    RTypCompo: array[0..9] of UTF16Unit;   { 6 }
    Pad0: array[0..1] of Byte;             { 26 }
    RX: LongInt;                           { 28 }
    RY: LongInt;                           { 32 }
    BX: Word;                              { 36 }
    BY: Word;                              { 38 }
    PageCompo: Word;                       { 40 }
    Rien3: Word;                           { 42 }
    RangCompo: Word;                       { 44 }
    RotationA: SmallInt;                   { 46 }
    RInterdit: Word;                       { 48 }
    RNbBorn: Word;                         { 50 }
    RBorne: array[0..60] of TTerminal;     { 52 }
    RBornS: array[0..4879] of Byte;        { 784 }
    Rien2: SmallInt;                       { 5664 }
    ADonne: array[0..19] of TDataSlot;     { 5666 }
    Pad1: array[0..5] of Byte;             { 6306 }
    ADonDll: array[0..319] of Byte;        { 6312: the bench keeps 40 doubles of values here }
    RInvers: SmallInt;                     { 6632 }
    PosText: Byte;                         { 6634 }
    TempTag: Byte;                         { 6635 }
    Pad2: array[0..3] of Byte;             { 6636 }
    RPtrCompo: QWord;                      { 6640 }
    TypeEnvCtrl: Double;                   { 6648 }
    TypeRecCtrl: Double;                   { 6656 }
    LgPtr: Word;                           { 6664 }
    RLgPtr: Word;                          { 6666 }
    Pad3: array[0..3] of Byte;             { 6668 }
    RPtr: QWord;                           { 6672 }
  end;
  PAComposant = ^TAComposant;

  { 152 bytes: one element of the assembled circuit. }
  TRComposant = packed record
    RComposant: LongWord;                  { 0 }
    RNumCompo: Word;                       { 4 }
    Pad0: array[0..1] of Byte;             { 6 }
    AffiCompo: LongInt;                    { 8 }
    LienCompo: LongInt;                    { 12 }
    RangCompo: Word;                       { 16 }
    RNbBorn: Word;                         { 18 }
    RBorne: array[0..1] of TTerminal;      { 20 }
    RABorn: array[0..1] of SmallInt;       { 44 }
    Sens: ShortInt;                        { 48 }
    Rien1: array[0..2] of Byte;            { 49 }
    Rien2: LongInt;                        { 52 }
    Indice: SmallInt;                      { 56 }
    Rien3: array[0..13] of Byte;           { 58 }
    RDonne: array[0..9] of Double;         { 72 }
  end;
  PRComposant = ^TRComposant;

  { 128 bytes: node record of one element. }
  TGest = packed record
    Circuit: LongInt;                      { 0 }
    Sommet: array[0..60] of Word;          { 4 }
    ZeroPot: ByteBool;                     { 126 }
    Pad0: Byte;                            { 127 }
  end;
  PGest = ^TGest;

  { 192 bytes: the parameter block an engine hands to the solver and the components. }
  TBlockPar = packed record
    Ni: LongInt;                           { 0 }
    j: LongInt;                            { 4 }
    l: LongInt;                            { 8 }
    JNbrComposant: Word;                   { 12 }
    Pad0: array[0..1] of Byte;             { 14 }
    iB: LongInt;                           { 16 }
    Pad1: array[0..3] of Byte;             { 20 }
    T: Double;                             { 24 }
    Auto: ByteBool;                        { 32 }
    Preci: ByteBool;                       { 33 }
    Err: ByteBool;                         { 34 }
    Pad2: array[0..4] of Byte;             { 35 }
    VPci: Double;                          { 40 }
    Dxt: Double;                           { 48 }
    VTa: Double;                           { 56 }
    NumLg: Word;                           { 64 }
    Pad3: array[0..5] of Byte;             { 66 }
    Pa: QWord;                             { 72: address of the component-array variable }
    PR: QWord;                             { 80: address of the element-list variable }
    A: QWord;                              { 88 }
    C: QWord;                              { 96 }
    Par: QWord;                            { 104: element 0 of a dynamic array of doubles }
    Par2: QWord;                           { 112 }
    Vm: QWord;                             { 120 }
    Vj: QWord;                             { 128 }
    Am: QWord;                             { 136 }
    Aj: QWord;                             { 144 }
    PD: QWord;                             { 152: address of the TabDll variable }
    Parms: QWord;                          { 160: address of the parameter-vector variable }
    TAdr: QWord;                           { 168 }
    Gest: QWord;                           { 176 }
    Termine: QWord;                        { 184 }
  end;
  PBlockPar = ^TBlockPar;

{$if sizeof(TTerminal) <> 12} {$error TTerminal must be 12 bytes} {$endif}
{$if sizeof(TTabLibDll) <> 64} {$error TTabLibDll must be 64 bytes} {$endif}
{$if sizeof(TAComposant) <> 6680} {$error TAComposant must be 6680 bytes} {$endif}
{$if sizeof(TRComposant) <> 152} {$error TRComposant must be 152 bytes} {$endif}
{$if sizeof(TGest) <> 128} {$error TGest must be 128 bytes} {$endif}
{$if sizeof(TBlockPar) <> 192} {$error TBlockPar must be 192 bytes} {$endif}

const
  KMeterElementId = $2E808424;   { the meter's element and the ground reference }
  KOwnsParameterBlock = 8;       { Operat bit }
  KDependentLink = 999999;       { LienCompo of an element whose partner is named in slot 1 }
  KNameUnits = 17;
  KTypeNameUnits = 10;
  KSlotUnits = 16;

{ Host dynamic arrays. A variable is a Pointer (nil or element 0). }
function HostCount(First: Pointer): Int64;
{ Element Index of the array at First, or nil when Index is outside 0 .. count - 1. }
function HostAt(First: Pointer; Index: Int64; ElementSize: SizeInt): Pointer;
{ The array at the address of a variable (as the block and the exports pass them). }
function HostVarFirst(VarAddress: QWord): Pointer;
{ A zero-filled array of Count elements in the host's layout (reference count 1), or nil
  when it cannot be allocated; freed with HostFree. }
function HostNew(Count: Int64; ElementSize: SizeInt): Pointer;
procedure HostFree(var First: Pointer);

{ The text of a fixed-length field: up to its first 0 unit or its end. }
function FieldText(Field: PWideChar; Units: Integer): UnicodeString;
procedure SetFieldText(Field: PWideChar; Units: Integer; const Text: UnicodeString);

{ The layout of every record against its byte table, at run time: the offsets that the
  size checks above cannot see. Empty when all hold, else the first field that does not. }
function LayoutMismatch: string;

implementation

uses SysUtils;

function HostCount(First: Pointer): Int64;
begin
  if First = nil then Exit(0);
  Result := PInt64(PByte(First) - 8)^;
  if Result < 0 then Result := 0;
end;

function HostAt(First: Pointer; Index: Int64; ElementSize: SizeInt): Pointer;
begin
  if (Index < 0) or (Index >= HostCount(First)) then Exit(nil);
  Result := PByte(First) + Index * ElementSize;
end;

function HostVarFirst(VarAddress: QWord): Pointer;
begin
  if VarAddress = 0 then Exit(nil);
  Result := PPointer(PtrUInt(VarAddress))^;
end;

function HostNew(Count: Int64; ElementSize: SizeInt): Pointer;
var
  Block: PByte;
  Bytes: Int64;
begin
  Result := nil;
  if (Count <= 0) or (Count > High(SizeInt) div (2 * ElementSize)) then Exit;
  Bytes := 16 + Count * ElementSize;
  Block := AllocMem(Bytes);
  if Block = nil then Exit;
  PLongInt(Block)^ := 1;          { -16: reference count }
  PInt64(Block + 8)^ := Count;    { -8: element count }
  Result := Block + 16;
end;

procedure HostFree(var First: Pointer);
begin
  if First <> nil then FreeMem(PByte(First) - 16);
  First := nil;
end;

function FieldText(Field: PWideChar; Units: Integer): UnicodeString;
var
  N: Integer;
begin
  N := 0;
  while (N < Units) and (Field[N] <> #0) do Inc(N);
  SetLength(Result, N);
  if N > 0 then Move(Field^, Result[1], N * SizeOf(WideChar));
end;

procedure SetFieldText(Field: PWideChar; Units: Integer; const Text: UnicodeString);
var
  I: Integer;
begin
  for I := 0 to Units - 1 do
    if I < Length(Text) then Field[I] := Text[I + 1] else Field[I] := #0;
end;

function LayoutMismatch: string;
  procedure Check(const What: string; Got, Want: PtrUInt);
  begin
    if (Result = '') and (Got <> Want) then
      Result := What + ' at offset ' + IntToStr(Got) + ' instead of ' + IntToStr(Want);
  end;
var
  L: TTabLibDll;
  C: TAComposant;
  E: TRComposant;
  G: TGest;
  B: TBlockPar;
begin
  Result := '';
  Check('TabLibDll.Handle', PtrUInt(@L.Handle) - PtrUInt(@L), 40);
  Check('TabLibDll.Divers', PtrUInt(@L.Divers) - PtrUInt(@L), 56);
  Check('AComposant.RangCompo', PtrUInt(@C.RangCompo) - PtrUInt(@C), 44);
  Check('AComposant.RBorne', PtrUInt(@C.RBorne) - PtrUInt(@C), 52);
  Check('AComposant.RBornS', PtrUInt(@C.RBornS) - PtrUInt(@C), 784);
  Check('AComposant.ADonne', PtrUInt(@C.ADonne) - PtrUInt(@C), 5666);
  Check('AComposant.ADonDll', PtrUInt(@C.ADonDll) - PtrUInt(@C), 6312);
  Check('AComposant.RPtrCompo', PtrUInt(@C.RPtrCompo) - PtrUInt(@C), 6640);
  Check('AComposant.RPtr', PtrUInt(@C.RPtr) - PtrUInt(@C), 6672);
  Check('RComposant.RBorne', PtrUInt(@E.RBorne) - PtrUInt(@E), 20);
  Check('RComposant.RABorn', PtrUInt(@E.RABorn) - PtrUInt(@E), 44);
  Check('RComposant.Indice', PtrUInt(@E.Indice) - PtrUInt(@E), 56);
  Check('RComposant.RDonne', PtrUInt(@E.RDonne) - PtrUInt(@E), 72);
  Check('TGest.ZeroPot', PtrUInt(@G.ZeroPot) - PtrUInt(@G), 126);
  Check('TBlockPar.T', PtrUInt(@B.T) - PtrUInt(@B), 24);
  Check('TBlockPar.VPci', PtrUInt(@B.VPci) - PtrUInt(@B), 40);
  Check('TBlockPar.NumLg', PtrUInt(@B.NumLg) - PtrUInt(@B), 64);
  Check('TBlockPar.Pa', PtrUInt(@B.Pa) - PtrUInt(@B), 72);
  Check('TBlockPar.Par', PtrUInt(@B.Par) - PtrUInt(@B), 104);
  Check('TBlockPar.PD', PtrUInt(@B.PD) - PtrUInt(@B), 152);
  Check('TBlockPar.Termine', PtrUInt(@B.Termine) - PtrUInt(@B), 184);
end;

end.
