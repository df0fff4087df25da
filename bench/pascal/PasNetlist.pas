{ The Pascal host's own reader of the bench's SPICE subset, as far as the examples use it:
  R, C and L (with IC=), V and I sources (DC, AC mag [phase], SIN(...), PULSE(...)), D with
  .model NAME D(IS= N= RS=), a meter VINS<rank> a b 0, node 0 (or gnd) as ground, *
  comments, ; to the end of a line, + continuations, .tran, .ac and .end (the analysis
  cards are read past: the run's settings come from the command line). The circuit becomes
  the host's component array as kvhost builds it, component for component and link for
  link, so that both hosts hand the library the same records. Numbers are read by msvcrt's
  strtod, which reads them as kvhost's reader does, to the bit. }
unit PasNetlist;

{$mode delphi}
{$pointermath on}

interface

uses HostRecords;

type
  TElementKind = (EkResistor, EkCapacitor, EkInductor, EkVoltage, EkCurrent, EkDiode, EkMeter);

  TElement = record
    Kind: TElementKind;
    Name: string;
    Nodes: array[0..1] of string;
    Value: Double;
    HasIc: Boolean;
    Ic: Double;
    Dc, AcMag, AcPhase: Double;
    Wave: Integer;                    { 0 DC, 1 SIN, 2 PULSE }
    WaveParams: array[0..6] of Double;
    WaveParamCount: Integer;
    Model: string;
    MeterRank: Integer;
  end;

  TDiodeModel = record
    Name: string;
    Is_, N, Rs: Double;
  end;

  TCircuit = record
    Elements: array of TElement;
    Models: array of TDiodeModel;
    Components: Pointer;             { host dynamic array of TAComposant }
    Meters: array of Integer;        { component indexes of the meters, in file order }
  end;

{ Reads the netlist file and builds the host's component array; False with Error. }
function ReadCircuit(const FileName: string; out Circuit: TCircuit; out Error: string): Boolean;

{ The host's name of a component: type name and rank ("Ins1"). }
function HostName(C: PAComposant): string;

{ A number as kvhost's reader takes it: digits, an optional exponent, then letters (a
  scale suffix such as k, meg, u, then unit letters). }
function SpiceValue(const Token: string; out V: Double): Boolean;

{ msvcrt's strtod of the whole text; False when anything is left over. }
function StrToDouble(const S: string; out V: Double): Boolean;

implementation

uses SysUtils, Classes;

function CStrtod(S: PAnsiChar; EndP: PPAnsiChar): Double; cdecl; external 'msvcrt.dll' name 'strtod';

const
  KTypeIds: array[TElementKind] of LongWord = ($2E800010, $2E800011, $2E800012, $2E800013, $2E800014,
    $2E800015, KMeterElementId);
  KTypeNames: array[TElementKind] of string = ('R', 'C', 'L', 'V', 'I', 'D', 'Ins');
  KGroundType = $2E800001;
  { Where the bench keeps a component's values (ADonDll as 40 doubles) and names. }
  KHasIc = 1; KIc = 2; KAcMag = 1; KAcPhase = 2; KWave = 3; KWaveParams = 4; KWaveParamCount = 15;
  KElementSlot = 3; KFirstNodeSlot = 4;

function StrToDouble(const S: string; out V: Double): Boolean;
var
  A: AnsiString;
  EndP: PAnsiChar;
begin
  A := AnsiString(S);
  if A = '' then Exit(False);
  V := CStrtod(PAnsiChar(A), @EndP);
  Result := EndP = PAnsiChar(A) + Length(A);
end;

function Scale(const Rest: string; out V: Double): Boolean;
var
  R: string;
begin
  R := LowerCase(Rest);
  if Copy(R, 1, 3) = 'meg' then Exit(StrToDouble('1e6', V));
  if Copy(R, 1, 3) = 'mil' then Exit(StrToDouble('25.4e-6', V));
  V := 1;
  if R = '' then Exit(True);
  case R[1] of
    'f': Result := StrToDouble('1e-15', V);
    'p': Result := StrToDouble('1e-12', V);
    'n': Result := StrToDouble('1e-9', V);
    'u': Result := StrToDouble('1e-6', V);
    'm': Result := StrToDouble('1e-3', V);
    'k': Result := StrToDouble('1e3', V);
    'g': Result := StrToDouble('1e9', V);
    't': Result := StrToDouble('1e12', V);
  else
    Result := True;
  end;
end;

function IsDigit(C: Char): Boolean; inline;
begin
  Result := (C >= '0') and (C <= '9');
end;

function SpiceValue(const Token: string; out V: Double): Boolean;
var
  I, J, N, Digits: Integer;
  Number: Double;
  S: Double;
begin
  Result := False;
  N := Length(Token);
  I := 1;
  if (I <= N) and (Token[I] in ['+', '-']) then Inc(I);
  Digits := 0;
  while (I <= N) and IsDigit(Token[I]) do begin Inc(I); Inc(Digits); end;
  if (I <= N) and (Token[I] = '.') then
  begin
    Inc(I);
    while (I <= N) and IsDigit(Token[I]) do begin Inc(I); Inc(Digits); end;
  end;
  if Digits = 0 then Exit;
  if (I <= N) and (Token[I] in ['e', 'E']) then
  begin
    J := I + 1;
    if (J <= N) and (Token[J] in ['+', '-']) then Inc(J);
    if (J <= N) and IsDigit(Token[J]) then
    begin
      while (J <= N) and IsDigit(Token[J]) do Inc(J);
      I := J;
    end;
  end;
  for J := I to N do
    if not (Token[J] in ['a'..'z', 'A'..'Z']) then Exit;
  if not StrToDouble(Copy(Token, 1, I - 1), Number) or not Scale(Copy(Token, I, MaxInt), S) then Exit;
  V := Number * S;
  Result := (PQWord(@V)^ and $7FF0000000000000) <> $7FF0000000000000;
end;

function HostName(C: PAComposant): string;
begin
  Result := string(FieldText(@C^.RTypCompo[0], KTypeNameUnits)) + IntToStr(C^.RangCompo);
end;

{ ---- Cards ---- }

function Tokenize(const S: string): TStringList;
var
  Cur: string;
  C: Char;
  procedure Flush;
  begin
    if Cur <> '' then Result.Add(Cur);
    Cur := '';
  end;
begin
  Result := TStringList.Create;
  Cur := '';
  for C in S do
    if C in [' ', #9, #13, #12, #11, '(', ')', ','] then Flush
    else if C = '=' then begin Flush; Result.Add('='); end
    else Cur := Cur + C;
  Flush;
end;

type
  TCardReader = class
    Line: Integer;
    Tok: TStringList;
    Error: string;
    function Fail(const What: string): Boolean;
    function Value(I: Integer; const Who, What: string; out V: Double): Boolean;
    function IsNumber(I: Integer): Boolean;
    function LowerAt(I: Integer): string;
  end;

function TCardReader.Fail(const What: string): Boolean;
begin
  Error := 'line ' + IntToStr(Line) + ': ' + What;
  Result := False;
end;

function TCardReader.Value(I: Integer; const Who, What: string; out V: Double): Boolean;
begin
  V := 0;
  if I >= Tok.Count then Exit(Fail(Who + ': missing ' + What));
  if not SpiceValue(Tok[I], V) then Exit(Fail(Who + ': bad value ''' + Tok[I] + ''' for ' + What));
  Result := True;
end;

function TCardReader.IsNumber(I: Integer): Boolean;
var
  D: Double;
begin
  Result := (I < Tok.Count) and SpiceValue(Tok[I], D);
end;

function TCardReader.LowerAt(I: Integer): string;
begin
  Result := LowerCase(Tok[I]);
end;

function TwoNodes(P: TCardReader; var E: TElement): Boolean;
var
  I: Integer;
  Node: string;
begin
  if P.Tok.Count < 3 then Exit(P.Fail(E.Name + ': missing node'));
  for I := 1 to 2 do
  begin
    if P.Tok[I] = '=' then Exit(P.Fail(E.Name + ': missing node'));
    Node := P.LowerAt(I);
    if Node = 'gnd' then Node := '0';
    E.Nodes[I - 1] := Node;
  end;
  Result := True;
end;

function Passive(P: TCardReader; var E: TElement): Boolean;
var
  I: Integer;
begin
  if not TwoNodes(P, E) or not P.Value(3, E.Name, 'value', E.Value) then Exit(False);
  I := 4;
  if (E.Kind <> EkResistor) and (I < P.Tok.Count) and (P.LowerAt(I) = 'ic') then
  begin
    if (I + 1 >= P.Tok.Count) or (P.Tok[I + 1] <> '=') then Exit(P.Fail(E.Name + ': IC needs ''='' and a value'));
    if not P.Value(I + 2, E.Name, 'IC', E.Ic) then Exit(False);
    E.HasIc := True;
    Inc(I, 3);
  end;
  if I < P.Tok.Count then Exit(P.Fail(E.Name + ': unexpected ''' + P.Tok[I] + ''''));
  Result := True;
end;

function Source(P: TCardReader; var E: TElement): Boolean;
var
  I, Most: Integer;
  T: string;
begin
  if not TwoNodes(P, E) then Exit(False);
  I := 3;
  while I < P.Tok.Count do
  begin
    T := P.LowerAt(I);
    if T = 'dc' then
    begin
      if not P.Value(I + 1, E.Name, 'DC', E.Dc) then Exit(False);
      Inc(I, 2);
    end
    else if T = 'ac' then
    begin
      E.AcMag := 1.0;
      Inc(I);
      if P.IsNumber(I) then begin P.Value(I, E.Name, 'AC', E.AcMag); Inc(I); end;
      if P.IsNumber(I) then begin P.Value(I, E.Name, 'AC phase', E.AcPhase); Inc(I); end;
    end
    else if (T = 'sin') or (T = 'pulse') then
    begin
      if E.Wave <> 0 then Exit(P.Fail(E.Name + ': more than one waveform'));
      if T = 'sin' then begin E.Wave := 1; Most := 6; end else begin E.Wave := 2; Most := 7; end;
      Inc(I);
      while P.IsNumber(I) do
      begin
        if E.WaveParamCount = Most then Exit(P.Fail(E.Name + ': too many waveform values'));
        P.Value(I, E.Name, T, E.WaveParams[E.WaveParamCount]);
        Inc(E.WaveParamCount);
        Inc(I);
      end;
      if E.WaveParamCount < 2 then Exit(P.Fail(E.Name + ': the waveform needs at least 2 values'));
    end
    else if (I = 3) and P.IsNumber(I) then
    begin
      P.Value(I, E.Name, 'DC', E.Dc);
      Inc(I);
    end
    else
      Exit(P.Fail(E.Name + ': unexpected ''' + P.Tok[I] + ''''));
  end;
  Result := True;
end;

function MeterRank(P: TCardReader; var E: TElement): Boolean;
var
  N: string;
  I: Integer;
  Rank: Int64;
begin
  Result := True;
  N := LowerCase(E.Name);
  if (Length(N) <= 4) or (Copy(N, 1, 4) <> 'vins') then Exit;
  Rank := 0;
  for I := 5 to Length(N) do
  begin
    if not IsDigit(N[I]) then Exit;
    if Rank <= 65535 then Rank := Rank * 10 + Ord(N[I]) - Ord('0');
  end;
  if Rank > 65535 then Exit(P.Fail(E.Name + ': meter rank does not fit 16 bits'));
  if (E.Dc <> 0) or (E.AcMag <> 0) or (E.Wave <> 0) then
    Exit(P.Fail(E.Name + ': a meter must be a zero-volt source'));
  E.Kind := EkMeter;
  E.MeterRank := Rank;
end;

function Model(P: TCardReader; var C: TCircuit): Boolean;
var
  M: TDiodeModel;
  I: Integer;
  Key: string;
  Target: PDouble;
begin
  if (P.Tok.Count < 3) or (P.LowerAt(2) <> 'd') then Exit(P.Fail('.model: only D(IS= N= RS=) models are read'));
  M.Name := P.LowerAt(1);
  StrToDouble('1e-14', M.Is_);   { ngspice's defaults }
  M.N := 1;
  M.Rs := 0;
  I := 3;
  while I < P.Tok.Count do
  begin
    Key := P.LowerAt(I);
    if (I + 1 >= P.Tok.Count) or (P.Tok[I + 1] <> '=') then Exit(P.Fail('.model ' + P.Tok[1] + ': expected NAME=value'));
    if Key = 'is' then Target := @M.Is_
    else if Key = 'n' then Target := @M.N
    else if Key = 'rs' then Target := @M.Rs
    else Exit(P.Fail('.model ' + P.Tok[1] + ': unsupported diode parameter ''' + P.Tok[I] + ''''));
    if not P.Value(I + 2, '.model ' + P.Tok[1], P.Tok[I], Target^) then Exit(False);
    Inc(I, 3);
  end;
  SetLength(C.Models, Length(C.Models) + 1);
  C.Models[High(C.Models)] := M;
  Result := True;
end;

function Element(P: TCardReader; var C: TCircuit): Boolean;
var
  E: TElement;
begin
  FillChar(E, SizeOf(E), 0);
  Initialize(E);
  E.Name := P.Tok[0];
  case LowerCase(E.Name)[1] of
    'r': begin E.Kind := EkResistor; Result := Passive(P, E); end;
    'c': begin E.Kind := EkCapacitor; Result := Passive(P, E); end;
    'l': begin E.Kind := EkInductor; Result := Passive(P, E); end;
    'v': begin E.Kind := EkVoltage; Result := Source(P, E) and MeterRank(P, E); end;
    'i': begin E.Kind := EkCurrent; Result := Source(P, E); end;
    'd':
      begin
        E.Kind := EkDiode;
        Result := TwoNodes(P, E);
        if Result and (P.Tok.Count <> 4) then Result := P.Fail(E.Name + ': needs nodes and a model name');
        if Result then E.Model := P.LowerAt(3);
      end;
  else
    Result := P.Fail('element ''' + E.Name + ''' is not read by this host');
  end;
  if not Result then Exit;
  SetLength(C.Elements, Length(C.Elements) + 1);
  C.Elements[High(C.Elements)] := E;
end;

function ReadCards(const FileName: string; var C: TCircuit; out Error: string): Boolean;
var
  Lines, Cards, Tok: TStringList;
  I, Semi: Integer;
  Raw, Head: string;
  P: TCardReader;
  Bytes: TStringList;
begin
  Result := False;
  Error := '';
  Lines := TStringList.Create;
  Cards := TStringList.Create;
  Bytes := TStringList.Create;
  try
    try
      Bytes.LoadFromFile(FileName);
    except
      on Ex: Exception do begin Error := 'cannot read ' + FileName + ': ' + Ex.Message; Exit; end;
    end;
    { TStringList splits at LF, CR LF and CR alike. }
    Lines.Text := Bytes.Text;
    for I := 1 to Lines.Count - 1 do     { line 1 is the title }
    begin
      Raw := Lines[I];
      Semi := Pos(';', Raw);
      if Semi > 0 then Raw := Copy(Raw, 1, Semi - 1);
      Raw := Trim(Raw);
      if (Raw = '') or (Raw[1] = '*') then Continue;
      if Raw[1] = '+' then
      begin
        if Cards.Count = 0 then begin Error := 'line ' + IntToStr(I + 1) + ': continuation without a card'; Exit; end;
        Cards[Cards.Count - 1] := Cards[Cards.Count - 1] + ' ' + Copy(Raw, 2, MaxInt);
        Continue;
      end;
      if (LowerCase(Copy(Raw, 1, 4)) = '.end') and ((Length(Raw) = 4) or (Raw[5] in [' ', #9])) then Break;
      Cards.AddObject(Raw, TObject(PtrInt(I + 1)));
    end;
    for I := 0 to Cards.Count - 1 do
    begin
      Tok := Tokenize(Cards[I]);
      P := TCardReader.Create;
      try
        P.Tok := Tok;
        P.Line := PtrInt(Cards.Objects[I]);
        if Tok.Count = 0 then Continue;
        Head := LowerCase(Tok[0]);
        if Head[1] <> '.' then Result := Element(P, C)
        else if Head = '.model' then Result := Model(P, C)
        else Result := (Head = '.tran') or (Head = '.ac') or P.Fail('unsupported control card ''' + Tok[0] + '''');
        if not Result then begin Error := P.Error; Exit; end;
      finally
        P.Free;
        Tok.Free;
      end;
    end;
    Result := True;
  finally
    Lines.Free;
    Cards.Free;
    Bytes.Free;
  end;
end;

{ ---- The host's component array ---- }

procedure SetGeometry(C: PAComposant; Terminals: Integer);
begin
  C^.BX := 16;
  C^.BY := 16;
  C^.RNbBorn := Terminals;
  C^.RInterdit := 128;
  C^.RBorne[0].X := 8;
  C^.RBorne[0].Y := 0;
  if Terminals > 1 then
  begin
    C^.RBorne[1].X := 8;
    C^.RBorne[1].Y := 15;
  end;
end;

procedure WriteValues(const E: TElement; const Circuit: TCircuit; C: PAComposant);
var
  V: PDouble;
  I: Integer;
begin
  V := PDouble(@C^.ADonDll[0]);
  case E.Kind of
    EkResistor: V[0] := E.Value;
    EkCapacitor, EkInductor:
      begin
        V[0] := E.Value;
        if E.HasIc then V[KHasIc] := 1.0 else V[KHasIc] := 0.0;
        V[KIc] := E.Ic;
      end;
    EkVoltage, EkCurrent:
      begin
        V[0] := E.Dc;
        V[KAcMag] := E.AcMag;
        V[KAcPhase] := E.AcPhase;
        V[KWave] := E.Wave;
        for I := 0 to E.WaveParamCount - 1 do V[KWaveParams + I] := E.WaveParams[I];
        V[KWaveParamCount] := E.WaveParamCount;
      end;
    EkDiode:
      for I := 0 to High(Circuit.Models) do
        if Circuit.Models[I].Name = E.Model then
        begin
          V[0] := Circuit.Models[I].Is_;
          V[1] := Circuit.Models[I].N;
          V[2] := Circuit.Models[I].Rs;
        end;
  end;
end;

function TrailingNumber(const Name: string): Integer;
var
  I: Integer;
begin
  I := Length(Name);
  while (I > 0) and IsDigit(Name[I]) do Dec(I);
  if (I = Length(Name)) or (Length(Name) - I > 5) then Exit(-1);
  Result := StrToInt(Copy(Name, I + 1, MaxInt));
  if Result > 65535 then Result := -1;
end;

function Build(var Circuit: TCircuit; out Error: string): Boolean;
var
  NeedGround: Boolean;
  Count, I, J, T, Ground, Want, R: Integer;
  All: PAComposant;
  Used: TStringList;            { "type:rank" taken }
  Ranks: array of Integer;
  NodeNames: TStringList;       { node → list of "component:terminal" }
  OnNode: TStringList;
  Key: string;

  function Taken(Id: LongWord; Rank: Integer): Boolean;
  begin
    Result := Used.IndexOf(IntToStr(Id) + ':' + IntToStr(Rank)) >= 0;
  end;

  procedure Take(Id: LongWord; Rank: Integer);
  begin
    Used.Add(IntToStr(Id) + ':' + IntToStr(Rank));
  end;

  procedure Link(From, Terminal, To_, ToTerminal: Integer);
  begin
    All[From].RBorne[Terminal].LinkId := All[To_].RComposant;
    All[From].RBorne[Terminal].LinkRank := All[To_].RangCompo;
    All[From].RBorne[Terminal].LinkTerminal := ToTerminal;
  end;

begin
  Result := False;
  NeedGround := False;
  for I := 0 to High(Circuit.Elements) do
    for T := 0 to 1 do
      NeedGround := NeedGround or (Circuit.Elements[I].Nodes[T] = '0');
  Count := Length(Circuit.Elements);
  if NeedGround then Inc(Count);
  Circuit.Components := HostNew(Count, SizeOf(TAComposant));
  if Circuit.Components = nil then begin Error := 'out of memory for the component array'; Exit; end;
  All := Circuit.Components;
  Used := TStringList.Create;
  NodeNames := TStringList.Create;
  try
    { Ranks: the number at the end of the name where it is free for its type, else the
      smallest free one. }
    SetLength(Ranks, Length(Circuit.Elements));
    for I := 0 to High(Circuit.Elements) do
    begin
      Ranks[I] := -1;
      if Circuit.Elements[I].Kind = EkMeter then Want := Circuit.Elements[I].MeterRank
      else Want := TrailingNumber(Circuit.Elements[I].Name);
      if Want < 0 then Continue;
      if not Taken(KTypeIds[Circuit.Elements[I].Kind], Want) then
      begin
        Take(KTypeIds[Circuit.Elements[I].Kind], Want);
        Ranks[I] := Want;
      end
      else if Circuit.Elements[I].Kind = EkMeter then
      begin
        Error := Circuit.Elements[I].Name + ': meter rank ' + IntToStr(Want) + ' is already used';
        Exit;
      end;
    end;
    for I := 0 to High(Circuit.Elements) do
      if Ranks[I] < 0 then
      begin
        R := 1;
        while (R <= 65535) and Taken(KTypeIds[Circuit.Elements[I].Kind], R) do Inc(R);
        if R > 65535 then begin Error := Circuit.Elements[I].Name + ': no free rank left'; Exit; end;
        Take(KTypeIds[Circuit.Elements[I].Kind], R);
        Ranks[I] := R;
      end;

    for I := 0 to High(Circuit.Elements) do
    begin
      All[I].RComposant := KTypeIds[Circuit.Elements[I].Kind];
      SetFieldText(@All[I].RTypCompo[0], KTypeNameUnits, UnicodeString(KTypeNames[Circuit.Elements[I].Kind]));
      All[I].RangCompo := Ranks[I];
      All[I].RX := 40 * (I mod 16);
      All[I].RY := 40 * (I div 16);
      SetGeometry(@All[I], 2);
      WriteValues(Circuit.Elements[I], Circuit, @All[I]);
      SetFieldText(@All[I].ADonne[KElementSlot][0], KSlotUnits, UnicodeString(Circuit.Elements[I].Name));
      for T := 0 to 1 do
        SetFieldText(@All[I].ADonne[KFirstNodeSlot + T][0], KSlotUnits, UnicodeString(Circuit.Elements[I].Nodes[T]));
      if Circuit.Elements[I].Kind = EkMeter then
      begin
        SetLength(Circuit.Meters, Length(Circuit.Meters) + 1);
        Circuit.Meters[High(Circuit.Meters)] := I;
      end;
    end;
    Ground := -1;
    if NeedGround then
    begin
      Ground := Length(Circuit.Elements);
      All[Ground].RComposant := KGroundType;
      SetFieldText(@All[Ground].RTypCompo[0], KTypeNameUnits, 'GND');
      All[Ground].RangCompo := 1;
      SetGeometry(@All[Ground], 1);
    end;

    { Nodes to links: each terminal after the first on a node names the one before it, the
      first names the second, and ground terminals name the ground component. }
    NodeNames.Sorted := True;
    for I := 0 to High(Circuit.Elements) do
      for T := 0 to 1 do
      begin
        Key := Circuit.Elements[I].Nodes[T];
        if Key = '0' then
        begin
          Link(I, T, Ground, 0);
          Continue;
        end;
        J := NodeNames.IndexOf(Key);
        if J < 0 then J := NodeNames.AddObject(Key, TStringList.Create);
        OnNode := TStringList(NodeNames.Objects[J]);
        if OnNode.Count > 0 then
          Link(I, T, PtrInt(OnNode.Objects[OnNode.Count - 1]) div 2, PtrInt(OnNode.Objects[OnNode.Count - 1]) mod 2);
        OnNode.AddObject('', TObject(PtrInt(2 * I + T)));
      end;
    for J := 0 to NodeNames.Count - 1 do
    begin
      OnNode := TStringList(NodeNames.Objects[J]);
      if OnNode.Count < 2 then
      begin
        Error := 'node ''' + NodeNames[J] + ''' is connected to nothing else';
        Exit;
      end;
      Link(PtrInt(OnNode.Objects[0]) div 2, PtrInt(OnNode.Objects[0]) mod 2,
           PtrInt(OnNode.Objects[1]) div 2, PtrInt(OnNode.Objects[1]) mod 2);
    end;
    Result := True;
  finally
    for J := 0 to NodeNames.Count - 1 do NodeNames.Objects[J].Free;
    NodeNames.Free;
    Used.Free;
  end;
end;

function ReadCircuit(const FileName: string; out Circuit: TCircuit; out Error: string): Boolean;
begin
  Circuit.Elements := nil;
  Circuit.Models := nil;
  Circuit.Components := nil;
  Circuit.Meters := nil;
  Result := ReadCards(FileName, Circuit, Error) and Build(Circuit, Error);
  if Result and (Length(Circuit.Meters) = 0) then
  begin
    Error := FileName + ': the netlist has no meter (a zero-volt source VINS<rank>)';
    Result := False;
  end;
  if not Result and (Pos(FileName, Error) <> 1) then Error := FileName + ': ' + Error;
end;

end.
