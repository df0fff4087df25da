{ The bench's diode library in Object Pascal, twin of the C++ diode.dll. }
library diode;

{$mode delphi}

uses SysUtils, HostRecords, BenchModels;

const
  KKind = KDiode;
  KFile = 'diode.dll';

{$i ComponentLibrary.inc}
